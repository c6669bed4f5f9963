// The tracer on a pseudo-terminal of its own, relayed to the user's terminal: its output to
// the user and to a capped copy, the user's keys to it, window sizes and end signals passed
// on, Ctrl-C noted and Ctrl-Z honoured as a shell would.
#include "trace/pty_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/descriptor.h"
#include "trace/process.h"

namespace orv::trace {
namespace {

using Clock = std::chrono::steady_clock;
using namespace process;  // the child's argv, its descriptors and the wait for its end

std::string start_error(const std::string& program, int err) {
  return "Cannot start " + program + ": " + std::strerror(err);
}

// While it lives, the caller ignores SIGINT and SIGQUIT, as a shell does
// while it waits for a command.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~InterruptsIgnored() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

void record_status(RunResult& result, int status) {
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// The signals that wake the relay. They are blocked while it works and let through only
// while it waits, so none can slip in between a look at the flags and the wait.
volatile sig_atomic_t g_window_changed = 0;  // not yet passed on
volatile sig_atomic_t g_window_ever_changed = 0;
volatile sig_atomic_t g_child_changed = 0;
void on_window_change(int) {
  g_window_changed = 1;
  g_window_ever_changed = 1;
}
void on_child_change(int) { g_child_changed = 1; }

class RelaySignals {
 public:
  RelaySignals() {
    sigset_t block;
    sigemptyset(&block);
    for (int sig : kWakers) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &saved_);
    waiting_mask_ = saved_;
    for (int sig : kWakers) sigdelset(&waiting_mask_, sig);
    struct sigaction winch {};
    winch.sa_handler = on_window_change;
    sigemptyset(&winch.sa_mask);
    g_window_changed = 0;
    g_window_ever_changed = 0;
    sigaction(SIGWINCH, &winch, &old_winch_);
    struct sigaction child {};
    child.sa_handler = on_child_change;
    sigemptyset(&child.sa_mask);
    g_child_changed = 0;
    sigaction(SIGCHLD, &child, &old_child_);
  }
  ~RelaySignals() {
    sigaction(SIGCHLD, &old_child_, nullptr);
    sigaction(SIGWINCH, &old_winch_, nullptr);
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
    // A size change while the relay ran reaches the caller's own handler now, so that it
    // draws for the new size.
    if (g_window_ever_changed && old_winch_.sa_handler != SIG_DFL &&
        old_winch_.sa_handler != SIG_IGN)
      raise(SIGWINCH);
  }
  RelaySignals(const RelaySignals&) = delete;
  RelaySignals& operator=(const RelaySignals&) = delete;

  const sigset_t* waiting_mask() const { return &waiting_mask_; }

 private:
  static constexpr int kWakers[] = {SIGTERM, SIGHUP, SIGWINCH, SIGCHLD};
  sigset_t saved_{};
  sigset_t waiting_mask_{};
  struct sigaction old_winch_ {};
  struct sigaction old_child_ {};
};

// The user's terminal in raw mode while it lives, given back exactly as it was.
class RawMode {
 public:
  RawMode(int fd, const termios& saved) : fd_(fd), saved_(saved) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(fd_, TCSANOW, &raw);
  }
  ~RawMode() { tcsetattr(fd_, TCSANOW, &saved_); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  int fd_;
  termios saved_;
};

// The last `cap` bytes of what the program printed.
class CappedCopy {
 public:
  explicit CappedCopy(std::size_t cap) : cap_(cap) {}
  void append(const char* bytes, std::size_t n) {
    text_.append(bytes, n);
    if (text_.size() > 2 * cap_ + 4096) trim();
  }
  void finish(RunResult& result) {
    trim();
    result.output = std::move(text_);
    result.output_truncated = truncated_;
  }

