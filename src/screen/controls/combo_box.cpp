#include "screen/controls/combo_box.h"

#include <algorithm>

namespace orv::screen {
namespace {

// The byte offset of a character on the edit line.
std::size_t byte_of(std::string_view text, int chars) {
  std::size_t pos = 0;
  for (int i = 0; i < chars && pos < text.size(); ++i) decode_char(text, pos);
  return pos;
}

void erase_char(std::string& text, int at) {
  const std::size_t from = byte_of(text, at);
  text.erase(from, byte_of(text, at + 1) - from);
}

}  // namespace

ComboBox::ComboBox(Form& form, const ControlDef& def) : Control(form, def) {
  set_text(def.caption);
}

void ComboBox::add(std::string entry) { list_.entries.push_back(std::move(entry)); }

void ComboBox::remove(int index) { list_.remove(index, list_area().height); }

void ComboBox::set_index(int index) {
  if (index < -1 || index >= count()) return;
  list_.select(index, list_area().height);
  if (index >= 0) set_text(entry(index));
}

void ComboBox::set_text(std::string text) {
  text_ = std::move(text);
  scroll_ = 0;
  set_caret(length());
}

int ComboBox::length() const { return display_width(text_); }

void ComboBox::set_caret(int caret) {
  caret_ = std::clamp(caret, 0, length());
  // The caret may stand just after the last character, which takes a cell of its own.
  if (caret_ < scroll_) scroll_ = caret_;
  if (caret_ >= scroll_ + width) scroll_ = caret_ - width + 1;
  scroll_ = std::max(0, scroll_);
}

Rect ComboBox::list_area() const {
  const Rect r = rect();
  return {r.row + 2, r.col + 1, std::max(0, r.height - 3), std::max(0, r.width - 2)};
}

void ComboBox::draw(CellBuffer& out) const {
  const Rect r = rect();
  const int f = text_fg();
  out.fill(r, U' ', f, bg);
  out.text(r.row, r.col, std::string_view(text_).substr(byte_of(text_, scroll_)), f, bg, r.width);
  out.box({r.row + 1, r.col, r.height - 1, r.width}, 1, f, bg);
  list_.draw(
      out, list_area(), [this](int i) { return list_.entries.at(i); }, f, bg);
}

std::optional<Cursor> ComboBox::cursor() const {
  const Rect r = rect();
  return Cursor{r.row, r.col + caret_ - scroll_};
}

void ComboBox::pick(int at) {
  set_index(at);
  fire(On::Click);
}

void ComboBox::edit(const KeyEvent& k) {
  const std::string before = text_;
  switch (k.key) {
    case Key::Char:
      text_.insert(byte_of(text_, caret_), utf8(k.ch));
      set_caret(caret_ + 1);
      break;
    case Key::Backspace:
      if (caret_ > 0) {
        erase_char(text_, caret_ - 1);
        set_caret(caret_ - 1);
      }
      break;
    case Key::Delete:
      if (caret_ < length()) erase_char(text_, caret_);
      break;
    case Key::Left:
      set_caret(caret_ - 1);
      break;
    case Key::Right:
      set_caret(caret_ + 1);
      break;
    case Key::Home:
      set_caret(0);
      break;
    case Key::End:
      set_caret(length());
      break;
    default:
      break;
  }
  if (text_ != before) fire(On::Change);
}

bool ComboBox::key(const KeyEvent& k) {
  switch (k.key) {
    case Key::Up:
    case Key::Down:
    case Key::PgUp:
    case Key::PgDn: {
      const int to = list_.target_of(k.key, list_area().height).value_or(-1);
      if (to >= 0 && to != index()) pick(to);
      return true;
    }
    case Key::Char:
    case Key::Backspace:
    case Key::Delete:
    case Key::Left:
    case Key::Right:
    case Key::Home:
    case Key::End:
      edit(k);
      return true;
    default:
      return false;
  }
}

void ComboBox::mouse(const MouseEvent& m) {
  const Rect r = rect();
  const Rect area = list_area();
  if (list_.scroll_mouse(area, m) || m.action != MouseAction::Press) return;
  if (m.row == r.row) {
    set_caret(scroll_ + m.col - r.col);
    return;
  }
  const int at = list_.entry_at(area, m.row, m.col);
  if (at < 0) return;
  pick(at);
  if (m.clicks == 2) fire(On::DblClick);
}

}  // namespace orv::screen
