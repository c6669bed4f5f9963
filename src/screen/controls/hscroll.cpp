#include "screen/controls/hscroll.h"

#include <algorithm>

#include "screen/cp437.h"

namespace orv::screen {
namespace {

// a * b / c rounded to the nearest whole number, for c > 0 and a, b >= 0.
long scale(long a, long b, long c) { return (2 * a * b + c) / (2 * c); }

}  // namespace

HScroll::HScroll(Form& form, const ControlDef& def)
    : Control(form, def),
      min(def.extra.min),
      max(def.extra.max),
      small_change(def.extra.small_change),
      large_change(def.extra.large_change),
      value_(0) {
  value_ = clamped(def.extra.value);
}

int HScroll::clamped(int value) const {
  return std::clamp(value, std::min(min, max), std::max(min, max));
}

void HScroll::set_value(int value) {
  value = clamped(value);
  if (value == value_) return;
  value_ = value;
  fire(On::Change);
}

int HScroll::thumb_col() const {
  const int first = rect().col + 1;
  const long range = static_cast<long>(max) - min;
  if (range <= 0 || track_cells() < 2) return first;
  const long from_min = static_cast<long>(clamped(value_)) - min;
  return first + static_cast<int>(scale(from_min, track_cells() - 1, range));
}

void HScroll::drag_to(int col) {
  const long range = static_cast<long>(max) - min;
  if (range <= 0 || track_cells() < 2) return;
  const int at = std::clamp(col - rect().col - 1, 0, track_cells() - 1);
  set_value(min + static_cast<int>(scale(at, range, track_cells() - 1)));
}

void HScroll::draw(CellBuffer& out) const {
  const Rect r = rect();
  const int f = text_fg();
  out.fill({r.row, r.col, 1, r.width}, glyph::kDesktop, f, bg);
  if (track_cells() > 0) out.put(r.row, thumb_col(), glyph::kSquare, f, bg);
  out.put(r.row, r.col, glyph::kArrowLeft, f, bg);
  out.put(r.row, r.right(), glyph::kArrowRight, f, bg);
}

std::optional<Cursor> HScroll::cursor() const { return Cursor{rect().row, thumb_col()}; }

bool HScroll::key(const KeyEvent& k) {
  switch (k.key) {
    case Key::Left:
    case Key::Up: set_value(value_ - small_change); return true;
    case Key::Right:
    case Key::Down: set_value(value_ + small_change); return true;
    case Key::PgUp: set_value(value_ - large_change); return true;
    case Key::PgDn: set_value(value_ + large_change); return true;
    case Key::Home: set_value(min); return true;
    case Key::End: set_value(max); return true;
    default: return false;
  }
}

void HScroll::mouse(const MouseEvent& m) {
  if (m.action == MouseAction::Drag && dragging_) drag_to(m.col);
  if (m.action == MouseAction::Release) dragging_ = false;
  if (m.action != MouseAction::Press) return;
  dragging_ = false;  // a release that never came must not leave a drag going
  const Rect r = rect();
  const int thumb = thumb_col();
  if (m.col == r.col) set_value(value_ - small_change);
  else if (m.col == r.right()) set_value(value_ + small_change);
  else if (m.col < thumb) set_value(value_ - large_change);
  else if (m.col > thumb) set_value(value_ + large_change);
  else dragging_ = true;
}

}  // namespace orv::screen
