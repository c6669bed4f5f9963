#pragma once

#include "screen/control.h"
#include "screen/controls/scroll_bar.h"

namespace orv::screen {

// A horizontal scroll bar, one row: a left arrow in the first cell, a right arrow in the
// last, a shaded track between with a square thumb standing in proportion to the value (the
// minimum on the first track cell, the maximum on the last). The arrows and Left/Right (or
// Up/Down) move by the small change; a press on the track beside the thumb and PgUp/PgDn by
// the large change; Home/End go to the ends; the thumb can be dragged. Every change of value
// runs the change event.
class HScroll : public Control {
 public:
  HScroll(Form& form, const ControlDef& def);
  int min, max, small_change, large_change;
  int value() const { return value_; }
  // Sets the value, kept within min and max; runs the change event when it changed.
  void set_value(int value);

  bool takes_focus() const override { return true; }
  void draw(CellBuffer& out) const override;
  std::optional<Cursor> cursor() const override;  // on the thumb
  bool key(const KeyEvent& k) override;
  void mouse(const MouseEvent& m) override;

 private:
  int clamped(int value) const;
  ScrollBar bar() const;
  int thumb_col() const;  // screen column of the thumb
  int value_;
  bool dragging_ = false;
};

}  // namespace orv::screen
