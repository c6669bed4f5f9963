// What a child process may leave on the terminal, undone in one write. A tracer that ends
// inside a control string leaves a terminal (tmux above all) swallowing everything after
// it, so the string is ended first; then the character sets (shift-out, or line drawing in
// G0 or G1 would garble every letter), every mouse mode and encoding, and autowrap are put
// back, none of which moves the cursor: what is written next (the pause line, the next
// command, the shell's prompt) comes below the tracer's last line. Origin mode is apart:
// switching it off moves the cursor to the top-left corner, so it is sent only where it
// was left on. TERM's own reset strings are not relied on: xterm's holds none of these.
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
    "\033[?7h";               // autowrap on

// Origin mode off (which also moves the cursor home).
inline constexpr std::string_view kOriginModeOff = "\033[?6l";

// Whether output leaves origin mode on: the last "ESC [ ? ... h" or "... l" naming mode 6
// says. `whole` says the output is all the program wrote: where only its end was kept and
// that names no origin mode, the mode is not known and taken as left on.
bool leaves_origin_mode(std::string_view output, bool whole);

// XTWINOPS: the window and icon titles pushed on the terminal's stack, and popped back.
inline constexpr std::string_view kTitleSave = "\033[22;0t";
inline constexpr std::string_view kTitleRestore = "\033[23;0t";

}  // namespace orv::screen
