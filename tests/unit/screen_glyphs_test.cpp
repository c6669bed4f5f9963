// The code page 437 glyph table: each byte's Unicode character, its line-drawing letter for
// terminals outside a UTF-8 locale, and its ASCII stand-in.
#include <gtest/gtest.h>

#include <cstdint>

#include "screen/cp437.h"

namespace orv::screen {
namespace {

TEST(ScreenGlyphs, EachByteHasItsCharacterLetterAndStandIn) {
  struct Case {
    std::uint8_t code;
    char32_t unicode;
    char acs, ascii;
  } cases[] = {
      {0, U' ', 0, ' '},            // cell 0 shows as a blank
      {'A', U'A', 0, 'A'},          // ASCII is itself
      {2, glyph::kSmiley, 0, '@'},  // pointer shapes
      {15, glyph::kSun, 0, '*'},
      {176, glyph::kDesktop, 'a', '#'},
      {196, U'\u2500', 'q', '-'},  // frames, single and double
      {205, U'\u2550', 'q', '-'},
      {201, U'\u2554', 'l', '+'},
      {213, U'\u2552', 'l', '?'},  // mixed corners: a letter, no ASCII stand-in
      {254, glyph::kSquare, '0', '#'},
      {16, glyph::kArrowRight, '+', '>'},
      {17, glyph::kArrowLeft, ',', '<'},
      {30, glyph::kArrowUp, '-', '^'},
      {31, glyph::kArrowDown, '.', 'v'},
      {248, U'\u00B0', 'f', '?'},
      {0x82, U'\u00E9', 0, '?'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437(c.code), c.unicode) << "byte " << int{c.code};
    EXPECT_EQ(acs_letter(c.unicode), c.acs) << "byte " << int{c.code};
    EXPECT_EQ(ascii_fallback(c.unicode), c.ascii) << "byte " << int{c.code};
  }
}

TEST(ScreenGlyphs, CharactersOutsideTheCodePageHaveNoLetterAndAQuestionMark) {
  for (char32_t ch : {U'\u4E2D', U'\u20AC', U'\U0001F600', char32_t{0x7F}}) {
    EXPECT_EQ(acs_letter(ch), 0) << "U+" << std::hex << static_cast<unsigned>(ch);
    EXPECT_EQ(ascii_fallback(ch), '?') << "U+" << std::hex << static_cast<unsigned>(ch);
  }
  EXPECT_EQ(ascii_fallback(U'\t'), ' ');  // control characters show as blanks
}

}  // namespace
}  // namespace orv::screen
