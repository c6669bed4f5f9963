// What the debug build's paint check prints when a partial paint left a cell stale: the first
// cell that differs from a full paint, with its position, characters and colours, so a stale
// colour is found as readily as a stale letter.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "screen/cells.h"

namespace orv::screen {
namespace {

struct DifferenceCase {
  const char* name;
  int row, col;
  Cell found;  // put into the found screen at (row, col); the expected one is blank
  const char* report;
};

void PrintTo(const DifferenceCase& c, std::ostream* os) { *os << c.name; }

const DifferenceCase kDifferenceCases[] = {
    {"ALetter", 3, 7, Cell{U'x', kWhite, kBlack},
     "row 3, column 7: expected ' ' U+0020 white on black, found 'x' U+0078 white on black"},
    {"OnlyTheForeground", 0, 0, Cell{U' ', kYellow, kBlack},
     "row 0, column 0: expected ' ' U+0020 white on black, found ' ' U+0020 yellow on black"},
    {"OnlyTheBackground", 24, 79, Cell{U' ', kWhite, kBrightBlue},
     "row 24, column 79: expected ' ' U+0020 white on black, found ' ' U+0020 white on bright "
     "blue"},
    {"ALineDrawingCharacter", 12, 40, Cell{U'\u2502', kBlack, kCyan},
     "row 12, column 40: expected ' ' U+0020 white on black, found '\u2502' U+2502 black on "
     "cyan"},
    {"TheSpareBits", 1, 2, Cell{U' ', kWhite, kBlack, 1},
     "row 1, column 2: expected ' ' U+0020 white on black, found ' ' U+0020 white on black "
     "(spare 1)"},
};

class ScreenPaintCheck : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(ScreenPaintCheck, NamesTheFirstDifferingCell) {
  const DifferenceCase& c = GetParam();
  CellBuffer expected, found;
  found.put_cell(c.row, c.col, c.found);
  // A later difference is not the first.
  if (c.row < 24) found.put_cell(24, 79, Cell{U'z', kRed, kGreen});
  EXPECT_EQ(first_difference(expected, found), c.report);
}

INSTANTIATE_TEST_SUITE_P(EachKind, ScreenPaintCheck, ::testing::ValuesIn(kDifferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenPaintCheckSame, SameScreensHaveNoDifference) {
  CellBuffer a, b;
  a.text(5, 5, "same", kYellow, kBlue);
  b.text(5, 5, "same", kYellow, kBlue);
  EXPECT_EQ(first_difference(a, b), "");
}

}  // namespace
}  // namespace orv::screen
