/*
 * Keeps and draws one row of editable text. Positions count characters, one cell each, and become
 * byte offsets only when the UTF-8 text is cut or read. Typing, erasing and pasting all go through
 * replace_selection(), and whatever moves the caret or resizes the row ends in scroll_to_caret(),
 * so draw() can simply start at scroll_.
 */
#include "screen/controls/line_edit.h"

#include <algorithm>

#include "base/utf8.h"

namespace orv::screen {

// Walks from the start, since characters vary in byte length; a count past the end gives the
// text's size.
std::size_t LineEdit::byte_of(int chars) const {
  std::size_t pos = 0;
  for (int i = 0; i < chars && pos < text_.size(); ++i) decode_char(text_, pos);
  return pos;
}

void LineEdit::set_text(std::string text, bool caret_at_end) {
  text_ = std::move(text);
  length_ = display_width(text_);
  sel_start_ = caret_at_end ? length_ : 0;
  sel_length_ = 0;
  scroll_ = 0;
  scroll_to_caret();
}

void LineEdit::set_selection(int start, int length) {
  sel_start_ = std::clamp(start, 0, length_);
  // Uses the start already clamped: with 5 characters, start 3 and length 9 select 2.
  sel_length_ = std::clamp(length, 0, length_ - sel_start_);
  scroll_to_caret();
}

std::string LineEdit::selected_text() const {
  const std::size_t from = byte_of(sel_start_);
  return text_.substr(from, byte_of(caret()) - from);
}

void LineEdit::replace_selection(std::string_view with) {
  const std::size_t from = byte_of(sel_start_);
  text_.replace(from, byte_of(caret()) - from, with);
  const int added = display_width(with);
  // Needs the old sel_length_, so it is cleared afterwards: 5 characters with 2 replaced by 1
  // leave 4.
  length_ += added - sel_length_;
  sel_start_ += added;
  sel_length_ = 0;
  scroll_to_caret();
}

LineEdit::Did LineEdit::key(const KeyEvent& k) {
  switch (k.key) {
    case Key::Char:
      replace_selection(base::utf8::encode(k.ch));
      return Did::Changed;
    case Key::Backspace:
    case Key::Delete:
      // With nothing selected, the character before (Backspace) or after (Delete) the caret.
      if (sel_length_ == 0 && k.key == Key::Backspace && sel_start_ > 0)
        set_selection(sel_start_ - 1, 1);
      if (sel_length_ == 0 && k.key == Key::Delete && sel_start_ < length_)
        set_selection(sel_start_, 1);
      // Still nothing selected means the caret is at the text's edge.
      if (sel_length_ == 0) return Did::Kept;
      replace_selection({});
      return Did::Changed;
    case Key::Left:
      // A selection collapses to its start here, and to its end on Right.
      set_selection(std::max(0, caret() - (sel_length_ ? sel_length_ : 1)), 0);
      return Did::Kept;
    case Key::Right:
      set_selection(std::min(length_, caret() + (sel_length_ ? 0 : 1)), 0);
      return Did::Kept;
    case Key::Home:
      set_selection(0, 0);
      return Did::Kept;
    case Key::End:
      set_selection(length_, 0);
      return Did::Kept;
    default:
      return Did::NotMine;
  }
}

bool LineEdit::paste(std::string_view text) {
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass, keeping UTF-8 whole; line breaks drop out, joining the lines.
    if (byte >= 0x20 && byte != 0x7F) line += c;
  }
  if (line.empty()) return false;
  replace_selection(line);
  return true;
}

void LineEdit::click(int cell) { set_selection(scroll_ + cell, 0); }

void LineEdit::set_width(int cells) {
  width_ = std::max(1, cells);
  scroll_to_caret();
}

void LineEdit::scroll_to_caret() {
  const int at = caret();
  if (at < scroll_) scroll_ = at;
  // With width 10 and scroll 0, a caret at 10 scrolls to 1, landing in the last cell.
  if (at >= scroll_ + width_) scroll_ = at - width_ + 1;
  scroll_ = std::max(0, scroll_);
}

void LineEdit::draw(CellBuffer& out, int row, int col, int fg, int bg, bool show_selection) const {
  std::size_t pos = byte_of(scroll_);
  for (int i = 0; i < width_ && pos < text_.size(); ++i) {
    const int at = scroll_ + i;
    const bool selected = show_selection && at >= sel_start_ && at < caret();
    out.put(row, col + i, decode_char(text_, pos), selected ? bg : fg, selected ? fg : bg);
  }
}

}  // namespace orv::screen