 private:
  void trim() {
    if (text_.size() <= cap_) return;
    text_.erase(0, text_.size() - cap_);
    truncated_ = true;
  }
  std::size_t cap_;
  std::string text_;
  bool truncated_ = false;
};

// The child's side, between fork and exec: it dies with the caller (whose end signals pass
// on to it, and whose sudden death the kernel turns into SIGKILL for it), signals at their
// defaults, nothing blocked.
[[noreturn]] void exec_child(const std::vector<char*>& args, int error_fd, pid_t caller) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != caller) _exit(127);  // the caller died before that was set
  for (int sig :
       {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGTERM, SIGHUP, SIGWINCH, SIGCHLD}) {
    signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execvp(args[0], args.data());
  int err = errno;
  ssize_t ignored = write(error_fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

// The relay's loop: output to the user and the copy, input to the program, size changes and
// end signals passed on, until the program has ended and its last output is read.
class Relay {
 public:
  Relay(pid_t pid, int master, const RelayOptions& options, const sigset_t* waiting_mask,
        const termios* user_modes)
      : pid_(pid),
        master_(master),
        options_(options),
        waiting_mask_(waiting_mask),
        user_modes_(user_modes),
        copy_(options.cap),
        pidfd_(open_pidfd(pid)) {
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    forwarding_ = options_.in_fd >= 0;
  }

  // Each pass waits in one ppoll for whatever comes first: the program's output (or room
  // for the keys it has not taken yet), the user's keys, the program's end on its process
  // descriptor, a signal (a size change, the child stopping or ending, an end signal for the
  // caller; let through only during the wait), or the end of the grace after an end signal
  // was passed on. It runs until the program is reaped; its last output is read after.
  void run(RunResult& result) {
    result_ = &result;
    int status = 0;
    bool reaped = false;
    while (!reaped) {
      if (g_window_changed) pass_window_size();
      if (g_child_changed && child_changed(status)) {
        reaped = true;
        break;
      }
      check_end_signal(result);
      if (pidfd_.get() < 0 && master_done_) {
        reaped = wait_for(pid_, status);  // the terminal is closed: the program is ending
        break;
      }
      Watched w = watched();
      timespec wait{};
      const int ready = ppoll(w.fds, w.count, grace_left(wait), waiting_mask_);
      if (ready < 0) {
        if (errno == EINTR) continue;  // a signal: its flag is looked at on the next pass
        break;
      }
      if (kill_at_ && Clock::now() >= *kill_at_) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        kill_at_.reset();
      }
      if (w.master_at >= 0 && w.fds[w.master_at].revents != 0)
        from_program(w.fds[w.master_at].revents);
      if (w.in_at >= 0 && w.fds[w.in_at].revents != 0) from_user();
      if (w.pid_at >= 0 && (w.fds[w.pid_at].revents & POLLIN) != 0) {
        drain();
        reaped = wait_for(pid_, status);
        break;
      }
    }
    if (!reaped) {
      kill(-pid_, SIGKILL);
      reaped = wait_for(pid_, status);
    }
    drain();
    if (reaped) record_status(result, status);
    copy_.finish(result);
  }

 private:
  // The descriptors one wait watches, and where each stands among them (-1: not watched).
  struct Watched {
    pollfd fds[3];
    nfds_t count = 0;
    int master_at = -1, in_at = -1, pid_at = -1;
  };

  // The program's terminal while it is open (for writing too while keys wait for it), the
  // user's keys while fewer than 4 KiB wait (the program is reading, so more can come), and
  // the process descriptor where there is one.
  Watched watched() const {
    Watched w;
    auto add = [&w](int fd, short events) {
      w.fds[w.count] = {fd, events, 0};
      return static_cast<int>(w.count++);
    };
    if (!master_done_)
      w.master_at = add(master_, static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT)));
    if (forwarding_ && pending_.size() < 4096) w.in_at = add(options_.in_fd, POLLIN);
    if (pidfd_.get() >= 0) w.pid_at = add(pidfd_.get(), POLLIN);
    return w;
  }

  // No time limit, unless an end signal was passed on: then the grace that is left.
  timespec* grace_left(timespec& wait) const {
    if (!kill_at_) return nullptr;
    const auto left = std::max<Clock::duration>(*kill_at_ - Clock::now(), {});
    wait.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(left).count();
    wait.tv_nsec = static_cast<long>((left - std::chrono::seconds(wait.tv_sec)).count());
    return &wait;
  }

