#pragma once

#include <string>

#include "screen/control.h"
#include "screen/controls/line_edit.h"

namespace orv::screen {

// A one-line text box, three rows high with a single-line border and its text on the middle
// row. The text scrolls sideways when it is longer than the box. Typing, pasting and the
// caret follow the one-line editing model (line_edit.h), as the combo box's edit line does.
class TextBox : public Control {
 public:
  TextBox(Form& form, const ControlDef& def);

  const std::string& text() const { return line_.text(); }
  // Sets the text, the caret at its start; runs the change event.
  void set_text(std::string text);
  int sel_start() const { return line_.sel_start(); }
  int sel_length() const { return line_.sel_length(); }
  void set_selection(int start, int length);
  std::string selected_text() const { return line_.selected_text(); }

  bool takes_focus() const override { return true; }
  void draw(CellBuffer& out) const override;
  std::optional<Cursor> cursor() const override;
  bool key(const KeyEvent& k) override;
  // Inserted as if typed, without its line breaks, tabs and other control characters.
  void paste(std::string_view text) override;
  void mouse(const MouseEvent& m) override;
  void focus_changed(bool gained) override;

 private:
  // The model, told first how many cells of the box show text (the box may have been
  // resized since).
  LineEdit& line();

  LineEdit line_;
};

}  // namespace orv::screen
