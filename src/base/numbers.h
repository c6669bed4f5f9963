// Reading a number that is the whole of a text ("42", "-3", "1.566"), the one way it is done:
// nothing before or after it, no blank, no sign the type cannot take; nullopt otherwise, and
// for a value the type cannot hold. A floating-point value is read as std::from_chars reads it
// (which also takes "inf" and "nan": callers that want a finite value check it).
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace orv::base {

template <class Number>
std::optional<Number> number(std::string_view text) {
  Number n{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

}  // namespace orv::base