  void from_program(short revents) {
    if ((revents & POLLOUT) != 0) to_program();
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) read_program();
  }

  // Reads what the program has written so far, without waiting (the terminal is
  // non-blocking): the loop goes on while full buffers come, so a burst is taken in one
  // pass. An end of file or an error (the terminal's other side is closed) ends the reading.
  void read_program() {
    char buffer[16384];
    for (;;) {
      ssize_t got = read(master_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) return;
      if (got <= 0) {
        master_done_ = true;
        return;
      }
      const auto size = static_cast<std::size_t>(got);
      if (out_ok_) out_ok_ = base::write_all(options_.out_fd, {buffer, size}) == 0;
      copy_.append(buffer, size);
      if (size < sizeof buffer) return;
    }
  }

  // Everything left in the terminal once the program has ended. The terminal hands the last
  // bytes on a little after the program wrote them, so reading goes on until its other side
  // reports the end; only a process left behind that still holds it open (nothing arrives
  // for a while, or it goes on printing past a second) cuts the wait short.
  void drain() {
    constexpr int kQuietMs = 200;
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(1);
    while (!master_done_ && Clock::now() < give_up) {
      pollfd pfd{master_, POLLIN, 0};
      const int ready = poll(&pfd, 1, kQuietMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return;
      read_program();
    }
  }

  void from_user() {
    char buffer[4096];
    ssize_t got = read(options_.in_fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
      forwarding_ = false;  // nothing more to type: the program goes on without it
      return;
    }
    const std::string_view typed(buffer, static_cast<std::size_t>(got));
    std::size_t from = 0;
    termios modes{};
    if (tcgetattr(master_, &modes) == 0) {
      for (std::size_t i = 0; i < typed.size(); ++i) {
        const auto c = static_cast<cc_t>(typed[i]);
        if (is_key(modes, VINTR, c)) {
          interrupt(modes);
        } else if (is_key(modes, VSUSP, c) && stops_with_job()) {
          pending_.append(typed.substr(from, i - from));
          to_program();
          from = i + 1;  // the key itself is the relay's, not the program's
          stop_job();
        }
      }
    }
    pending_.append(typed.substr(from));
    to_program();
  }

  static bool is_key(const termios& modes, int which, cc_t c) {
    return modes.c_cc[which] != _POSIX_VDISABLE && modes.c_cc[which] == c;
  }

  // Ctrl-C typed: noted for the caller. The program's terminal turns it into SIGINT; where
  // the program switched that off, the relay sends it.
  void interrupt(const termios& modes) {
    result_->interrupt_typed = true;
    if ((modes.c_lflag & ISIG) == 0) kill(-pid_, SIGINT);
  }

  // A job stops from a terminal only; input from elsewhere has no Ctrl-Z to honour.
  bool stops_with_job() const {
    if (options_.stop_self) return true;
    if (user_modes_ == nullptr) return false;
    struct sigaction tstp {};
    sigaction(SIGTSTP, nullptr, &tstp);
    return tstp.sa_handler == SIG_DFL;
  }

  // Ctrl-Z typed: the program's process group stopped, the user's terminal as it was, the
  // caller stopped until it is continued; then the relay's modes again, the window's size
  // (it may have changed meanwhile), and the program continued. Where nobody can continue
  // the caller (its process group is orphaned), the kernel does not stop it, and all goes on
  // at once.
  void stop_job() {
    kill(-pid_, SIGSTOP);
    if (user_modes_) tcsetattr(options_.in_fd, TCSADRAIN, user_modes_);
    if (options_.stop_self) {
      options_.stop_self();
    } else {
      kill(0, SIGTSTP);  // returns once continued
    }
    if (user_modes_) {
      termios raw = *user_modes_;
      cfmakeraw(&raw);
      tcsetattr(options_.in_fd, TCSANOW, &raw);
    }
    pass_window_size();
    kill(-pid_, SIGCONT);
  }

  // Hands the keys waiting to the program's terminal until it takes no more (EAGAIN: its
  // input queue is full, and the next wait watches for room) or fails.
  void to_program() {
    while (!pending_.empty()) {
      ssize_t n = write(master_, pending_.data(), pending_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) {
        pending_.clear();
        forwarding_ = false;
        return;
      }
      pending_.erase(0, static_cast<std::size_t>(n));
    }
  }

  // The program stopped or ended (SIGCHLD); true when it ended and is reaped. It stops only
  // when the relay stops it (Ctrl-Z), and the relay continues it.
  bool child_changed(int& status) {
    g_child_changed = 0;
    pid_t got = waitpid(pid_, &status, WNOHANG | WUNTRACED);
    return got == pid_ && !WIFSTOPPED(status);
  }

  void pass_window_size() {
    g_window_changed = 0;
    winsize size{};
    if (ioctl(options_.in_fd, TIOCGWINSZ, &size) == 0 ||
        ioctl(options_.out_fd, TIOCGWINSZ, &size) == 0) {
      ioctl(master_, TIOCSWINSZ, &size);  // the program's terminal tells it with SIGWINCH
    }
  }

  void check_end_signal(RunResult& result) {
    if (result.passed_on != 0 || !options_.end_signal) return;
    const int sig = options_.end_signal();
    if (sig == 0) return;
    result.passed_on = sig;
    kill(-pid_, sig);
    kill_at_ = Clock::now() + options_.grace;
  }

  pid_t pid_;
  int master_;
  const RelayOptions& options_;
  const sigset_t* waiting_mask_;
  const termios* user_modes_;
  CappedCopy copy_;
  Fd pidfd_;
  RunResult* result_ = nullptr;
  std::string pending_;  // typed, not yet taken by the program's terminal
  bool forwarding_ = true, master_done_ = false, out_ok_ = true;
  std::optional<Clock::time_point> kill_at_;
};

