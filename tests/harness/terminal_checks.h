// Checks the end-to-end tests make of the terminal the program leaves behind. Only the
// GoogleTest programs include this; the harness library itself does not use GoogleTest.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include "pty_terminal.h"

namespace orv::test {

// The program gave the terminal back as it found it: the main screen, no mouse reports,
// the cursor shown, the cooked line discipline with echo.
inline void expect_terminal_restored(const PtyTerminal& t) {
  EXPECT_FALSE(t.alt_screen()) << t.dump();
  EXPECT_FALSE(t.mouse_reporting());
  EXPECT_TRUE(t.cursor_visible());
  const struct termios modes = t.master_termios();
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
}

}  // namespace orv::test
