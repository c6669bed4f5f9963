// A pseudo-terminal that runs a real full-screen program and reads its screen.
//
// The child runs on the slave side of a pty; everything it writes is parsed by
// libvterm into a screen of cells, and the harness answers the terminal queries
// the program sends (device attributes, cursor position). Keys go out as the
// xterm sequences the terminal's current modes call for, mouse events as SGR
// (mode 1006) reports.
//
// Nothing runs in the background: the screen only changes while the harness
// pumps output, which every send, wait and settle does. The readers (cell,
// row_text, screen_text, ...) report the screen as last parsed. Every wait is
// bounded and reports a timeout by returning false or an empty optional, so a
// test can print dump() and fail instead of hanging.
//
// Every wait returns on a settled screen, never on a frame still being drawn:
// the program has read every byte sent to it, neither it nor any process it
// started is running, and no output has come for a while. A program draws a
// frame in several writes (ncurses flushes its buffer when full, and a form
// redraws control by control), so a condition can hold halfway through a frame
// that the rest of the frame then changes; a wait that sees its condition
// settles and looks again.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mode_tracker.h"

namespace orv::test {

using namespace std::chrono_literals;

// One screen cell as the terminal shows it.
struct Cell {
  std::u32string ch;  // the character and any combining marks; U" " when empty,
                      // nothing for the right half of a wide character
  int fg = -1;        // DOS colour 0..15, -1 for the terminal default, -2 for any other colour
  int bg = -1;
  int fg_index = -1;  // the palette index the program chose (0..255), -1 default, -2 direct RGB
  int bg_index = -1;
  std::uint32_t fg_rgb =
      0;  // 0xRRGGBB: an index in xterm's default palette, else as libvterm has it
  std::uint32_t bg_rgb = 0;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  bool wide = false;  // the left half of a double-width character

  std::string text() const;  // ch as UTF-8
};

struct Pos {
  int row = 0;
  int col = 0;
  bool operator==(const Pos&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Pos& p) {
  return out << "(" << p.row << ", " << p.col << ")";
}

// The DOS colour for an xterm palette index: the VGA-like indices of the 256
// colour palette (16, 19, 34, ...) and the ANSI colours 0..15 in ANSI order both
// map to DOS order. -1 for any other index.
int dos_colour_from_index(int index);

class PtyTerminal {
 public:
  struct Options {
    std::string program = ORVALIS2_BIN;  // a path, or a name looked up on the child's PATH
    std::vector<std::string> args;       // arguments after the program name
    std::filesystem::path cwd;           // empty: the test's own working directory
    // Added to, or overriding, the child's clean environment: PATH and HOME
    // inherited, TERM=xterm-256color, LANG=LC_ALL=C.UTF-8 and the sanitizer options.
    std::vector<std::pair<std::string, std::string>> env;
    int rows = 25;
    int cols = 80;
  };

  // Starts the program (forkpty + exec). Throws std::runtime_error when the
  // program cannot be started (not found, not executable, bad cwd).
  explicit PtyTerminal(Options options);
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;
  // Ends the child if it still runs: SIGTERM, then SIGKILL after a short grace.
  ~PtyTerminal();

  // ---- input -------------------------------------------------------------
  void send(std::string_view bytes);  // raw bytes, as typed
  void type(std::string_view text);   // UTF-8 text, as typed
  // A named key: "Tab", "BackTab", "Enter", "Esc", "Space", "Backspace",
  // "Insert", "Delete", "Up", "Down", "Left", "Right", "Home", "End", "PgUp",
  // "PgDn", "F1".."F12"; with prefixes "S-" (shift), "C-" (control), "M-"
  // (alt), e.g. "S-Left", "C-End", "C-z", "C-c", "M-x". Keys follow the modes
  // the program set (cursor keys in application mode after smkx).
  // Throws std::invalid_argument for a name it does not know. ncurses holds a
  // lone Esc for ESCDELAY before it believes it, so settle() after "Esc" rather
  // than sending the next key straight away.
  void key(std::string_view name);
  // Mouse, at 0-based screen cells; button 0 left, 1 middle, 2 right.
  void click(int row, int col, int button = 0);  // press and release
  void double_click(int row, int col);           // two clicks in quick succession
  void press(int row, int col, int button = 0);
  void release(int row, int col, int button = 0);
  void move(int row, int col);  // motion with no button held
  // Press, motion through each cell on the way, release.
  void drag(int row0, int col0, int row1, int col1, int button = 0);
  void drag_to(int row, int col, int button = 0);  // motion with the button held
  // The bytes click() and friends send, for tests of the encoding itself.
  static std::string sgr_mouse(int button_code, int row, int col, bool pressed);

