// The terminal backend: draws the facility's cell buffer with ncursesw and turns what the
// terminal sends into the facility's events.
//
// It writes only the cells that changed since the last frame, draws the sixteen colours
// with the terminal's nearest palette, and code page 437 glyphs as Unicode or, outside a
// UTF-8 locale, with the line-drawing set or ASCII. A terminal smaller than 80x25 shows a
// notice until it is large enough. SIGTERM and SIGHUP end the program with the terminal
// restored and then the signal re-raised, so the parent sees how the program ended; Ctrl-Z
// (or SIGTSTP) suspends it and a full redraw follows the resume. However the program ends
// (a return from main, exit(), an uncaught exception, a fatal signal), the terminal gets
// its modes, cursor, mouse reporting, bracketed paste and normal screen back: the
// process-wide part of that (the signal handlers, exit hooks and crash restore) is
// terminal_guard.h's.
//
// Keys: ncurses decodes the sequences of the terminal's description; every other common
// terminal's form of each key the program uses (see input_decoder.h), whatever TERM says,
// comes through as characters to the decoder, which also takes bracketed pastes and swallows
// any sequence nobody knows.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "screen/backend.h"
#include "screen/input_decoder.h"
#include "screen/terminal_map.h"

namespace orv::screen {

class CursesBackend : public Backend {
 public:
  // Takes over the terminal on standard input and output. Throws std::runtime_error when
  // they are not a terminal ncurses can drive. Only one may exist at a time.
  CursesBackend();
  ~CursesBackend() override;
  CursesBackend(const CursesBackend&) = delete;
  CursesBackend& operator=(const CursesBackend&) = delete;

  void present(const CellBuffer& cells, std::optional<Cursor> cursor) override;
  Event next_event() override;
  std::optional<Event> next_event_within(std::chrono::milliseconds wait) override;
  void beep() override;
  void hand_over() override;
  void take_back() override;
  bool hand_over_hides_screen() const override { return alternate_screen_; }
  Key wait_key() override;
  std::optional<Key> wait_key_or_resize() override;
  std::optional<Event> wait_key_within(std::chrono::milliseconds wait) override;
  bool end_requested() const override;
  // The end signal that arrived (SIGTERM, SIGHUP...), 0 if none.
  int end_signal() const;

 private:
  struct Style {
    bool ready = false;
    short pair = 0;
    unsigned attrs = 0;
  };

  void open_terminal();
  void enter();
  void mouse_on();
  void send_modes();
  void refresh();
  void teach_keys();
  void resume();
  void suspend();
  [[noreturn]] void terminate_on(int sig);
  void check_signals();
  bool too_small() const;
  void show_notice();
  void repaint_all();
  void update_row(int row, const Cell* wanted);
  void draw_run(int row, int col, int count);
  void place_cursor();
  const Style& style_of(int fg, int bg);
  short allocate_pair(int fg, int bg);
  std::optional<Event> read_input(int idle_ms = -1);
  std::optional<Event> decode_code(int code);
  std::optional<Event> decode_mouse();
  std::optional<Event> on_resize();
  std::optional<Event> take_pending();
  std::optional<Key> wait_for_key(bool resize_ends);
  void key_modes();

  CellBuffer shown_;  // the last frame: what the terminal shows when it fits
  std::optional<Cursor> cursor_;
  bool have_frame_ = false;
  bool repaint_ = true;     // the next drawing repaints every cell
  bool suspended_ = false;  // handed over or stopped: ncurses resumes on refresh
  // Ctrl-C and Ctrl-\ are ignored from the hand-over until our modes are back, so an
  // interrupt meant for the child never ends the panel.
  struct sigaction saved_int_ {
  }, saved_quit_{};
  bool notice_shown_ = false;
  bool motion_ = false;            // the terminal reports motion (xterm mouse)
  bool modes_pending_ = false;     // motion and paste are to be asked for after the next refresh
  bool alternate_screen_ = false;  // the program draws on an alternate screen, left at endwin
  bool cursor_hides_ = true;       // the terminal can hide its cursor
  Palette palette_ = Palette::Mono;
  struct Pair {
    int fg, bg;
    short number;
  };
  std::array<Style, 256> styles_{};  // by fg * 16 + bg
  std::vector<Pair> pairs_;          // the colour pairs made so far
  MouseTracker mouse_;
  std::deque<Event> pending_;  // mouse events that came in one read
  // The keys of the codes ncurses hands out for the terminal's own sequences, as they came.
  std::unordered_map<int, KeyEvent> extended_keys_;
  InputDecoder decoder_;
  int paste_waits_ = 0;            // quiet waits inside a paste
  struct termios shell_modes_ {};  // the terminal as the user's shell had it
  struct termios program_modes_ {};
};

}  // namespace orv::screen
