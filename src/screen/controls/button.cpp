#include "screen/controls/button.h"

#include <algorithm>

#include "screen/form.h"

namespace orv::screen {

Button::Button(Form& form, const ControlDef& def) : Control(form, def) {}

void Button::draw(CellBuffer& out) const {
  const Rect r = rect();
  // The caption takes screen-appearance setting 4. The focused button shows its caption in
  // inverted colours: a cue that stays visible on every background and costs only the
  // caption's cells when the focus moves.
  const int caption_fg = is_enabled() ? form().appearance(Appearance::ButtonCaption)
                                      : form().appearance(Appearance::DisabledText);
  out.fill(r, U' ', caption_fg, bg);
  if (r.height >= 3) out.box(r, 1, caption_fg, bg);
  const int room = r.height >= 3 ? r.width - 2 : r.width;
  const int len = std::min(display_width(caption), room);
  const int row = r.row + r.height / 2;
  const bool cue = focused() && is_enabled();
  out.text(row, r.col + (r.width - len) / 2, caption, cue ? bg : caption_fg, cue ? caption_fg : bg,
           room);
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
