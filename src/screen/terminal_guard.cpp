// Process-wide terminal state and its signal handlers: see terminal_guard.h.
#include "screen/terminal_guard.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "base/descriptor.h"
#include "screen/input_decoder.h"
#include "screen/picture_terminal.h"
#include "screen/terminal_modes.h"

namespace orv::screen::guard {
namespace {

// Everything the program or a child may have switched on for the mouse, off again: every
// mode and encoding, focus reports, and G0 shifted back in (SI) after a child's SO.
constexpr char kMouseOff[] =
    "\033[?1003l\033[?1002l\033[?1006l\033[?1015l\033[?1005l\033[?1000l\033[?1004l\017";
// The primary device attributes, which every terminal answers.
constexpr char kAskAttributes[] = "\033[c";

// State shared with the signal handlers and the exit hooks.
volatile sig_atomic_t g_end_signal = 0;    // SIGTERM, SIGHUP, ...: end the program
volatile sig_atomic_t g_stop_request = 0;  // SIGTSTP: suspend
volatile sig_atomic_t g_program_mode = 0;  // ncurses owns the terminal (not after endwin)
volatile sig_atomic_t g_motion_on = 0;
volatile sig_atomic_t g_paste_on = 0;
volatile sig_atomic_t g_title_saved = 0;  // the title is on the terminal's stack
bool g_claimed = false;
bool g_job_control = false;  // SIGTSTP was not ignored when the program started
struct termios g_shell_modes {};
char g_restore_bytes[256];  // for a crash: what endwin would send, written by hand
char g_cursor_on[64];
char g_clear_screen[64];  // where the terminal has no alternate screen: what clears it
std::size_t g_restore_len = 0;
std::terminate_handler g_previous_terminate = nullptr;
int g_wake[2] = {-1, -1};              // the wake-up pipe: read end, write end
struct sigaction g_previous_winch {};  // ncurses' SIGWINCH handler, called first
bool g_winch_chained = false;

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void restore_at_exit() {
  leave_program_mode();
  give_title_back();
}

[[noreturn]] void restore_on_terminate() {
  restore_at_exit();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

// A crash: only async-signal-safe calls, then the default action.
void on_fatal_signal(int sig) {
  if (g_program_mode) {
    base::write_all(STDOUT_FILENO, {g_restore_bytes, g_restore_len});
    tcsetattr(STDIN_FILENO, TCSANOW, &g_shell_modes);
  }
  give_title_back();
  ::signal(sig, SIG_DFL);
  raise(sig);
}

// One byte down the wake-up pipe; a full pipe has a wake-up waiting already.
void wake() {
  const int saved = errno;
  if (g_wake[1] >= 0) {
    [[maybe_unused]] ssize_t n = ::write(g_wake[1], "", 1);
  }
  errno = saved;
}

void on_end_signal(int sig) {
  g_end_signal = sig;
  wake();
}
void on_stop_signal(int) {
  g_stop_request = 1;
  wake();
}
// ncurses notes the new size itself (its next read returns KEY_RESIZE); the wait is woken
// to make that read.
void on_resize_signal(int sig, siginfo_t* info, void* context) {
  const struct sigaction& was = g_previous_winch;
  if (was.sa_flags & SA_SIGINFO) {
    if (was.sa_sigaction != nullptr) was.sa_sigaction(sig, info, context);
  } else if (was.sa_handler != SIG_DFL && was.sa_handler != SIG_IGN) {
    was.sa_handler(sig);
  }
  wake();
}

void open_wake_pipe() {
  if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
}

void chain_resize_signal() {
  struct sigaction sa {};
  sa.sa_sigaction = on_resize_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;  // no SA_RESTART, as ncurses has it
  g_winch_chained = sigaction(SIGWINCH, &sa, &g_previous_winch) == 0;
}

void unchain_resize_signal() {
  if (!g_winch_chained) return;
  g_winch_chained = false;
  struct sigaction now {};
  sigaction(SIGWINCH, nullptr, &now);
  if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == on_resize_signal)
    sigaction(SIGWINCH, &g_previous_winch, nullptr);
}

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
  open_wake_pipe();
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
  chain_resize_signal();
}

// A capability as the bytes it sends: its padding ("$<50>", a delay for old terminals that
// tputs would turn into a wait) left out, since these bytes are written by hand.
void append_cap(std::string& out, const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  for (std::string_view cap(s); !cap.empty();) {
    const std::size_t pad = cap.find("$<");
    const std::size_t end = pad == std::string_view::npos ? pad : cap.find('>', pad);
    if (end == std::string_view::npos) {
      out += cap;
      break;
    }
    out += cap.substr(0, pad);
    cap.remove_prefix(end + 1);
  }
}

void prepare_restore_bytes(bool motion) {
  std::string cursor;
  append_cap(cursor, "cnorm");
  if (cursor.size() >= sizeof g_cursor_on) cursor.clear();
  std::memcpy(g_cursor_on, cursor.c_str(), cursor.size() + 1);
  std::string clear;
  char* smcup = tigetstr("smcup");
  if (smcup == nullptr || smcup == reinterpret_cast<char*>(-1) || smcup[0] == '\0')
    append_cap(clear, "clear");
  if (clear.size() >= sizeof g_clear_screen) clear.clear();
  std::memcpy(g_clear_screen, clear.c_str(), clear.size() + 1);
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

namespace {

// Mouse reports off, then everything the terminal sent before it took that in is read and
// dropped: the terminal answers the device attributes in the order it was asked, so once
// the answer is there no report sent earlier (the release of the click that started a trace
// or pressed EXIT) is still on its way. What was typed meanwhile goes too: it was meant for
// the panel, not for the tracer or the shell.
void quiet_input() {
  base::write_all(STDOUT_FILENO, {kMouseOff, sizeof kMouseOff - 1});
  base::write_all(STDOUT_FILENO, {kAskAttributes, sizeof kAskAttributes - 1});
  std::string answers;
  const auto deadline = std::chrono::steady_clock::now() + kQuietInputTimeout;
  while (!answers_complete(answers)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (p.revents & POLLIN) == 0) break;  // the terminal is gone
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answers.append(buf, static_cast<std::size_t>(n));
    if (answers.size() > 4096) answers.erase(0, answers.size() - 64);
  }
  flushinp();  // what ncurses had read ahead, and the kernel's queue
}

}  // namespace

// endwin shows the cursor only when ncurses thinks it hidden, and a child process may have
// hidden it behind ncurses' back, so it is shown here in any case.
void leave_program_mode() {
  if (!g_program_mode) return;
  g_program_mode = 0;
  quiet_input();
  endwin();
  base::write_all(STDOUT_FILENO, kAfterChild);
  if (g_paste_on) base::write_all(STDOUT_FILENO, kPasteOff);
  base::write_all(STDOUT_FILENO, {g_clear_screen, std::strlen(g_clear_screen)});
  base::write_all(STDOUT_FILENO, {g_cursor_on, std::strlen(g_cursor_on)});
}

void save_title() {
  if (g_title_saved) return;
  base::write_all(STDOUT_FILENO, kTitleSave);
  g_title_saved = 1;
}

// Only a write: a crash's handler calls it too.
void give_title_back() {
  if (!g_title_saved) return;
  g_title_saved = 0;
  base::write_all(STDOUT_FILENO, kTitleRestore);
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
  unchain_resize_signal();
}

void motion_reporting(bool on) { g_motion_on = on; }
void bracketed_paste(bool on) { g_paste_on = on; }

void mouse_off() {
  if (g_motion_on) base::write_all(STDOUT_FILENO, {kMouseOff, sizeof kMouseOff - 1});
}

int wake_fd() { return g_wake[0]; }

void clear_wakes() {
  char buf[64];
  while (g_wake[0] >= 0 && ::read(g_wake[0], buf, sizeof buf) > 0) {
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
  give_title_back();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_modes);
  set_default(sig);
  unblock(sig);
  raise(sig);
  _exit(128 + sig);  // the signal was held back somehow: end as a shell would report it
}

}  // namespace orv::screen::guard
