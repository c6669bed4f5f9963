/*
 * Judges from a program's output alone, without querying the terminal or keeping state between
 * calls, whether origin mode is still on.
 */
#include "screen/terminal_modes.h"

namespace orv::screen {

// Each private mode setting "ESC [ ? p;p;... h|l" is read; the last one naming 6 wins.
bool leaves_origin_mode(std::string_view output, bool whole) {
  constexpr std::string_view kLead = "\033[?";
  int state = -1;  // -1: never named
  for (std::size_t at = output.find(kLead); at != std::string_view::npos;
       at = output.find(kLead, at + 1)) {
    std::size_t p = at + kLead.size();
    bool names_six = false;
    int value = -1;
    for (; p < output.size(); ++p) {
      const char c = output[p];
      if (c >= '0' && c <= '9') {
        value = (value < 0 ? 0 : value * 10) + (c - '0');
        // Capping prevents int overflow on endless digits, and a capped value can never come back
        // to 6.
        if (value > 100000) value = 100000;
      } else if (c == ';') {
        names_six = names_six || value == 6;
        value = -1;
      } else {
        break;
      }
    }
    // No ';' follows the last parameter: in "?7;6h" the 6 is counted only here.
    names_six = names_six || value == 6;
    if (!names_six || p >= output.size()) continue;
    if (output[p] == 'h') state = 1;
    if (output[p] == 'l') state = 0;
  }
  if (state < 0) return !whole;
  return state == 1;
}

}  // namespace orv::screen
