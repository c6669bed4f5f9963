// The terminal backend over ncursesw: see curses_backend.h. This file and
// terminal_guard.cpp (which leaves ncurses' mode on the way out) are the program's only
// talk with ncurses.
#include "screen/curses_backend.h"

#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen/cp437.h"
#include "screen/input_decoder.h"
#include "screen/terminal_guard.h"

namespace orv::screen {

namespace {

constexpr int kPollMs = 200;  // how often a waiting read looks at the signal flags
// After an Esc the rest of a sequence follows at once; this long is waited for it.
constexpr int kSequenceMs = 50;
// A paste whose end marker has not come after this many quiet polls is taken as it is.
constexpr int kPasteGiveUp = 5;
// Key codes for the sequences taught to ncurses, above any code ncurses hands out itself.
constexpr int kFirstOwnCode = 0x2000;

// Motion reporting, which ncurses does not ask xterm for by itself.
constexpr char kMotionOn[] = "\033[?1003h";

SCREEN* g_screen = nullptr;  // the one backend's ncurses screen

// The key code ncurses gives the sequence of a terminfo capability, -1 when there is none.
int key_code_of(const char* cap) {
  char* s = tigetstr(cap);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return -1;
  int code = key_defined(s);
  return code > 0 ? code : -1;
}

// The terminal hung up without a SIGHUP reaching us (we may not be its session's leader):
// reads would fail at once, for ever.
bool terminal_gone() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

Palette palette_of_terminal() {
  if (!has_colors()) return Palette::Mono;
  if (COLORS > 256 && tigetflag("RGB") > 0) return Palette::Direct;
  if (COLORS >= 256) return Palette::Xterm256;
  if (COLORS >= 16) return Palette::Ansi16;
  return Palette::Ansi8;
}

// A character as ncurses shows it: itself, its line-drawing letter, or an ASCII stand-in.
void to_cchar(char32_t ch, attr_t attrs, short pair, cchar_t& out) {
  wchar_t text[2] = {L' ', L'\0'};
  if (ch >= 0x20 && ch < 0x7F) {
    text[0] = static_cast<wchar_t>(ch);
  } else if (ch >= 0xA0 && wcwidth(static_cast<wchar_t>(ch)) == 1) {
    text[0] = static_cast<wchar_t>(ch);  // the locale has it, one cell wide
  } else if (char letter = acs_letter(ch); letter != 0) {
    chtype acs = NCURSES_ACS(letter);  // the line-drawing character, or ncurses' ASCII stand-in
    text[0] = static_cast<wchar_t>(acs & A_CHARTEXT);
    attrs |= acs & A_ALTCHARSET;
  } else {
    text[0] = static_cast<wchar_t>(ascii_fallback(ch));
  }
  setcchar(&out, text, attrs, pair, nullptr);
}

}  // namespace

CursesBackend::CursesBackend() {
  if (!guard::claim()) throw std::logic_error("a terminal backend already exists");
  try {
    open_terminal();
  } catch (...) {
    guard::release();
    throw;
  }
  enter();
  guard::arm(motion_);
}

void CursesBackend::open_terminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) ||
      tcgetattr(STDIN_FILENO, &shell_modes_) != 0) {
    throw std::runtime_error("standard input and output must be a terminal");
  }
  guard::keep_shell_modes(shell_modes_);
  // A terminal type nobody knows is found out first: newterm would leave what it had
  // begun to set up behind.
  int known = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &known) == OK) del_curterm(cur_term);
  if (known == 1) g_screen = newterm(nullptr, stdout, stdin);
  if (g_screen == nullptr) {
    const char* term = std::getenv("TERM");
    throw std::runtime_error(std::string("cannot use the terminal type ") +
                             (term != nullptr ? term : "(TERM is not set)"));
  }
  set_term(g_screen);
  guard::enter_program_mode();
  char* cup = tigetstr("cup");
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    guard::leave_program_mode();
    delscreen(g_screen);
    g_screen = nullptr;
    const char* term = std::getenv("TERM");
    throw std::runtime_error(std::string("the terminal type ") + (term != nullptr ? term : "") +
                             " cannot place the cursor");
  }
}

CursesBackend::~CursesBackend() {
  guard::leave_program_mode();
  guard::disarm();
  delscreen(g_screen);
  g_screen = nullptr;
  guard::release();
}

