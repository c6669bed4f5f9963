// The terminal backend's input half: what the terminal sends, turned into the facility's
// events (see curses_backend.h), and the key wait while the terminal is handed over. The
// drawing half is curses_backend.cpp.
#include "base/descriptor.h"
#include "screen/curses_backend.h"
#include "screen/input_decoder.h"
#include "screen/terminal_guard.h"

// curses.h comes after the program's headers: its macros (hline, vline) would rename their
// functions.
#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace orv::screen {

namespace {

// The delay ncurses waits after an Esc for the rest of a key's sequence; a lone Esc is Esc
// once it has passed.
constexpr int kEscDelayMs = 25;
// Inside a sequence ncurses did not know, the rest follows at once; this long is waited for
// it.
constexpr int kSequenceMs = 50;
// A paste whose end marker has not come after this many quiet waits of kPasteWaitMs is
// taken as it is.
constexpr int kPasteWaitMs = 200;
constexpr int kPasteGiveUp = 5;
// Without a wake-up pipe (it could not be made) a wait looks at the signal flags this often.
constexpr int kFlagsPollMs = 200;

// Motion reporting, which ncurses does not ask xterm for by itself, in the SGR encoding,
// which the decoder reads from the bytes themselves.
constexpr char kMotionOn[] = "\033[?1003h\033[?1006h";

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

// Sleeps until the terminal has something to read (or hung up), a signal the program notes
// has arrived (the guard's wake-up pipe), or `ms` have passed (-1: for as long as it takes).
// False when the time ran out with neither. The signal flags are for the caller to look at.
bool wait_for_input(int ms) {
  const int wake = guard::wake_fd();
  if (wake < 0 && (ms < 0 || ms > kFlagsPollMs)) ms = kFlagsPollMs;
  pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
  const int n = poll(p, wake >= 0 ? 2 : 1, ms);
  if (n < 0) return true;  // a signal came in during the wait
  if (wake >= 0 && (p[1].revents & POLLIN) != 0) guard::clear_wakes();
  return n > 0;
}

// The terminal has something to read now.
bool input_ready() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

}  // namespace

void CursesBackend::mouse_on() {
  mouseinterval(0);  // presses and releases as they come; double clicks are found here
  // Presses and releases as they are: asked for clicks too, ncurses would merge a press and
  // its release that came in one read into a click.
  mmask_t got = mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON4_PRESSED | BUTTON5_PRESSED |
                              REPORT_MOUSE_POSITION,
                          nullptr);
  char* kmous = tigetstr("kmous");
  motion_ = got != 0 && kmous != nullptr && kmous != reinterpret_cast<char*>(-1);
  // SGR reports are not left to ncurses, whose reading keeps a button state of its own: in
  // rxvt-unicode, which sends each move after a click with button 1's code, it took the
  // first move for a press and every later press for a move, so only the first click
  // worked. They come through as characters, and the decoder reads each from its bytes.
  define_key("\033[<", 0);
  guard::motion_reporting(motion_);
  guard::bracketed_paste(true);
  // ncurses asks xterm for presses and releases only; the pointer follows all motion. The
  // request must come after ncurses' own, which leaves with its next refresh: it is sent
  // after that one (refresh()), so the start-up makes no refresh of its own for it.
  modes_pending_ = true;
}

void CursesBackend::send_modes() {
  modes_pending_ = false;
  if (motion_) base::write_all(STDOUT_FILENO, {kMotionOn, sizeof kMotionOn - 1});
  // Pasted text comes between markers, so it is taken as text and never as keys.
  base::write_all(STDOUT_FILENO, kPasteOn);
}

// ncurses decodes the keys of the terminal's description; every other common form of a key
// the program uses comes through as characters, which the decoder knows from the same table
// (teaching ncurses each form would cost every start a search of its key tree per form). An
// Esc is believed after the escape delay.
void CursesBackend::teach_keys() { set_escdelay(kEscDelayMs); }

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

// As next_event, but gives up after `wait` with nothing; the wait itself still sleeps on
// the terminal and the wake-up pipe, so a caller that refreshes a view once a second costs
// one wake-up a second.
std::optional<Event> CursesBackend::next_event_within(std::chrono::milliseconds wait) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + wait;
  for (;;) {
    check_signals();
    if (guard::stop_requested()) {
      suspend();
      return on_resize().value_or(Redraw{});
    }
    if (suspended_) resume();
    if (too_small() && !notice_shown_) show_notice();
    if (std::optional<Event> e = take_pending()) return e;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || end_requested()) return std::nullopt;
    if (std::optional<Event> e = read_input(static_cast<int>(left))) return e;
  }
}

// One character from the terminal, or a wait for one; an event, or nothing yet (the caller
// looks at the signal flags and reads again). ncurses decodes the key sequences of the
// terminal's description; what it passes on as characters goes through the decoder, which also
// takes pastes and swallows sequences nobody knows.
//
// ncurses is asked only for what it holds or the terminal has sent already; the wait is
// this file's own, on the terminal and the guard's wake-up pipe together, so an idle panel
// sleeps until a key or a signal comes. Inside an escape sequence or a paste the wait is
// short, and a quiet one ends the sequence or, after kPasteGiveUp of them, the paste.
std::optional<Event> CursesBackend::read_input(int idle_ms) {
  wtimeout(stdscr, 0);
  wint_t ch = 0;
  int got = wget_wch(stdscr, &ch);
  if (got == ERR) {
    if (terminal_gone()) terminate_on(SIGHUP);  // as if the hangup had been signalled
    // ncurses hands on an Esc only after its escape delay or with the next byte in hand, so
    // a lone Esc waits no longer: the key is Esc some 25 ms after it came, not 75.
    const int ms = decoder_.after_esc()     ? 0
                   : decoder_.in_sequence() ? kSequenceMs
                   : decoder_.in_paste()    ? kPasteWaitMs
                                            : idle_ms;
    if (wait_for_input(ms)) return std::nullopt;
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
  if (const std::optional<MouseReportAt> m = decoder_.take_mouse(); m && !notice_shown_) {
    if (std::optional<MouseEvent> me =
            mouse_.feed(m->report, m->row, m->col, MouseTracker::Clock::now()))
      pending_.push_back(*me);
    if (!e) return take_pending();
  }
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
    refresh();
  } else {
    werase(stdscr);
    refresh();
    notice_shown_ = false;
  }
  return Redraw{};
}

