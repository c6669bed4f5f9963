/*
 * Implements Probe's special members and the mapping from keys to the names that Form::fire_key()
 * compares with a form's bindings.
 */
#include "screen/event.h"

#include <array>

namespace orv::screen {

Probe::Probe(std::function<void()> fn) : run(std::move(fn)) {}
Probe::Probe(const Probe&) = default;
Probe::Probe(Probe&&) noexcept = default;
Probe& Probe::operator=(const Probe&) = default;
Probe& Probe::operator=(Probe&&) noexcept = default;
Probe::~Probe() = default;

std::string_view key_name(Key key) {
  static constexpr std::array<std::string_view, 12> kFunctionKeys = {
      "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
  if (key == Key::Esc) return "Esc";
  // F1 to F12 must stay consecutive in Key: F3 gives n = 2, hence "F3".
  const int n = static_cast<int>(key) - static_cast<int>(Key::F1);
  if (n >= 0 && n < static_cast<int>(kFunctionKeys.size())) return kFunctionKeys[n];
  return {};
}

}  // namespace orv::screen