void CursesBackend::enter() {
  raw();  // Ctrl-C and Ctrl-Z arrive as keys
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(25);
  wtimeout(stdscr, kPollMs);
  if (has_colors()) {
    start_color();  // which tells how many colours there are
    // Blank cells outside the screen, and the end of every update, in the terminal's own
    // colours: fewer bytes than naming white on black each time.
    use_default_colors();
  }
  palette_ = palette_of_terminal();
  teach_keys();
  ctrl_home_ = key_code_of("kHOM5");
  ctrl_end_ = key_code_of("kEND5");
  shift_up_ = key_code_of("kUP");
  shift_down_ = key_code_of("kDN");
  mouse_on();
  tcgetattr(STDIN_FILENO, &program_modes_);
}

void CursesBackend::mouse_on() {
  mouseinterval(0);  // presses and releases as they come; double clicks are found here
  // Presses and releases as they are: asked for clicks too, ncurses would merge a press and
  // its release that came in one read into a click.
  mmask_t got = mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON4_PRESSED | BUTTON5_PRESSED |
                              REPORT_MOUSE_POSITION,
                          nullptr);
  char* kmous = tigetstr("kmous");
  motion_ = got != 0 && kmous != nullptr && kmous != reinterpret_cast<char*>(-1);
  guard::motion_reporting(motion_);
  // ncurses asks xterm for presses and releases only; the pointer follows all motion. The
  // request must come after ncurses' own, which leaves with its next refresh.
  wrefresh(stdscr);
  if (motion_) guard::write_all(kMotionOn, sizeof kMotionOn - 1);
  // Pasted text comes between markers, so it is taken as text and never as keys.
  guard::write_all(kPasteOn.data(), kPasteOn.size());
  guard::bracketed_paste(true);
}

// Every common form of every key the program uses, whatever the terminal's description
// says. A sequence ncurses knows already keeps its code, which then means this key.
void CursesBackend::teach_keys() {
  int next = kFirstOwnCode;
  for (const KeySequence& s : key_sequences()) {
    const std::string bytes(s.bytes);
    int code = key_defined(bytes.c_str());
    if (code == 0 && define_key(bytes.c_str(), next) == OK) code = next++;
    if (code > 0) key_codes_.emplace(code, s.key);
  }
}

// Back from shell mode (a child process, a suspension): our modes, keypad, mouse, a clear
// screen, and every cell drawn again by the next frame.
void CursesBackend::resume() {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &program_modes_);
  reset_prog_mode();
  keypad(stdscr, TRUE);
  guard::enter_program_mode();
  werase(stdscr);
  clearok(curscr, TRUE);
  wrefresh(stdscr);  // ncurses leaves shell mode here and switches its mouse reports on
  mouse_on();        // so motion is asked for after that
  suspended_ = false;
  repaint_ = true;
  notice_shown_ = false;
  mouse_.reset();
  pending_.clear();
  decoder_ = InputDecoder{};
  paste_waits_ = 0;
}

void CursesBackend::suspend() {
  suspended_ = true;
  guard::stop_job();  // returns when the job is continued
  resume();
}

void CursesBackend::terminate_on(int sig) { guard::end_by(sig, shell_modes_); }

void CursesBackend::check_signals() {
  if (guard::end_signal() != 0) terminate_on(guard::end_signal());
}

bool CursesBackend::too_small() const { return LINES < kRows || COLS < kCols; }

void CursesBackend::show_notice() {
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  std::string text = size_notice(LINES, COLS);
  mvwaddnstr(stdscr, 0, 0, text.c_str(), std::min<int>(COLS, static_cast<int>(text.size())));
  curs_set(0);
  leaveok(stdscr, TRUE);
  clearok(curscr, TRUE);
  wrefresh(stdscr);
  notice_shown_ = true;
  repaint_ = true;
}

// Draws every cell of the last frame; the rest of a larger terminal is left blank.
void CursesBackend::repaint_all() {
  werase(stdscr);
  for (int r = 0; r < kRows; ++r) draw_run(r, 0, kCols);
  repaint_ = false;
  notice_shown_ = false;
}

