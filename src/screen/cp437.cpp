/*
 * Turns code page 437 bytes into Unicode through a compile-time table, and Unicode into one-cell
 * ASCII, which the curses drawing falls back on last.
 */
#include "screen/cp437.h"

#include <array>

namespace orv::screen {
namespace {

// An entry's position is its code, so the included list must stay in code order.
constexpr std::array<char32_t, 256> kTable = {
#include "screen/cp437_table.inc"
};

}  // namespace

// A byte cannot exceed 255, so the index needs no check.
char32_t cp437(std::uint8_t code) { return kTable[code]; }

char ascii_fallback(char32_t ch) {
  // Control characters become blanks, so none reaches the terminal raw; 0x7F misses this test and
  // ends as '?'.
  if (ch < 0x7F) return ch < 0x20 ? ' ' : static_cast<char>(ch);
  switch (ch) {
    case U'\u2500': case U'\u2550': return '-';
    case U'\u2502': case U'\u2551': return '|';
    case U'\u250C': case U'\u2510': case U'\u2514': case U'\u2518':
    case U'\u2554': case U'\u2557': case U'\u255A': case U'\u255D':
    case U'\u251C': case U'\u2524': case U'\u252C': case U'\u2534': case U'\u253C':
      return '+';
    case glyph::kDesktop: case U'\u2592': case U'\u2593': return '#';
    case glyph::kBlock: case glyph::kSquare: return '#';
    case glyph::kArrowLeft: return '<';
    case glyph::kArrowRight: return '>';
    case glyph::kArrowUp: return '^';
    case glyph::kArrowDown: return 'v';
    case glyph::kSmiley: case U'\u263A': return '@';
    case glyph::kSun: return '*';
    case glyph::kBullet: return '*';
    default: return '?';
  }
}

}  // namespace orv::screen
