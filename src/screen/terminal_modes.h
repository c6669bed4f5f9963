// What a child process may leave on the terminal, undone in one write. A tracer that ends
// inside a control string leaves a terminal (tmux above all) swallowing everything after
// it, so the string is ended first; then the character sets (shift-out, or line drawing in
// G0 or G1 would garble every letter), every mouse mode and encoding, and origin mode
// (which moves every cursor address into a scrolling region) are put back. TERM's own
// reset strings are not relied on: xterm's holds none of these.
#pragma once

#include <string_view>

namespace orv::screen {

inline constexpr std::string_view kAfterChild =
    "\033\\"                  // ST: ends a DCS, OSC, APC, PM or SOS left open
    "\017"                    // SI: back to G0
    "\033(B\033)B"            // G0 and G1 ASCII
    "\033[?1000l\033[?1002l"  // mouse reports: clicks, drags
    "\033[?1003l\033[?1005l"  // all motion; the UTF-8 encoding
    "\033[?1006l\033[?1015l"  // the SGR and urxvt encodings
    "\033[?6l";               // origin mode off

}  // namespace orv::screen
