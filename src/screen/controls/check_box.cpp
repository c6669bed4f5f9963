/*
 * Draws a four-cell mark with the caption after it, and sends both Space and a mouse press through
 * toggle().
 */
#include "screen/controls/check_box.h"

namespace orv::screen {

CheckBox::CheckBox(Form& form, const ControlDef& def)
    : Control(form, def), value(def.extra.value) {}

void CheckBox::draw(CellBuffer& out) const {
  const Rect r = rect();
  out.fill(r, U' ', text_fg(), bg);
  out.text(r.row, r.col, checked() ? "[X] " : "[ ] ", text_fg(), bg, r.width);
  out.text(r.row, r.col + 4, caption, text_fg(), bg, r.width - 4);
}

std::optional<Cursor> CheckBox::cursor() const { return Cursor{rect().row, rect().col + 1}; }

void CheckBox::toggle() {
  // Set before the event, so the click handler reads the new state; a value other than 1, such as
  // 2, counts as unchecked and becomes 1.
  value = checked() ? 0 : 1;
  fire(On::Click);
}

bool CheckBox::key(const KeyEvent& k) {
  if (k.key == Key::Char && k.ch == U' ') {
    toggle();
    return true;
  }
  return false;
}

void CheckBox::mouse(const MouseEvent& m) {
  if (m.action == MouseAction::Press) toggle();
}

}  // namespace orv::screen
