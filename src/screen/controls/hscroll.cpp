/*
 * Keeps a whole number between two bounds and shows it as a horizontal bar. Keys, presses and
 * thumb drags all work out a new value and hand it to set_value, which clamps it and fires the
 * change event if it differs. The ScrollBar is built afresh from the current value whenever it is
 * needed. It counts from 0, so min is subtracted on the way in and added back after a drag.
 */
#include "screen/controls/hscroll.h"

#include <algorithm>

namespace orv::screen {

HScroll::HScroll(Form& form, const ControlDef& def)
    : Control(form, def),
      min(def.extra.min),
      max(def.extra.max),
      small_change(def.extra.small_change),
      large_change(def.extra.large_change),
      value_(0) {
  // Stored directly rather than through set_value, so construction fires no change event.
  value_ = clamped(def.extra.value);
}

// std::clamp requires ordered bounds, hence the min and max of the two: bounds 10 and 0 still
// work, and 20 becomes 10.
int HScroll::clamped(int value) const {
  return std::clamp(value, std::min(min, max), std::max(min, max));
}

void HScroll::set_value(int value) {
  value = clamped(value);
  if (value == value_) return;
  value_ = value;
  fire(On::Change);
}

ScrollBar HScroll::bar() const {
  const Rect r = rect();
  // Clamped again because min and max are public and can change without value_ being adjusted.
  const long from_min = static_cast<long>(clamped(value_)) - min;
  return {ScrollBar::Axis::Horizontal, r.row, r.col, r.width, from_min,
          static_cast<long>(max) - min};
}

// A bar with no track keeps its thumb (and the cursor) on the cell after the left arrow.
int HScroll::thumb_col() const { return rect().col + std::max(1, bar().thumb()); }

void HScroll::draw(CellBuffer& out) const { bar().draw(out, text_fg(), bg); }

std::optional<Cursor> HScroll::cursor() const { return Cursor{rect().row, thumb_col()}; }

bool HScroll::key(const KeyEvent& k) {
  switch (k.key) {
    case Key::Left:
    case Key::Up:
      set_value(value_ - small_change);
      return true;
    case Key::Right:
    case Key::Down:
      set_value(value_ + small_change);
      return true;
    case Key::PgUp:
      set_value(value_ - large_change);
      return true;
    case Key::PgDn:
      set_value(value_ + large_change);
      return true;
    case Key::Home:
      set_value(min);
      return true;
    case Key::End:
      set_value(max);
      return true;
    default:
      return false;
  }
}

void HScroll::mouse(const MouseEvent& m) {
  const ScrollBar b = bar();
  if (m.action == MouseAction::Drag && dragging_) {
    // With min 10, max 20 and 13 cells, offset 6 maps to 5 in the bar's range, so the value
    // becomes 15.
    if (const auto v = b.value_at(b.offset_of(m.row, m.col))) set_value(min + static_cast<int>(*v));
  }
  if (m.action == MouseAction::Release) dragging_ = false;
  if (m.action != MouseAction::Press) return;
  dragging_ = false;  // a release that never came must not leave a drag going
  const ScrollBar::Press press = b.press(b.offset_of(m.row, m.col));
  if (press.thumb)
    dragging_ = true;
  else
    set_value(value_ + static_cast<int>(press.delta(small_change, large_change)));
}

}  // namespace orv::screen
