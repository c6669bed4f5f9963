// The small forms a settings file's values take (digits, no control characters), checked
// by hand rather than with std::regex, which would bring the C++ library's locales and
// streams into the program for a few lines of matching.
#pragma once

#include <cstddef>
#include <string_view>

namespace orv::persist {

// Whether `value` holds a control character (below blank, or DEL).
bool has_control(std::string_view value);

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Takes a run of `least` to `most` digits from the front of `rest`; false when there are
// fewer.
bool take_digits(std::string_view& rest, std::size_t least, std::size_t most);

// All of `value` is 1 to `most` digits.
bool only_digits(std::string_view value, std::size_t most);

// The number a checked run of digits spells (0 for none).
int whole(std::string_view value);

// One to `digits` digits whose value is least to most: a count the settings files hold.
bool is_whole_between(std::string_view value, std::size_t digits, int least, int most);

// A plain decimal number as the tracer reads it: an optional '-', then digits with an
// optional fraction, or a fraction alone ("0", "-2.5", ".25"), at most `most` digits on
// either side of the point.
bool is_decimal(std::string_view value, std::size_t most);

}  // namespace orv::persist
