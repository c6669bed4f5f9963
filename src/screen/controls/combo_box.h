#pragma once

#include <string>
#include <vector>

#include "screen/controls/line_edit.h"
#include "screen/controls/list_box.h"

namespace orv::screen {

// A simple-style combo box: an editable line over an always visible list. The edit line is
// the control's first row (its text in the control's colours, scrolled sideways to keep the
// caret in view); the other rows are a list with a single-line border, so a combo box 7 rows
// high shows 4 entries, with a scroll bar inside the border when there are more.
// Clicking an entry selects it, puts it on the edit line and runs the click event (a double
// click also the double-click event). Up, Down, PgUp and PgDn do the same from the keyboard.
// Typing or pasting edits the line by the one-line editing model the text box has too
// (line_edit.h) and runs the change event; the list's selection stays as it was.
class ComboBox : public Control {
 public:
  ComboBox(Form& form, const ControlDef& def);

  void add(std::string entry);
  // An index outside the list removes nothing; removing the selected entry leaves none
  // selected. The edit line stays as it is.
  void remove(int index);
  int count() const { return list_.count(); }
  const std::string& entry(int index) const { return list_.entries.at(index); }
  int index() const { return list_.index; }  // -1 when no entry is selected
  // Selects an entry and puts it on the edit line; -1 selects none and leaves the line, any
  // other index outside the list changes nothing. Runs no event.
  void set_index(int index);
  // The edit line.
  const std::string& text() const { return line_.text(); }
  // Sets the edit line, caret at its end; runs no event.
  void set_text(std::string text);
  int top_index() const { return list_.top; }

  bool takes_focus() const override { return true; }
  void draw(CellBuffer& out) const override;
  std::optional<Cursor> cursor() const override;  // at the caret on the edit line
  bool key(const KeyEvent& k) override;
  // Goes to the edit line as if typed, without line breaks, tabs and control characters.
  void paste(std::string_view text) override;
  void mouse(const MouseEvent& m) override;

 private:
  Rect list_area() const;  // the list's rows inside its border
  // The edit line's model, told first how many cells it has (the control's whole width).
  LineEdit& line();
  void pick(int at);

  ListPane list_;
  LineEdit line_;
};

}  // namespace orv::screen
