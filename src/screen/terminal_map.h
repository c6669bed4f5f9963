// The pure part of the terminal backend: how keys, mouse reports, colours and line-drawing
// characters translate between the facility and a terminal. Nothing here touches the
// terminal, so the unit tests check it directly; curses_backend.cpp feeds it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "screen/cp437.h"  // the line-drawing letters of the glyphs
#include "screen/event.h"

namespace orv::screen {

// A character that get_wch returned as text (not a function-key code): the control
// characters the facility knows, a printable character, or Key::Other.
KeyEvent key_from_char(char32_t ch);

// What kind of colours the terminal has.
enum class Palette {
  Mono,      // none: brightness shown by reverse video
  Ansi8,     // eight ANSI colours, bright text by bold
  Ansi16,    // sixteen ANSI colours
  Xterm256,  // the xterm 256-colour palette
  Direct,    // 24-bit colour, colour numbers are 0xRRGGBB
};

// How one DOS attribute (text and background colour) is drawn on a terminal: the terminal's
// colour numbers (-1 when it has none) and the video attributes to add.
struct CellStyle {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool operator==(const CellStyle&) const = default;
};

CellStyle cell_style(int dos_fg, int dos_bg, Palette palette);

// The one-line notice shown while the terminal is smaller than the screen.
std::string size_notice(int rows, int cols);

// The bytes read from the terminal with every complete xterm mouse report taken out (SGR
// "ESC [ < b ; x ; y M" or "m", and the older "ESC [ M" followed by three bytes): what is
// left was typed.
std::string without_mouse_reports(std::string_view bytes);

// What ncurses reported for the mouse, reduced to what the facility asks about.
enum class MouseReport { Press, Release, Motion, WheelUp, WheelDown };

// Turns mouse reports into the facility's mouse events: motion becomes Drag while the
// first button is held and Move otherwise, a second press on the same cell soon after the
// first is a double click, and positions outside the 80x25 screen are dropped, or pulled
// to its edge for the end of a drag that started on it.
class MouseTracker {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDoubleClick{400};

  std::optional<MouseEvent> feed(MouseReport report, int row, int col, Clock::time_point when);
  // Forgets a held button, after the terminal was away (a child process, a suspension).
  void reset() { held_ = false; }
  bool held() const { return held_; }

 private:
  std::optional<MouseEvent> press(int row, int col, Clock::time_point when);

  bool held_ = false;
  bool can_double_ = false;  // the last press was a single click that a second one may pair
  int last_row_ = -1, last_col_ = -1;
  Clock::time_point last_press_{};
};

}  // namespace orv::screen
