#include "screen/controls/button.h"

#include <algorithm>

#include "screen/facility.h"

namespace orv::screen {

Button::Button(Form& form, const ControlDef& def) : Control(form, def) {}

void Button::draw(CellBuffer& out) const {
  const Rect r = rect();
  // The caption takes screen-appearance setting 4; a focused one-row button shows its
  // caption in the colour of setting 0, a focused box button a double frame.
  int caption_fg = is_enabled() ? ui().appearance(4) : ui().appearance(8);
  out.fill(r, U' ', caption_fg, bg);
  if (r.height >= 3) out.box(r, focused() ? 2 : 1, caption_fg, bg);
  else if (focused()) caption_fg = ui().appearance(0);
  const int room = r.height >= 3 ? r.width - 2 : r.width;
  const int len = std::min(display_width(caption), room);
  const int row = r.row + r.height / 2;
  out.text(row, r.col + (r.width - len) / 2, caption, caption_fg, bg, room);
}

bool Button::key(const KeyEvent& k) {
  if (k.key == Key::Enter || (k.key == Key::Char && k.ch == U' ')) {
    press();
    return true;
  }
  return false;
}

void Button::mouse(const MouseEvent& m) {
  if (m.action == MouseAction::Press) press();
}

}  // namespace orv::screen
