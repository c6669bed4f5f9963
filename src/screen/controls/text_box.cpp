#include "screen/controls/text_box.h"

#include <algorithm>

namespace orv::screen {
namespace {

// Splits bytes into characters, each kept as its own bytes.
std::vector<std::string> split_chars(std::string_view bytes) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t start = pos;
    decode_char(bytes, pos);
    out.emplace_back(bytes.substr(start, pos - start));
  }
  return out;
}

char32_t glyph_of(const std::string& ch) {
  std::size_t pos = 0;
  return decode_char(ch, pos);
}

}  // namespace

TextBox::TextBox(Form& form, const ControlDef& def) : Control(form, def) {
  chars_ = split_chars(def.caption);
}

std::string TextBox::text() const {
  std::string out;
  for (const std::string& c : chars_) out += c;
  return out;
}

void TextBox::set_text(std::string text) {
  chars_ = split_chars(text);
  sel_start_ = 0;
  sel_length_ = 0;
  scroll_ = 0;
  fire(On::Change);
}

void TextBox::set_selection(int start, int length) {
  const int n = static_cast<int>(chars_.size());
  sel_start_ = std::clamp(start, 0, n);
  sel_length_ = std::clamp(length, 0, n - sel_start_);
  scroll_to_caret();
}

std::string TextBox::selected_text() const {
  std::string out;
  for (int i = sel_start_; i < sel_start_ + sel_length_; ++i) out += chars_[i];
  return out;
}

void TextBox::scroll_to_caret() {
  const int caret = sel_start_ + sel_length_;
  if (caret < scroll_) scroll_ = caret;
  if (caret >= scroll_ + visible_width()) scroll_ = caret - visible_width() + 1;
  scroll_ = std::max(0, scroll_);
}

void TextBox::draw(CellBuffer& out) const {
  const Rect r = rect();
  const int fg_now = text_fg();
  out.fill(r, U' ', fg_now, bg);
  out.box(r, 1, fg_now, bg);
  const int row = r.row + r.height / 2;
  for (int i = 0; i < visible_width(); ++i) {
    const int at = scroll_ + i;
    if (at >= static_cast<int>(chars_.size())) break;
    const bool selected = focused() && at >= sel_start_ && at < sel_start_ + sel_length_;
    out.put(row, r.col + 1 + i, glyph_of(chars_[at]), selected ? bg : fg_now,
            selected ? fg_now : bg);
  }
}

std::optional<Cursor> TextBox::cursor() const {
  const Rect r = rect();
  return Cursor{r.row + r.height / 2, r.col + 1 + (sel_start_ + sel_length_ - scroll_)};
}

void TextBox::replace_selection(std::string_view with) {
  const std::vector<std::string> add = split_chars(with);
  const auto at = chars_.begin() + sel_start_;
  chars_.insert(chars_.erase(at, at + sel_length_), add.begin(), add.end());
  sel_start_ += static_cast<int>(add.size());
  sel_length_ = 0;
  scroll_to_caret();
  fire(On::Change);
}

bool TextBox::key(const KeyEvent& k) {
  const int n = static_cast<int>(chars_.size());
  const int caret = sel_start_ + sel_length_;
  switch (k.key) {
    case Key::Char:
      replace_selection(utf8(k.ch));
      return true;
    case Key::Backspace:
      if (sel_length_ == 0 && sel_start_ > 0) set_selection(sel_start_ - 1, 1);
      if (sel_length_ > 0) replace_selection("");
      return true;
    case Key::Delete:
      if (sel_length_ == 0 && sel_start_ < n) set_selection(sel_start_, 1);
      if (sel_length_ > 0) replace_selection("");
      return true;
    case Key::Left:
      set_selection(std::max(0, caret - (sel_length_ ? sel_length_ : 1)), 0);
      return true;
    case Key::Right:
      set_selection(std::min(n, caret + (sel_length_ ? 0 : 1)), 0);
      return true;
    case Key::Home:
      set_selection(0, 0);
      return true;
    case Key::End:
      set_selection(n, 0);
      return true;
    default:
      return false;
  }
}

void TextBox::paste(std::string_view text) {
  std::string line;
  for (unsigned char c : text)
    if (c >= 0x20 && c != 0x7F) line += static_cast<char>(c);
  if (!line.empty()) replace_selection(line);
}

void TextBox::mouse(const MouseEvent& m) {
  if (m.action != MouseAction::Press) return;
  const int at = scroll_ + (m.col - rect().col - 1);
  set_selection(std::clamp(at, 0, static_cast<int>(chars_.size())), 0);
}

void TextBox::focus_changed(bool gained) {
  if (!gained) sel_length_ = 0;
}

}  // namespace orv::screen
