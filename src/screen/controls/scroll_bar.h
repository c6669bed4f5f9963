#pragma once

#include <optional>

#include "screen/cells.h"

namespace orv::screen {

// A scroll bar: a run of cells down a column or along a row, an arrow at each end and a
// shaded track between them with a square thumb. The thumb stands for a value from 0 to
// range: on the first track cell for 0, on the last for range, in proportion between. The
// list boxes, the edit box's two bars and the horizontal scroll bar control all work it
// through this one model; each keeps its own value and drag state.
class ScrollBar {
 public:
  enum class Axis { Vertical, Horizontal };

  // What a press on the bar asks for, in steps (the arrows) and pages (the track beside
  // the thumb); a press on the thumb itself moves nothing and starts a drag.
  struct Press {
    int steps = 0, pages = 0;
    bool thumb = false;
    long delta(long step, long page) const { return steps * step + pages * page; }
  };

  // The bar starts at (row, col) and runs length cells; a range of 0 or less has nothing
  // to scroll, the thumb then stays on the first track cell.
  ScrollBar(Axis axis, int row, int col, int length, long value, long range)
      : axis_(axis), row_(row), col_(col), length_(length), value_(value), range_(range) {}

  // The thumb's offset from the first cell, or -1 when the bar is too short for a track.
  int thumb() const;
  // The offset along the bar of a screen cell (which may lie off it).
  int offset_of(int row, int col) const {
    return axis_ == Axis::Vertical ? row - row_ : col - col_;
  }
  bool covers(int row, int col) const;
  Press press(int offset) const;
  // The value the thumb dragged to offset stands for; none when there is nothing to drag
  // (a track shorter than two cells, or nothing to scroll).
  std::optional<long> value_at(int offset) const;

  void draw(CellBuffer& out, int fg, int bg) const;

 private:
  int track() const { return length_ - 2; }
  void put(CellBuffer& out, int offset, char32_t ch, int fg, int bg) const;

  Axis axis_;
  int row_, col_, length_;
  long value_, range_;
};

}  // namespace orv::screen
