// Code page 437: the PC character set the screen's frames, fills and pointer shapes come from.
#pragma once

#include <cstdint>

namespace orv::screen {

// The Unicode character for a code page 437 byte (0 to 255).
char32_t cp437(std::uint8_t code);

// The VT100 line-drawing letter (the alternate character set letters of terminfo's acsc)
// for a character, or 0 when there is none. Double lines use the single-line letters.
char acs_letter(char32_t ch);

// An ASCII stand-in for a character, for terminals that cannot show it: a character's
// own when it is ASCII, '?' for one the screen has no stand-in for.
char ascii_fallback(char32_t ch);

// Frequently used glyphs.
namespace glyph {
inline constexpr char32_t kDesktop = U'\u2591';     // 176, light shade
inline constexpr char32_t kSmiley = U'\u263B';      // 2, pointer shape 4
inline constexpr char32_t kSun = U'\u263C';         // 15, pointer shape 5
inline constexpr char32_t kBlock = U'\u2588';       // 219
inline constexpr char32_t kSquare = U'\u25A0';      // 254, scroll thumb
inline constexpr char32_t kArrowLeft = U'\u25C4';   // 17
inline constexpr char32_t kArrowRight = U'\u25BA';  // 16
inline constexpr char32_t kArrowUp = U'\u25B2';     // 30
inline constexpr char32_t kArrowDown = U'\u25BC';   // 31
inline constexpr char32_t kBullet = U'\u2022';      // 7
}  // namespace glyph

}  // namespace orv::screen
