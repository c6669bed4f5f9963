// The scroll bar model every scrolling control shares: where the thumb stands, what a press
// asks for, what a dragged thumb means, and the cells it draws.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "screen/cells.h"
#include "screen/controls/scroll_bar.h"
#include "screen/cp437.h"

namespace orv::screen {
namespace {

using Axis = ScrollBar::Axis;

TEST(ScreenScrollBar, ThumbStandsInProportionOnTheTrack) {
  struct Case {
    int length;
    long value, range;
    int thumb;
  } cases[] = {
      {10, 0, 50, 1},                  // the least on the first track cell
      {10, 50, 50, 8},                 // the most on the last
      {10, 25, 50, 5},                 // half way: 3.5 cells on, rounded to 4
      {10, 99, 50, 8},                 // a value past the range is held at its end
      {10, -3, 50, 1}, {10, 7, 0, 1},  // nothing to scroll: the first track cell
      {3, 4, 9, 1},                    // one track cell holds the thumb for every value
      {2, 0, 9, -1},                   // arrows only: no thumb
      {1, 0, 9, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScrollBar(Axis::Vertical, 0, 0, c.length, c.value, c.range).thumb(), c.thumb)
        << "length " << c.length << ", value " << c.value << " of " << c.range;
  }
}

TEST(ScreenScrollBar, PressMovesByStepsOrPagesOrGrabsTheThumb) {
  const ScrollBar bar(Axis::Horizontal, 4, 10, 10, 25, 50);  // thumb at offset 5
  struct Case {
    int offset, steps, pages;
    bool thumb;
  } cases[] = {
      {0, -1, 0, false}, {9, 1, 0, false},   // the arrows
      {1, 0, -1, false}, {4, 0, -1, false},  // the track before the thumb
      {6, 0, 1, false},  {8, 0, 1, false},   // and after it
      {5, 0, 0, true},
  };
  for (const Case& c : cases) {
    const ScrollBar::Press p = bar.press(c.offset);
    EXPECT_EQ(p.steps, c.steps) << "offset " << c.offset;
    EXPECT_EQ(p.pages, c.pages) << "offset " << c.offset;
    EXPECT_EQ(p.thumb, c.thumb) << "offset " << c.offset;
  }
  EXPECT_EQ(bar.press(0).delta(3, 20), -3);
  EXPECT_EQ(bar.press(8).delta(3, 20), 20);
}

TEST(ScreenScrollBar, DraggedThumbGivesTheValueItStandsFor) {
  const ScrollBar bar(Axis::Vertical, 2, 0, 10, 0, 50);
  EXPECT_EQ(bar.value_at(1), 0);
  EXPECT_EQ(bar.value_at(8), 50);
  EXPECT_EQ(bar.value_at(4), 21);  // 3/7 of 50, rounded
  EXPECT_EQ(bar.value_at(0), 0);   // beyond the track: held at its ends
  EXPECT_EQ(bar.value_at(30), 50);
  EXPECT_EQ(bar.offset_of(7, 99), 5);
  // Nothing to drag: a one-cell track, or nothing to scroll.
  EXPECT_EQ(ScrollBar(Axis::Vertical, 0, 0, 3, 0, 50).value_at(1), std::nullopt);
  EXPECT_EQ(ScrollBar(Axis::Vertical, 0, 0, 10, 0, 0).value_at(4), std::nullopt);
}

TEST(ScreenScrollBar, CoversOnlyItsOwnCells) {
  const ScrollBar down(Axis::Vertical, 2, 5, 4, 0, 9);
  EXPECT_TRUE(down.covers(2, 5));
  EXPECT_TRUE(down.covers(5, 5));
  EXPECT_FALSE(down.covers(6, 5));
  EXPECT_FALSE(down.covers(1, 5));
  EXPECT_FALSE(down.covers(3, 6));
  const ScrollBar across(Axis::Horizontal, 2, 5, 4, 0, 9);
  EXPECT_TRUE(across.covers(2, 8));
  EXPECT_FALSE(across.covers(2, 9));
  EXPECT_FALSE(across.covers(3, 6));
}

std::u32string row_text(const CellBuffer& cells, int row, int col, int n) {
  std::u32string s;
  for (int i = 0; i < n; ++i) s += cells.at(row, col + i).ch;
  return s;
}

TEST(ScreenScrollBar, DrawsArrowsTrackAndThumbInItsColours) {
  CellBuffer cells;
  ScrollBar(Axis::Horizontal, 3, 10, 6, 9, 9).draw(cells, 1, 7);
  const std::u32string want = {glyph::kArrowLeft, glyph::kDesktop, glyph::kDesktop,
                               glyph::kDesktop,   glyph::kSquare,  glyph::kArrowRight};
  EXPECT_EQ(row_text(cells, 3, 10, 6), want);
  EXPECT_EQ(cells.at(3, 12).fg, 1);
  EXPECT_EQ(cells.at(3, 12).bg, 7);
  EXPECT_EQ(cells.at(3, 16).ch, U' ');  // nothing past its end

  CellBuffer column;
  ScrollBar(Axis::Vertical, 5, 2, 4, 0, 9).draw(column, 1, 7);
  EXPECT_EQ(column.at(5, 2).ch, glyph::kArrowUp);
  EXPECT_EQ(column.at(6, 2).ch, glyph::kSquare);
  EXPECT_EQ(column.at(7, 2).ch, glyph::kDesktop);
  EXPECT_EQ(column.at(8, 2).ch, glyph::kArrowDown);
}

}  // namespace
}  // namespace orv::screen
