// Checks the end-to-end tests make of the terminal the program leaves behind. Only the
// GoogleTest programs include this; the harness library itself does not use GoogleTest.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include "pty_terminal.h"

namespace orv::test {

// The program gave the terminal back as it found it: the main screen, the cursor shown,
// every DEC private mode it (or a tracer it ran) switched back as a terminal starts (no
// mouse reports in any mode or encoding, no bracketed paste, no application cursor keys,
// no focus reports), the numeric keypad, the ASCII character set in use, and the cooked line
// discipline with echo.
inline void expect_terminal_restored(const PtyTerminal& t) {
  EXPECT_FALSE(t.alt_screen()) << t.dump();
  EXPECT_FALSE(t.mouse_reporting());
  EXPECT_TRUE(t.cursor_visible());
  const ModeTracker& m = t.modes();
  for (const auto& [mode, on] : m.private_modes()) {
    EXPECT_EQ(on, ModeTracker::default_private_mode(mode))
        << "left " << (on ? "on" : "off") << ": " << ModeTracker::private_mode_name(mode)
        << " (CSI ? " << mode << (on ? " h" : " l") << ")";
  }
  EXPECT_FALSE(m.keypad_application()) << "left the keypad in application mode (ESC =)";
  EXPECT_EQ(m.shifted_to(), 0) << "left G1 shifted in (SO)";
  EXPECT_EQ(m.charset(0), 'B') << "left G0 designated as something other than ASCII";
  const struct termios modes = t.master_termios();
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
}

}  // namespace orv::test
