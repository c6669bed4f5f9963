#pragma once

#include <string>
#include <vector>

#include "screen/control.h"

namespace orv::screen {

// A one-line text box, three rows high with a single-line border and its text on the middle
// row. The text scrolls sideways when it is longer than the box.
class TextBox : public Control {
 public:
  TextBox(Form& form, const ControlDef& def);

  std::string text() const;
  void set_text(std::string text);
  int sel_start() const { return sel_start_; }
  int sel_length() const { return sel_length_; }
  void set_selection(int start, int length);
  std::string selected_text() const;

  bool takes_focus() const override { return true; }
  void draw(CellBuffer& out) const override;
  std::optional<Cursor> cursor() const override;
  bool key(const KeyEvent& k) override;
  // Inserted as if typed, without its line breaks, tabs and other control characters.
  void paste(std::string_view text) override;
  void mouse(const MouseEvent& m) override;
  void focus_changed(bool gained) override;

 private:
  int visible_width() const { return width - 2; }
  void scroll_to_caret();
  void replace_selection(std::string_view with);

  // One element per character holding that character's own bytes: the caret never splits a
  // UTF-8 character, and bytes that are no UTF-8 (a Latin-1 file name) come back unchanged.
  std::vector<std::string> chars_;
  int sel_start_ = 0, sel_length_ = 0;
  int scroll_ = 0;
};

}  // namespace orv::screen