// The frame is kept as the one copy of what the terminal shows. A full repaint takes it
// whole; otherwise each row is compared as memory, and only the runs of cells that differ
// are copied over and handed to ncurses, so its update has only those to look at. Rows the
// drawing says it left alone are not looked at.
void CursesBackend::present(const CellBuffer& cells, std::optional<Cursor> cursor) {
  cursor_ = cursor;
  have_frame_ = true;
  if (suspended_) resume();
  if (repaint_ || too_small()) {
    shown_ = cells;
    if (too_small()) {
      if (!notice_shown_) show_notice();
      return;
    }
    repaint_all();
  } else {
    for (int r = 0; r < kRows; ++r)
      if (cells.row_changed(r)) update_row(r, cells.row(r));
  }
  place_cursor();
  wrefresh(stdscr);
}

namespace {

// Two cells compared as the eight bytes they are (a cell has no padding).
bool same(const Cell& a, const Cell& b) {
  std::uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

}  // namespace

void CursesBackend::update_row(int row, const Cell* wanted) {
  const Cell* shown = shown_.row(row);
  if (std::memcmp(shown, wanted, sizeof(Cell) * kCols) == 0) return;
  for (int c = 0; c < kCols;) {
    if (same(wanted[c], shown[c])) {
      ++c;
      continue;
    }
    const int from = c;
    while (c < kCols && !same(wanted[c], shown[c])) ++c;
    shown_.put_run(row, from, wanted + from, c - from);
    draw_run(row, from, c - from);
  }
}

void CursesBackend::place_cursor() {
  if (cursor_ && CellBuffer::inside(cursor_->row, cursor_->col)) {
    leaveok(stdscr, FALSE);
    wmove(stdscr, cursor_->row, cursor_->col);
    curs_set(1);
  } else {
    curs_set(0);
    leaveok(stdscr, TRUE);  // no cursor to put back after drawing: fewer bytes
  }
}

// Hands ncurses a run of the frame's cells on one row in one call.
void CursesBackend::draw_run(int row, int col, int count) {
  std::array<cchar_t, kCols> run;
  const Cell* cells = shown_.row(row) + col;
  // Neighbouring cells mostly share their colours: the style is looked up at each change.
  const Style* style = nullptr;
  int fg = -1, bg = -1;
  for (int i = 0; i < count; ++i) {
    if (cells[i].fg != fg || cells[i].bg != bg) {
      fg = cells[i].fg;
      bg = cells[i].bg;
      style = &style_of(fg, bg);
    }
    to_cchar(cells[i].ch, style->attrs, style->pair, run[i]);
  }
  mvwadd_wchnstr(stdscr, row, col, run.data(), count);
}

const CursesBackend::Style& CursesBackend::style_of(int fg, int bg) {
  Style& style = styles_[(fg & 15) * 16 + (bg & 15)];
  if (!style.ready) {
    CellStyle cs = cell_style(fg, bg, palette_);
    style.attrs = (cs.bold ? A_BOLD : 0) | (cs.reverse ? A_REVERSE : 0);
    style.pair = palette_ == Palette::Mono ? 0 : allocate_pair(cs.fg, cs.bg);
    style.ready = true;
  }
  return style;
}

// Colour pairs are made as the screen first needs them. When the terminal has too few,
// a pair with the same background stands in, so at least the layout shows.
short CursesBackend::allocate_pair(int fg, int bg) {
  for (const Pair& p : pairs_) {
    if (p.fg == fg && p.bg == bg) return p.number;
  }
  int next = static_cast<int>(pairs_.size()) + 1;
  if (next <= std::min(COLOR_PAIRS - 1, 256) && init_extended_pair(next, fg, bg) == OK) {
    pairs_.push_back({fg, bg, static_cast<short>(next)});
    return pairs_.back().number;
  }
  for (const Pair& p : pairs_) {
    if (p.bg == bg) return p.number;
  }
  return 0;
}

Event CursesBackend::next_event() {
  for (;;) {
    check_signals();
    if (guard::stop_requested()) {
      suspend();
      return on_resize().value_or(Redraw{});
    }
    if (suspended_) resume();
    if (too_small() && !notice_shown_) show_notice();
    if (std::optional<Event> e = take_pending()) return *e;
    if (std::optional<Event> e = read_input()) return *e;
  }
}

// One read from the terminal (at most kPollMs long); an event, or nothing yet.
// ncurses decodes the key sequences it was taught; what it passes on as characters goes
// through the decoder, which also takes pastes and swallows sequences nobody knows.
std::optional<Event> CursesBackend::read_input() {
  wtimeout(stdscr, decoder_.in_sequence() ? kSequenceMs : kPollMs);
  wint_t ch = 0;
  int got = wget_wch(stdscr, &ch);
  if (got == ERR) {
    if (terminal_gone()) terminate_on(SIGHUP);  // as if the hangup had been signalled
    std::optional<Event> e;
    if (!decoder_.in_paste())
      e = decoder_.idle();
    else if (++paste_waits_ >= kPasteGiveUp)
      e = decoder_.end_paste();
    return notice_shown_ ? std::nullopt : e;
  }
  paste_waits_ = 0;
  if (got == KEY_CODE_YES) {
    if (ch == KEY_RESIZE) return on_resize();
    if (ch == KEY_MOUSE) {
      // A lone Esc just before a click is still Esc; a paste holds no clicks.
      std::optional<Event> before = decoder_.in_paste() ? std::nullopt : decoder_.idle();
      std::optional<Event> mouse = decode_mouse();
      if (notice_shown_ || decoder_.in_paste()) return std::nullopt;
      if (before && mouse) pending_.push_front(*mouse);
      return before ? before : mouse;
    }
    if (!decoder_.take_code()) return std::nullopt;  // Alt+key, or inside a paste
    if (notice_shown_) return std::nullopt;          // nothing to act on until the screen fits
    return decode_code(static_cast<int>(ch));
  }
  const bool plain = !decoder_.in_sequence() && !decoder_.in_paste();
  if (plain && ch == 26 && guard::job_control()) {  // Ctrl-Z
    guard::request_stop();
    return std::nullopt;
  }
  std::optional<Event> e = decoder_.feed(static_cast<char32_t>(ch));
  return notice_shown_ ? std::nullopt : e;
}

// The terminal changed size (or came back): the notice while it is too small, otherwise
// the last frame drawn whole and a Redraw so the facility paints again.
std::optional<Event> CursesBackend::on_resize() {
  if (too_small()) {
    show_notice();
    return std::nullopt;
  }
  clearok(curscr, TRUE);  // what the terminal shows after a resize is anyone's guess
  if (have_frame_) {
    repaint_all();
    place_cursor();
    wrefresh(stdscr);
  } else {
    werase(stdscr);
    wrefresh(stdscr);
    notice_shown_ = false;
  }
  return Redraw{};
}

std::optional<Event> CursesBackend::decode_code(int code) {
  if (auto known = key_codes_.find(code); known != key_codes_.end()) return known->second;
  auto key = [](Key k, bool shift = false) { return KeyEvent{k, 0, shift}; };
  switch (code) {
    case KEY_BTAB:
      return key(Key::BackTab);
    case KEY_ENTER:
      return key(Key::Enter);
    case KEY_BACKSPACE:
      return key(Key::Backspace);
    case KEY_DC:
      return key(Key::Delete);
    case KEY_IC:
      return key(Key::Insert);
    case KEY_UP:
      return key(Key::Up);
    case KEY_DOWN:
      return key(Key::Down);
    case KEY_LEFT:
      return key(Key::Left);
    case KEY_RIGHT:
      return key(Key::Right);
    case KEY_HOME:
    case KEY_A1:
      return key(Key::Home);
    case KEY_END:
    case KEY_C1:
      return key(Key::End);
    case KEY_PPAGE:
    case KEY_A3:
      return key(Key::PgUp);
    case KEY_NPAGE:
    case KEY_C3:
      return key(Key::PgDn);
    case KEY_SLEFT:
      return key(Key::Left, true);
    case KEY_SRIGHT:
      return key(Key::Right, true);
    case KEY_SR:
      return key(Key::Up, true);
    case KEY_SF:
      return key(Key::Down, true);
    case KEY_SHOME:
      return key(Key::Home, true);
    case KEY_SEND:
      return key(Key::End, true);
    default:
      break;
  }
  // Keys from the terminal's extended capabilities have codes ncurses hands out at start.
  if (code >= KEY_F(1) && code <= KEY_F(12))
    return key(static_cast<Key>(static_cast<int>(Key::F1) + (code - KEY_F(1))));
  if (code == ctrl_home_) return key(Key::CtrlHome);
  if (code == ctrl_end_) return key(Key::CtrlEnd);
  if (code == shift_up_) return key(Key::Up, true);
  if (code == shift_down_) return key(Key::Down, true);
  return key(Key::Other);
}

// ncurses keeps the reports that came in one read in a queue and getmouse hands them out
// newest first; they are taken all at once and delivered oldest first.
std::optional<Event> CursesBackend::decode_mouse() {
  std::vector<MEVENT> reports;
  MEVENT ev{};
  while (getmouse(&ev) == OK) reports.push_back(ev);
  for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
    mmask_t b = it->bstate;
    MouseReport report;
    if (b & BUTTON1_PRESSED) {
      report = MouseReport::Press;
    } else if (b & BUTTON1_RELEASED) {
      report = MouseReport::Release;
    } else if (b & BUTTON4_PRESSED) {
      report = MouseReport::WheelUp;
    } else if (b & BUTTON5_PRESSED) {
      report = MouseReport::WheelDown;
    } else if (b & REPORT_MOUSE_POSITION) {
      report = MouseReport::Motion;
    } else {
      continue;
    }
    auto now = MouseTracker::Clock::now();
    if (std::optional<MouseEvent> e = mouse_.feed(report, it->y, it->x, now)) {
      pending_.push_back(*e);
    }
  }
  return take_pending();
}