// The user's terminal: its modes and size, when in_fd is one.
struct UserTerminal {
  bool is_terminal = false;
  termios modes{};
  bool has_size = false;
  winsize size{};

  explicit UserTerminal(const RelayOptions& options) {
    is_terminal =
        options.in_fd >= 0 && isatty(options.in_fd) && tcgetattr(options.in_fd, &modes) == 0;
    has_size = (options.in_fd >= 0 && ioctl(options.in_fd, TIOCGWINSZ, &size) == 0) ||
               ioctl(options.out_fd, TIOCGWINSZ, &size) == 0;
  }
};

}  // namespace

RunResult run_command(const std::vector<std::string>& argv, const RelayOptions& options) {
  RunResult result;
  if (argv.empty()) {
    result.error = "Cannot start: no program given";
    return result;
  }
  std::fflush(nullptr);  // what the caller printed comes before the child's output
  std::vector<char*> args = c_argv(argv);
  UserTerminal user(options);
  int error_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) != 0) {
    result.error = start_error(argv[0], errno);
    return result;
  }
  Fd error_read(error_pipe[0]), error_write(error_pipe[1]);
  InterruptsIgnored ignored;
  RelaySignals signals;
  int master = -1;
  termios child_modes = user.modes;
  const pid_t caller = getpid();
  pid_t pid = forkpty(&master, nullptr, user.is_terminal ? &child_modes : nullptr,
                      user.has_size ? &user.size : nullptr);
  if (pid < 0) {
    result.error = start_error(argv[0], errno);
    return result;
  }
  if (pid == 0) exec_child(args, error_pipe[1], caller);
  Fd master_fd(master);
  error_write.reset();
  int exec_error = 0;
  ssize_t got = 0;
  do {
    got = read(error_read.get(), &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    int status = 0;
    wait_for(pid, status);
    result.error = start_error(argv[0], exec_error);
    return result;
  }
  result.started = true;
  std::optional<RawMode> raw;
  if (user.is_terminal) raw.emplace(options.in_fd, user.modes);
  Relay(pid, master, options, signals.waiting_mask(), user.is_terminal ? &user.modes : nullptr)
      .run(result);
  return result;
}

}  // namespace orv::trace
