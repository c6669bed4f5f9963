// The terminal backend over ncursesw: see curses_backend.h. This file (the drawing and the
// terminal's modes), curses_input.cpp (the input half) and terminal_guard.cpp (which leaves
// ncurses' mode on the way out) are the program's only talk with ncurses.
#include "screen/curses_backend.h"

#include <curses.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/descriptor.h"
#include "screen/cp437.h"
#include "screen/input_decoder.h"
#include "screen/terminal_guard.h"
#include "screen/terminal_modes.h"

namespace orv::screen {

namespace {

SCREEN* g_screen = nullptr;  // the backend's ncurses screen, kept after it ends

bool has_cap(const char* name) {
  const char* s = tigetstr(name);
  return s != nullptr && s != reinterpret_cast<char*>(-1) && *s != '\0';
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

// Whether the terminfo file of the terminal type stands in one of the folders ncurses
// searches (TERMINFO, ~/.terminfo, TERMINFO_DIRS, then the system's), under its first
// letter or that letter's code in hexadecimal. A false answer only means it is not found
// here.
bool description_found(const char* term) {
  if (term == nullptr || *term == '\0' || std::strchr(term, '/') != nullptr) return false;
  std::vector<std::string> dirs;
  if (const char* d = std::getenv("TERMINFO"); d != nullptr && *d != '\0') dirs.emplace_back(d);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    dirs.push_back(std::string(home) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr) {
    for (std::string_view rest(list); !rest.empty();) {
      const std::size_t colon = std::min(rest.find(':'), rest.size());
      if (colon > 0) dirs.emplace_back(rest.substr(0, colon));
      rest.remove_prefix(std::min(colon + 1, rest.size()));
    }
  }
  for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"})
    dirs.emplace_back(d);
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& d : dirs) {
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
      struct stat st {};
      if (::stat((d + "/" + sub + "/" + term).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return true;
    }
  }
  return false;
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
  if (g_screen != nullptr) {  // an earlier backend's, ended
    delscreen(g_screen);
    g_screen = nullptr;
  }
  // newterm would leave what it had begun to set up behind for a terminal type nobody
  // knows, so that is found out first. Where the description's file is found, it is read
  // once, by newterm; otherwise setupterm answers, as ncurses searches for it.
  bool known = description_found(std::getenv("TERM"));
  if (!known) {
    int found = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &found) == OK) del_curterm(cur_term);
    known = found == 1;
  }
  if (known) g_screen = newterm(nullptr, stdout, stdin);
  if (g_screen == nullptr) {
    const char* term = std::getenv("TERM");
    throw std::runtime_error(std::string("cannot use the terminal type ") +
                             (term != nullptr ? term : "(TERM is not set)"));
  }
  set_term(g_screen);
  char* cup = tigetstr("cup");
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    // Nothing was drawn or switched on yet: nothing to put back either.
    endwin();
    delscreen(g_screen);
    g_screen = nullptr;
    const char* term = std::getenv("TERM");
    throw std::runtime_error(std::string("the terminal type ") + (term != nullptr ? term : "") +
                             " cannot place the cursor");
  }
  guard::enter_program_mode();
}

// The terminal is given back here; ncurses' screen is not taken down. The one backend lives
// until the program ends, and freeing every window and the terminal's description one by
// one would cost more than all the rest of the ending. A later backend takes it down first.
CursesBackend::~CursesBackend() {
  guard::leave_program_mode();
  guard::give_title_back();
  guard::disarm();
  guard::release();
}

void CursesBackend::enter() {
  raw();  // Ctrl-C and Ctrl-Z arrive as keys
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  if (has_colors()) {
    // Blank cells outside the screen, and the end of every update, in the terminal's own
    // colours: fewer bytes than naming white on black each time. Asked for before the
    // colours are started, so start_color makes the first pair so at once instead of
    // looking at every cell of the screen for it again.
    use_default_colors();
    start_color();  // which tells how many colours there are
  }
  palette_ = palette_of_terminal();
  alternate_screen_ = has_cap("smcup") && has_cap("rmcup");
  char* civis = tigetstr("civis");
  cursor_hides_ = civis != nullptr && civis != reinterpret_cast<char*>(-1) && civis[0] != '\0';
  teach_keys();
  mouse_on();
  tcgetattr(STDIN_FILENO, &program_modes_);
}

// Back from shell mode (a child process, a suspension): our modes, keypad, mouse, a clear
// screen, and every cell drawn again by the next frame.
void CursesBackend::resume() {
  // Before anything else: whatever the child left open or switched on would swallow or
  // garble all that follows. The line-drawing set goes back where TERM keeps it.
  // Origin mode too: the whole screen is drawn again, so the cursor may move.
  base::write_all(STDOUT_FILENO, kAfterChild);
  base::write_all(STDOUT_FILENO, kOriginModeOff);
  if (char* enacs = tigetstr("enacs"); enacs != nullptr && enacs != reinterpret_cast<char*>(-1))
    base::write_all(STDOUT_FILENO, {enacs, std::strlen(enacs)});
  tcsetattr(STDIN_FILENO, TCSADRAIN, &program_modes_);
  reset_prog_mode();
  keypad(stdscr, TRUE);
  guard::enter_program_mode();
  werase(stdscr);
  clearok(curscr, TRUE);
  wrefresh(stdscr);  // ncurses leaves shell mode here and switches its mouse reports on
  mouse_on();        // so motion is asked for after that, with the next refresh
  refresh();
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
  refresh();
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
  refresh();
}

// Every update goes out here; the modes mouse_on() asked for follow the first one after it.
void CursesBackend::refresh() {
  wrefresh(stdscr);
  if (modes_pending_) send_modes();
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
  } else if (!cursor_hides_) {
    // A cursor that cannot be hidden rests in one corner, not wherever the last change was.
    leaveok(stdscr, FALSE);
    wmove(stdscr, kRows - 1, kCols - 1);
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
    // A cell like the one before it (a frame's line, shading, blanks) is that one again.
    if (i > 0 && same(cells[i], cells[i - 1])) {
      run[i] = run[i - 1];
      continue;
    }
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

void CursesBackend::beep() {
  ::beep();  // ncurses sends the bell at once
}

void CursesBackend::hand_over() {
  if (suspended_) return;
  def_prog_mode();
  guard::leave_program_mode();
  guard::save_title();  // a tracer or the preview's queries may change it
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

}  // namespace orv::screen