std::optional<Event> CursesBackend::take_pending() {
  if (pending_.empty()) return std::nullopt;
  Event e = pending_.front();
  pending_.pop_front();
  return e;
}

void CursesBackend::beep() {
  ::beep();  // ncurses sends the bell at once
}

void CursesBackend::hand_over() {
  if (suspended_) return;
  def_prog_mode();
  guard::leave_program_mode();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &saved_int_);
  sigaction(SIGQUIT, &ignore, &saved_quit_);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_modes_);
  suspended_ = true;
  // A Ctrl-Z while the child runs stops the whole job, the panel with it, as a shell would.
  if (guard::job_control()) guard::default_stop();
}

void CursesBackend::take_back() {
  if (!suspended_) return;
  if (guard::job_control()) guard::catch_stop();
  resume();  // whatever modes the child left, ours are set again
  sigaction(SIGINT, &saved_int_, nullptr);
  sigaction(SIGQUIT, &saved_quit_, nullptr);
}

bool CursesBackend::end_requested() const { return guard::end_signal() != 0; }

int CursesBackend::end_signal() const { return guard::end_signal(); }

namespace {

// Reads what is there within a short time, so an escape sequence counts as one key.
std::string drain_input(std::string first) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  while (poll(&p, 1, 30) > 0) {
    char buf[64];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) break;
    first.append(buf, static_cast<std::size_t>(n));
  }
  return first;
}

}  // namespace