std::optional<Event> CursesBackend::decode_code(int code) {
  if (auto known = extended_keys_.find(code); known != extended_keys_.end()) return known->second;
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
  // Any other code is a sequence of the terminal's description: the table's meaning for
  // that sequence, or the key of the description's name for it, found when it first comes.
  KeyEvent found = key(Key::Other);
  bool in_table = false;
  for (const KeySequence& s : key_sequences()) {
    if (key_defined(std::string(s.bytes).c_str()) == code) {
      found = s.key;
      in_table = true;
      break;
    }
  }
  if (!in_table) {
    if (code == key_code_of("kHOM5"))
      found = key(Key::CtrlHome);
    else if (code == key_code_of("kEND5"))
      found = key(Key::CtrlEnd);
    else if (code == key_code_of("kUP"))
      found = key(Key::Up, true);
    else if (code == key_code_of("kDN"))
      found = key(Key::Down, true);
  }
  extended_keys_.emplace(code, found);
  return found;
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

// One read of the terminal once input is ready: the keys that came, mouse reports taken out
// (they may arrive in the same read as a key), empty when none did; nullopt when there is no
// terminal left.
std::optional<std::string> keys_that_came() {
  char c = 0;
  const ssize_t n = ::read(STDIN_FILENO, &c, 1);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return std::nullopt;
  if (n != 1) return std::string();
  return without_mouse_reports(drain_input(std::string(1, c)));
}

// A lone ESC (an escape sequence, an arrow or a function key, is another key) or the
// shell's interrupt character: what ends a wait as Esc.
bool is_escape(std::string_view keys, const termios& shell_modes) {
  const cc_t interrupt = shell_modes.c_cc[VINTR];
  return keys == "\033" || (keys.size() == 1 && interrupt != _POSIX_VDISABLE &&
                            static_cast<cc_t>(keys[0]) == interrupt);
}

// The terminal's size, rows and columns in one number; 0 when it tells none.
long terminal_size() {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return 0;
  return static_cast<long>(ws.ws_row) << 16 | ws.ws_col;
}

}  // namespace

Key CursesBackend::wait_key() { return wait_for_key(false).value_or(Key::Other); }

std::optional<Key> CursesBackend::wait_key_or_resize() { return wait_for_key(true); }

// The shell's modes, whatever the child left, without line editing or echo; Ctrl-C, Ctrl-Z
// and Ctrl-S are keys here, Ctrl-C one that stops, as Esc is.
void CursesBackend::key_modes() {
  struct termios keys = shell_modes_;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  keys.c_iflag &= ~static_cast<tcflag_t>(IXON);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &keys);
}

std::optional<Event> CursesBackend::wait_key_within(std::chrono::milliseconds wait) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + wait;
  const long size = terminal_size();
  guard::mouse_off();
  key_modes();
  std::optional<Event> event;
  for (;;) {
    if (guard::end_signal() != 0) terminate_on(guard::end_signal());
    if (terminal_size() != size) {
      event = Redraw{};
      break;
    }
    // What has come already is read even when no time is left: a player behind its frames
    // still takes its keys.
    const auto left = std::max<long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (!wait_for_input(static_cast<int>(left)) && left == 0) break;
    if (!input_ready()) {
      if (left == 0) break;
      continue;
    }
    const std::optional<std::string> keys = keys_that_came();
    if (!keys) break;  // no terminal left
    if (keys->empty()) continue;
    const std::string& keys_read = *keys;
    if (is_escape(keys_read, shell_modes_)) {
      event = KeyEvent{Key::Esc};
      break;
    }
    // The key's sequence read as the forms read it; the first key of what came counts.
    InputDecoder decoder;
    for (const char b : keys_read) {
      if (event) break;
      if (std::optional<Event> e = decoder.feed(static_cast<unsigned char>(b));
          e && std::holds_alternative<KeyEvent>(*e))
        event = e;
    }
    if (!event) {
      if (std::optional<Event> e = decoder.idle(); e && std::holds_alternative<KeyEvent>(*e))
        event = e;
    }
    if (event) break;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes_);
  return event;
}

std::optional<Key> CursesBackend::wait_for_key(bool resize_ends) {
  const long size = terminal_size();
  // A child may have left mouse reporting on; its reports are not key presses either.
  guard::mouse_off();
  key_modes();
  std::optional<Key> key = Key::Other;
  for (;;) {
    if (guard::end_signal() != 0) terminate_on(guard::end_signal());
    // A change of size arrives as SIGWINCH, which wakes the wait like any signal.
    if (resize_ends && terminal_size() != size) {
      key.reset();
      break;
    }
    if (!wait_for_input(-1) || !input_ready()) continue;
    const std::optional<std::string> keys = keys_that_came();
    if (!keys) break;  // no terminal left
    if (keys->empty()) continue;
    if (is_escape(*keys, shell_modes_)) key = Key::Esc;
    break;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes_);
  return key;
}

}  // namespace orv::screen
