// Process-wide terminal state and its signal handlers: see terminal_guard.h.
#include "screen/terminal_guard.h"

#include <curses.h>
#include <signal.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "screen/input_decoder.h"

namespace orv::screen::guard {
namespace {

// Everything the program or a child may have switched on for the mouse, off again: every
// mode and encoding, focus reports, and G0 shifted back in (SI) after a child's SO.
constexpr char kMouseOff[] =
    "\033[?1003l\033[?1002l\033[?1006l\033[?1015l\033[?1005l\033[?1000l\033[?1004l\017";

// State shared with the signal handlers and the exit hooks.
volatile sig_atomic_t g_end_signal = 0;    // SIGTERM, SIGHUP, ...: end the program
volatile sig_atomic_t g_stop_request = 0;  // SIGTSTP: suspend
volatile sig_atomic_t g_program_mode = 0;  // ncurses owns the terminal (not after endwin)
volatile sig_atomic_t g_motion_on = 0;
volatile sig_atomic_t g_paste_on = 0;
bool g_claimed = false;
bool g_job_control = false;  // SIGTSTP was not ignored when the program started
struct termios g_shell_modes {};
char g_restore_bytes[256];  // for a crash: what endwin would send, written by hand
char g_cursor_on[64];
std::size_t g_restore_len = 0;
std::terminate_handler g_previous_terminate = nullptr;

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void restore_at_exit() { leave_program_mode(); }

[[noreturn]] void restore_on_terminate() {
  restore_at_exit();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

// A crash: only async-signal-safe calls, then the default action.
void on_fatal_signal(int sig) {
  if (g_program_mode) {
    write_all(g_restore_bytes, g_restore_len);
    tcsetattr(STDIN_FILENO, TCSANOW, &g_shell_modes);
  }
  ::signal(sig, SIG_DFL);
  raise(sig);
}

void on_end_signal(int sig) { g_end_signal = sig; }
void on_stop_signal(int) { g_stop_request = 1; }

bool ignored_at_start(int sig) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  return old.sa_handler == SIG_IGN;
}

void handle(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a read waiting for a key returns at once
  sigaction(sig, &sa, nullptr);
}

void set_default(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void install_signal_handlers() {
  for (int sig : kEndSignals) {
    if (!ignored_at_start(sig)) handle(sig, on_end_signal);
  }
  for (int sig : kFatalSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // A handler already there (a sanitizer's) stays: it reports the crash and exits.
    if (old.sa_handler == SIG_DFL) handle(sig, on_fatal_signal);
  }
  g_job_control = !ignored_at_start(SIGTSTP);
  if (g_job_control) handle(SIGTSTP, on_stop_signal);
}

void append_cap(std::string& out, const char* name) {
  char* s = tigetstr(name);
  if (s != nullptr && s != reinterpret_cast<char*>(-1)) out += s;
}

void prepare_restore_bytes(bool motion) {
  std::string cursor;
  append_cap(cursor, "cnorm");
  if (cursor.size() >= sizeof g_cursor_on) cursor.clear();
  std::memcpy(g_cursor_on, cursor.c_str(), cursor.size() + 1);
  std::string s = motion ? kMouseOff : "";
  s += kPasteOff;
  for (const char* cap : {"sgr0", "rmkx", "rmcup", "cnorm"}) append_cap(s, cap);
  g_restore_len = std::min(s.size(), sizeof g_restore_bytes);
  std::memcpy(g_restore_bytes, s.data(), g_restore_len);
}

}  // namespace

bool claim() {
  if (g_claimed) return false;
  g_claimed = true;
  return true;
}

void release() { g_claimed = false; }

void keep_shell_modes(const struct termios& modes) { g_shell_modes = modes; }

void enter_program_mode() { g_program_mode = 1; }

// endwin shows the cursor only when ncurses thinks it hidden, and a child process may have
// hidden it behind ncurses' back, so it is shown here in any case.
void leave_program_mode() {
  if (!g_program_mode) return;
  g_program_mode = 0;
  endwin();
  mouse_off();
  if (g_paste_on) write_all(kPasteOff.data(), kPasteOff.size());
  write_all(g_cursor_on, std::strlen(g_cursor_on));
}

void arm(bool motion) {
  prepare_restore_bytes(motion);
  install_signal_handlers();
  static bool hooks_installed = false;
  if (!hooks_installed) {
    hooks_installed = true;
    std::atexit(restore_at_exit);
    g_previous_terminate = std::set_terminate(restore_on_terminate);
  }
}

void disarm() {
  for (int sig : kEndSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == on_end_signal) set_default(sig);
  }
  if (g_job_control) set_default(SIGTSTP);
}

void motion_reporting(bool on) { g_motion_on = on; }
void bracketed_paste(bool on) { g_paste_on = on; }

void mouse_off() {
  if (g_motion_on) write_all(kMouseOff, sizeof kMouseOff - 1);
}

void write_all(const char* bytes, std::size_t len) {
  while (len > 0) {
    ssize_t n = ::write(STDOUT_FILENO, bytes, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    len -= static_cast<std::size_t>(n);
  }
}

int end_signal() { return g_end_signal; }
bool stop_requested() { return g_stop_request != 0; }
void request_stop() { g_stop_request = 1; }
bool job_control() { return g_job_control; }
void catch_stop() { handle(SIGTSTP, on_stop_signal); }
void default_stop() { set_default(SIGTSTP); }

void stop_job() {
  g_stop_request = 0;
  leave_program_mode();
  set_default(SIGTSTP);
  unblock(SIGTSTP);
  kill(0, SIGTSTP);
  handle(SIGTSTP, on_stop_signal);
}

void end_by(int sig, const struct termios& shell_modes) {
  leave_program_mode();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_modes);
  set_default(sig);
  unblock(sig);
  raise(sig);
  _exit(128 + sig);  // the signal was held back somehow: end as a shell would report it
}

}  // namespace orv::screen::guard
