/*
 * Checks short text values by consuming them from the front: take_digits removes a run of digits,
 * and the other digit checks judge what is left.
 */
#include "persist/value_forms.h"

#include "base/numbers.h"

namespace orv::persist {

bool has_control(std::string_view value) {
  for (const char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

// Stops at `most` even when more digits follow: "1234" with most 3 leaves "4", which makes
// only_digits refuse it. On failure `rest` is unchanged.
bool take_digits(std::string_view& rest, std::size_t least, std::size_t most) {
  std::size_t n = 0;
  while (n < rest.size() && n < most && is_digit(rest[n])) ++n;
  if (n < least) return false;
  rest.remove_prefix(n);
  return true;
}

bool only_digits(std::string_view value, std::size_t most) {
  return take_digits(value, 1, most) && value.empty();
}

int whole(std::string_view value) { return base::number<int>(value).value_or(0); }

bool is_whole_between(std::string_view value, std::size_t digits, int least, int most) {
  return only_digits(value, digits) && whole(value) >= least && whole(value) <= most;
}

bool is_decimal(std::string_view value, std::size_t most) {
  if (!value.empty() && value.front() == '-') value.remove_prefix(1);
  // May fail without harm: ".25" is then still whole and goes on to the point. "5." is refused, as
  // only_digits needs a digit after it.
  const bool whole_part = take_digits(value, 1, most);
  if (value.empty()) return whole_part;
  if (value.front() != '.') return false;
  value.remove_prefix(1);
  return only_digits(value, most);
}

}  // namespace orv::persist
