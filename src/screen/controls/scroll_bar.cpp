/*
 * Converts between a value from 0 to range and a cell along the bar. Offsets count from the first
 * cell, with the arrows at 0 and length_ - 1 and the track between. No drag state is kept: callers
 * apply the results of press and value_at to their own values.
 */
#include "screen/controls/scroll_bar.h"

#include <algorithm>

#include "screen/cp437.h"

namespace orv::screen {
namespace {

// a * b / c rounded to the nearest whole number, for c > 0 and a, b >= 0.
long scale(long a, long b, long c) { return (2 * a * b + c) / (2 * c); }

}  // namespace

int ScrollBar::thumb() const {
  if (track() < 1) return -1;
  if (range_ <= 0) return 1;
  // With 12 cells, range 100 and value 50, the track is 10 and the thumb lands at 1 + 5 = 6.
  return 1 + static_cast<int>(scale(std::clamp(value_, 0L, range_), track() - 1, range_));
}

bool ScrollBar::covers(int row, int col) const {
  const int along = offset_of(row, col);
  const bool in_line = axis_ == Axis::Vertical ? col == col_ : row == row_;
  return in_line && along >= 0 && along < length_;
}

ScrollBar::Press ScrollBar::press(int offset) const {
  if (offset == 0) return {-1, 0};
  if (offset == length_ - 1) return {1, 0};
  const int at = thumb();
  if (offset < at) return {0, -1};
  if (offset > at) return {0, 1};
  return {0, 0, true};
}

std::optional<long> ScrollBar::value_at(int offset) const {
  // A one-cell track would make scale divide by zero.
  if (track() < 2 || range_ <= 0) return std::nullopt;
  return scale(std::clamp(offset - 1, 0, track() - 1), range_, track() - 1);
}

void ScrollBar::put(CellBuffer& out, int offset, char32_t ch, int fg, int bg) const {
  if (axis_ == Axis::Vertical)
    out.put(row_ + offset, col_, ch, fg, bg);
  else
    out.put(row_, col_ + offset, ch, fg, bg);
}

void ScrollBar::draw(CellBuffer& out, int fg, int bg) const {
  if (length_ < 1) return;
  const bool vertical = axis_ == Axis::Vertical;
  for (int at = 0; at < length_; ++at) put(out, at, glyph::kDesktop, fg, bg);
  if (const int at = thumb(); at >= 0) put(out, at, glyph::kSquare, fg, bg);
  // Arrows go on last, so on a one-cell bar the end arrow is what shows.
  put(out, 0, vertical ? glyph::kArrowUp : glyph::kArrowLeft, fg, bg);
  put(out, length_ - 1, vertical ? glyph::kArrowDown : glyph::kArrowRight, fg, bg);
}

}  // namespace orv::screen