  // The kernel sends SIGWINCH to the child's foreground process group.
  void resize(int rows, int cols);
  void signal(int sig);  // to the child process itself (kill(pid(), sig))

  // ---- waiting -------------------------------------------------------------
  // Until the condition holds on a settled screen (see above). Put the whole
  // state the test then reads into the condition: the focus on the new button
  // and off the old one, not the first alone. When the output never stops (a
  // tracer printing all along), a condition that holds after kSettleBound of
  // trying to settle counts as met.
  bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout = 5s);
  bool wait_for_no_text(std::string_view text, std::chrono::milliseconds timeout = 5s);
  bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5s);
  // Pumps output until the screen is settled: the program has read all input,
  // neither it nor a process it started is running, and nothing has arrived
  // (or been sent) for `quiet`; false if that did not happen within `timeout`.
  bool settle(std::chrono::milliseconds quiet = 150ms, std::chrono::milliseconds timeout = 5s);
  // Processes whatever output is already there, without waiting.
  void pump();
  // The program has read every byte sent to it and neither it nor any process it
  // started is running (or in an uninterruptible sleep) right now.
  bool program_idle() const;
  // How long a wait whose condition holds waits for the frame to finish.
  static constexpr std::chrono::milliseconds kFrameQuiet = 60ms;
  static constexpr std::chrono::milliseconds kSettleBound = 1s;
  // Exit status, or 128 + signal number; nullopt if still running at timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 5s);
  bool alive();
  std::optional<int> exit_status() const { return exit_status_; }

  // ---- the screen ----------------------------------------------------------
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  Cell cell(int row, int col) const;
  std::string row_text(int row) const;                        // UTF-8, all columns
  std::string text_at(int row, int col, int width) const;     // UTF-8, `width` cells
  std::string screen_text() const;                            // rows joined by '\n'
  std::optional<Pos> find_text(std::string_view text) const;  // first match, row by row
  std::string dump() const;  // the screen with row and column numbers, for failure messages
  Pos cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  bool alt_screen() const { return alt_screen_; }
  bool mouse_reporting() const { return mouse_mode_ != 0; }
  int mouse_mode() const {
    return mouse_mode_;
  }  // VTERM_PROP_MOUSE_*: 0 off, 1 click, 2 drag, 3 move
  int bells() const { return bells_; }
  // The terminal modes as the output left them, beyond what libvterm reports: every DEC
  // private mode set or reset, the keypad mode and the character sets.
  const ModeTracker& modes() const { return modes_; }

  // ---- bytes ---------------------------------------------------------------
  size_t bytes_received() const { return bytes_received_; }
  void reset_byte_count() { bytes_received_ = 0; }
  void mark() { since_mark_.clear(); }
  const std::string& raw_output_since_mark() const { return since_mark_; }

  // The line discipline's modes (on Linux tcgetattr on the master reports the
  // slave's settings), e.g. to check ECHO and ICANON are back after the program ended.
  struct termios master_termios() const;
  pid_t pid() const { return pid_; }

 private:
  struct Vt;

  void spawn(const Options& options);
  bool pump_for(std::chrono::milliseconds wait);  // true if output arrived
  void feed(const char* bytes, size_t len);
  void flush_pending(std::chrono::milliseconds timeout);
  void reap(bool block);
  void send_mouse(int button_code, int row, int col, bool pressed);

  std::unique_ptr<Vt> vt_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool eof_ = false;
  std::optional<int> exit_status_;
  int rows_ = 25;
  int cols_ = 80;
  std::string pending_out_;  // bytes still to write to the child
  std::string since_mark_;
  size_t bytes_received_ = 0;
  // The last time output arrived or input was sent, for settle()'s quiet time.
  std::chrono::steady_clock::time_point last_activity_ = std::chrono::steady_clock::now();
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  int mouse_mode_ = 0;
  int bells_ = 0;
  ModeTracker modes_;

  friend struct VtCallbacks;
};

}  // namespace orv::test
