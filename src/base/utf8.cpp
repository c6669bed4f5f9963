/*
 * Works on raw bytes by position. A caller measures with sequence_length, then hands the same
 * position and the non-zero length to decode, which checks nothing again.
 */
#include "base/utf8.h"

namespace orv::base::utf8 {

std::size_t sequence_length(std::string_view text, std::size_t pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return 1;
  const std::size_t len = c >= 0xF0 && c <= 0xF4  ? 4
                          : c >= 0xE0             ? 3
                          : c >= 0xC2 && c < 0xE0 ? 2
                                                  : 0;
  // A lead byte from 0xF5 up falls into the >= 0xE0 case above and gets 3, so it needs its own
  // test here.
  if (c >= 0xF5 || len == 0 || pos + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if (!is_continuation(text[pos + k])) return 0;
  }
  const auto c1 = static_cast<unsigned char>(text[pos + 1]);
  if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
      (c == 0xF4 && c1 > 0x8F))
    return 0;  // overlong, a surrogate, or past U+10FFFF
  return len;
}

char32_t decode(std::string_view text, std::size_t pos, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (length <= 1) return lead;
  // The mask keeps the lead byte's payload bits: for length 3 it is 0x0F, so E2 82 AC goes 0x2,
  // 0x82, 0x20AC.
  char32_t ch = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i)
    ch = (ch << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  return ch;
}

std::size_t floor_to_character(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  while (pos > 0 && is_continuation(text[pos])) --pos;
  return pos;
}

std::size_t ceil_to_character(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_continuation(text[pos])) ++pos;
  return pos;
}

}  // namespace orv::base::utf8
