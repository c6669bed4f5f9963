// The one-line editing model the one-line text box and the combo box's edit line share: the
// text, the selection with the caret at its end, the characters in view of a line so many
// cells wide, and what a typed key, a paste or a click does to them. The owning control
// draws its frame and fires its events; the text, the caret and their rules live here only.
#pragma once

#include <string>
#include <string_view>

#include "screen/cells.h"
#include "screen/event.h"

namespace orv::screen {

class LineEdit {
 public:
  // The text as given, bytes that are no UTF-8 (a Latin-1 file name) kept as they are; the
  // caret counts characters, so it never stands inside one.
  const std::string& text() const { return text_; }
  int length() const { return length_; }  // in characters
  // Replaces the text, nothing selected, the caret at the start or at the end.
  void set_text(std::string text, bool caret_at_end);

  int sel_start() const { return sel_start_; }
  int sel_length() const { return sel_length_; }
  int caret() const { return sel_start_ + sel_length_; }
  // Clamped to the text; the caret is brought into view.
  void set_selection(int start, int length);
  std::string selected_text() const;
  // The text replaces the selection, the caret after it.
  void replace_selection(std::string_view with);

  // What a key did: not an editing key, the text kept (the caret may have moved), or the
  // text changed.
  enum class Did { NotMine, Kept, Changed };
  // Characters, Backspace, Delete, Left, Right, Home and End.
  Did key(const KeyEvent& k);
  // Pasted text goes in as if typed, without its line breaks, tabs and other control
  // characters, which a line cannot hold; true when the text changed.
  bool paste(std::string_view text);
  // A press on the cell so many cells right of the line's first: the caret goes there, or
  // to the end of the text.
  void click(int cell);

  // How many cells of the line are in view; the caret is kept inside them, or just after
  // the last character, which takes a cell of its own.
  void set_width(int cells);
  int first_shown() const { return scroll_; }  // the first character in view
  int caret_cell() const { return caret() - scroll_; }
  // The characters in view from (row, col), the selected ones in inverted colours when
  // `show_selection`; the cells after the text are left as they are.
  void draw(CellBuffer& out, int row, int col, int fg, int bg, bool show_selection) const;

 private:
  std::size_t byte_of(int chars) const;  // the byte offset of a character
  void scroll_to_caret();

  std::string text_;
  int length_ = 0;
  int sel_start_ = 0, sel_length_ = 0;
  int width_ = 1;
  int scroll_ = 0;
};

}  // namespace orv::screen
