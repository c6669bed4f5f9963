/*
 * Works out what a terminal can show from its replies to queries, the environment and the window
 * size. ask() leads: it switches standard input to unbuffered, silent reading, sends
 * graphics_queries(), gathers bytes until answers_complete() finds the device attributes reply or
 * the time is up, restores the old mode, and has graphics_from() judge what arrived. The parsing
 * functions take plain strings and a TerminalEnv, so they run without a terminal.
 */
#include "screen/picture_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/descriptor.h"

namespace orv::screen {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The parameters of the first reply "ESC [ ? p;p;... <final>", or nothing.
std::string_view csi_params(std::string_view answers, std::string_view lead, char final) {
  // A match of the lead whose parameters end in some other character is passed over and the search
  // goes on: with lead "ESC [ ?" and final 'c', "ESC[?1u" is skipped and "ESC[?62;4c" gives
  // "62;4". The result points into answers.
  for (std::size_t at = answers.find(lead); at != std::string_view::npos;
       at = answers.find(lead, at + 1)) {
    const std::size_t from = at + lead.size();
    std::size_t p = from;
    while (p < answers.size() &&
           (std::isdigit(static_cast<unsigned char>(answers[p])) || answers[p] == ';'))
      ++p;
    if (p < answers.size() && answers[p] == final) return answers.substr(from, p - from);
  }
  return {};
}

// Compares whole parameters, so "4" is found in "62;4" but not in "64;22".
bool has_param(std::string_view params, std::string_view wanted) {
  while (!params.empty()) {
    const std::size_t semi = params.find(';');
    if (params.substr(0, semi) == wanted) return true;
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
  return false;
}

// A reply without parameters, "ESC[?c", counts too; csi_params() returns an empty view both for
// that and for no reply at all.
bool answers_da1(std::string_view answers) {
  for (std::size_t at = answers.find("\x1b[?"); at != std::string_view::npos;
       at = answers.find("\x1b[?", at + 1)) {
    std::size_t p = at + 3;
    while (p < answers.size() &&
           (std::isdigit(static_cast<unsigned char>(answers[p])) || answers[p] == ';'))
      ++p;
    if (p < answers.size() && answers[p] == 'c') return true;
  }
  return false;
}

}  // namespace

TerminalEnv terminal_env() {
  TerminalEnv e;
  e.term = env("TERM");
  e.colorterm = env("COLORTERM");
  e.term_program = env("TERM_PROGRAM");
  e.multiplexer = !env("TMUX").empty() || !env("STY").empty() || e.term.starts_with("tmux") ||
                  e.term.starts_with("screen");
  // This describes the locale set with setlocale(); before such a call it is the "C" locale, and
  // utf8 comes out false.
  const char* codeset = nl_langinfo(CODESET);
  e.utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  return e;
}

bool answers_complete(std::string_view answers) { return answers_da1(answers); }

std::string_view graphics_queries(const TerminalEnv& env) {
  std::string_view q = kGraphicsQueries;
  // Drops what stands before the XTVERSION query, so the kitty query has to stay first in
  // kGraphicsQueries and this text has to occur there.
  if (env.multiplexer) q.remove_prefix(q.find("\x1b[>0q"));
  return q;
}

Graphics graphics_from(std::string_view answers, const TerminalEnv& e) {
  Graphics g;
  g.unicode = e.utf8;
  // The colour depth comes from the environment alone, and COLORTERM outranks TERM: "truecolor"
  // with "xterm-256color" gives TrueColour.
  if (e.colorterm == "truecolor" || e.colorterm == "24bit")
    g.colours = ColourDepth::TrueColour;
  else if (e.term.find("256") != std::string::npos || e.term.find("kitty") != std::string::npos)
    g.colours = ColourDepth::Colours256;
  else
    g.colours = ColourDepth::Colours16;

  // The first match wins, so a terminal with both kitty graphics and sixels gets Kitty. With no
  // match, pixels stays Symbols.
  if (answers.find("\x1b_Gi=31;OK") != std::string_view::npos)
    g.pixels = PixelMode::Kitty;
  else if (answers.find(">|iTerm2") != std::string_view::npos || e.term_program == "iTerm.app")
    g.pixels = PixelMode::Iterm2;
  else if (has_param(csi_params(answers, "\x1b[?", 'c'), "4"))
    g.pixels = PixelMode::Sixels;

  // "ESC [ 6 ; height ; width t": one cell in pixels.
  const std::string_view cell = csi_params(answers, "\x1b[6;", 't');
  // The height comes first: "ESC[6;20;10t" gives "20;10", a cell 20 high and 10 wide.
  if (const std::size_t semi = cell.find(';'); semi != std::string_view::npos) {
    g.cell_height = std::atoi(std::string(cell.substr(0, semi)).c_str());
    g.cell_width = std::atoi(std::string(cell.substr(semi + 1)).c_str());
  }
  return g;
}

Graphics TtyPictureTerminal::ask() {
  std::string answers;
  struct termios saved {};
  // When standard input is no terminal, nothing is sent, and answers stays empty.
  const bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    // Answers arrive as input: no echo, no line editing while they are read.
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // With both at 0, read() returns at once with what is there; the waiting is left to poll(),
    // which can keep to the deadline.
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    write(graphics_queries(terminal_env()));
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    while (!answers_complete(answers)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{STDIN_FILENO, POLLIN, 0};
      // A timeout or a signal leads back to the top, where the time left is worked out afresh, so
      // interruptions don't lengthen the wait.
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0)
        answers.append(buf, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        break;
    }
    // A late answer must not end the picture as if it were a key.
    tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  Graphics g = graphics_from(answers, terminal_env());
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    g.cols = ws.ws_col;
    g.rows = ws.ws_row;
    // A cell size the terminal reported itself takes precedence. Otherwise it is the window's
    // pixels over its cells, rounded down: 1005 pixels over 100 columns make 10.
    if (g.cell_width == 0 && ws.ws_xpixel > 0) {
      g.cell_width = ws.ws_xpixel / ws.ws_col;
      g.cell_height = ws.ws_ypixel / ws.ws_row;
    }
  }
  return g;
}

void TtyPictureTerminal::write(std::string_view bytes) { base::write_all(STDOUT_FILENO, bytes); }

}  // namespace orv::screen