Key CursesBackend::wait_key() {
  // A child may have left mouse reporting on; its reports are not key presses either.
  guard::mouse_off();
  // The shell's modes, whatever the child left, without line editing or echo; Ctrl-C,
  // Ctrl-Z and Ctrl-S are keys here, Ctrl-C one that stops, as Esc is.
  struct termios keys = shell_modes_;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  keys.c_iflag &= ~static_cast<tcflag_t>(IXON);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &keys);
  Key key = Key::Other;
  for (;;) {
    if (guard::end_signal() != 0) terminate_on(guard::end_signal());
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, kPollMs) <= 0) continue;
    char c = 0;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;  // no terminal left
    // Mouse reports may arrive in the same read as the key: only what is left counts.
    if (n != 1) continue;
    // A lone ESC is the Esc key; an escape sequence (an arrow, a function key) is another.
    const std::string keys_read = without_mouse_reports(drain_input(std::string(1, c)));
    if (keys_read.empty()) continue;
    const cc_t interrupt = shell_modes_.c_cc[VINTR];
    if (keys_read == "\033" || (keys_read.size() == 1 && interrupt != _POSIX_VDISABLE &&
                                static_cast<cc_t>(keys_read[0]) == interrupt))
      key = Key::Esc;
    break;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes_);
  return key;
}

}  // namespace orv::screen
