// Checking, measuring and writing UTF-8 text, the one place it is done: what a valid sequence is
// (shortest form, no surrogate, nothing past U+10FFFF), and where text may be cut without
// cutting a character in two. Bytes that are no UTF-8 are for the caller to show or escape.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::base::utf8 {

// A byte that continues a sequence (10xxxxxx) and never starts one.
constexpr bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The length of the valid sequence at text[pos]: 1 for an ASCII byte, 2 to 4 for a whole
// sequence of a Unicode scalar value in its shortest form; 0 when none starts there.
std::size_t sequence_length(std::string_view text, std::size_t pos);

// The character of the valid sequence of `length` bytes at text[pos] (see sequence_length).
char32_t decode(std::string_view text, std::size_t pos, std::size_t length);

// The bytes of a character (at most U+10FFFF).
std::string encode(char32_t ch);

// The nearest position at or before pos (at most text.size()) that is not inside a
// sequence: a cut there leaves every character whole.
std::size_t floor_to_character(std::string_view text, std::size_t pos);
// The same, at or after pos.
std::size_t ceil_to_character(std::string_view text, std::size_t pos);

}  // namespace orv::base::utf8
