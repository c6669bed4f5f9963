// PtyTerminal: the child process, the pty's bytes in both directions, and the waits.
#include "pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "pty_vterm.h"

namespace orv::test {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long each wait polls at most before it looks at its condition again.
constexpr milliseconds kPollSlice = 20ms;
// How often settle() looks again at a program that is quiet but still busy.
constexpr milliseconds kIdlePoll = 5ms;

milliseconds remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  return std::max(left, milliseconds(0));
}

using EnvList = std::vector<std::pair<std::string, std::string>>;

void set_env(EnvList& env, const std::string& name, const std::string& value) {
  auto it = std::find_if(env.begin(), env.end(), [&](const auto& e) { return e.first == name; });
  if (it != env.end()) {
    it->second = value;
  } else {
    env.emplace_back(name, value);
  }
}

// A clean environment, so the child sees the same settings whoever runs the tests.
EnvList child_environment(const EnvList& overrides) {
  EnvList env;
  for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) set_env(env, name, value);
  }
  set_env(env, "TERM", "xterm-256color");
  set_env(env, "LANG", "C.UTF-8");
  set_env(env, "LC_ALL", "C.UTF-8");
  for (const auto& [name, value] : overrides) set_env(env, name, value);
  return env;
}

std::string env_value(const EnvList& env, const std::string& name) {
  for (const auto& [n, v] : env) {
    if (n == name) return v;
  }
  return {};
}

// The program as exec will run it: a path as given, a bare name from the child's PATH.
std::string resolve_program(const std::string& program, const EnvList& env) {
  if (program.find('/') != std::string::npos) return std::filesystem::absolute(program);
  std::string path = env_value(env, "PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  throw std::runtime_error("PtyTerminal: program not found on PATH: " + program);
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// In the forked child: only async-signal-safe calls until exec.
[[noreturn]] void exec_child(const char* program, char** argv, char** envp, const char* cwd,
                             int error_pipe) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD}) {
    ::signal(sig, SIG_DFL);
  }
  int err = 0;
  if (cwd[0] != '\0' && chdir(cwd) != 0) {
    err = errno;
  } else {
    execve(program, argv, envp);
    err = errno;
  }
  ssize_t ignored = write(error_pipe, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

}  // namespace

// libvterm calls these while it parses the child's output.
struct VtCallbacks {
  static void output(const char* bytes, size_t len, void* user) {
    static_cast<PtyTerminal*>(user)->pending_out_.append(bytes, len);
  }
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* t = static_cast<PtyTerminal*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        t->cursor_visible_ = val->boolean;
        break;
      case VTERM_PROP_ALTSCREEN:
        t->alt_screen_ = val->boolean;
        break;
      case VTERM_PROP_MOUSE:
        t->mouse_mode_ = val->number;
        break;
      default:
        break;
    }
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<PtyTerminal*>(user)->bells_;
    return 1;
  }
};

namespace {
const VTermScreenCallbacks kScreenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = VtCallbacks::settermprop,
    .bell = VtCallbacks::bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};
}  // namespace

PtyTerminal::PtyTerminal(Options options)
    : vt_(std::make_unique<Vt>(options.rows, options.cols)),
      rows_(options.rows),
      cols_(options.cols) {
  vterm_set_utf8(vt_->vt, 1);
  vterm_output_set_callback(vt_->vt, VtCallbacks::output, this);
  vterm_screen_set_callbacks(vt_->screen, &kScreenCallbacks, this);
  vterm_screen_enable_altscreen(vt_->screen, 1);
  vterm_screen_reset(vt_->screen, 1);
  pending_out_.clear();  // nothing the reset may have produced is meant for the child
  spawn(options);
}

void PtyTerminal::spawn(const Options& options) {
  EnvList env = child_environment(options.env);
  std::string program = resolve_program(options.program, env);
  std::vector<std::string> argv_s{options.program};
  argv_s.insert(argv_s.end(), options.args.begin(), options.args.end());
  std::vector<std::string> envp_s;
  for (const auto& [name, value] : env) envp_s.push_back(name + "=" + value);
  std::vector<char*> argv = c_strings(argv_s);
  std::vector<char*> envp = c_strings(envp_s);
  std::string cwd = options.cwd.string();

  int error_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) != 0) throw std::runtime_error("PtyTerminal: pipe failed");
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ == 0) exec_child(program.c_str(), argv.data(), envp.data(), cwd.c_str(), error_pipe[1]);
  close(error_pipe[1]);
  if (pid_ < 0) {
    close(error_pipe[0]);
    throw std::runtime_error(std::string("PtyTerminal: forkpty failed: ") + std::strerror(errno));
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  int err = 0;
  ssize_t n;
  do {
    n = read(error_pipe[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(error_pipe[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    reap(true);
    close(master_);
    master_ = -1;
    throw std::runtime_error("PtyTerminal: cannot start " + program + " in '" + cwd +
                             "': " + std::strerror(err));
  }
}

PtyTerminal::~PtyTerminal() {
  if (pid_ > 0 && !exit_status_) {
    kill(-pid_, SIGTERM);
    kill(-pid_, SIGCONT);  // a stopped child only sees SIGTERM once it runs again
    if (!wait_exit(2s)) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      reap(true);
    }
  }
  if (master_ >= 0) close(master_);
}

// ---- bytes in ---------------------------------------------------------------

void PtyTerminal::feed(const char* bytes, size_t len) {
  last_activity_ = Clock::now();
  bytes_received_ += len;
  since_mark_.append(bytes, len);
  modes_.process(std::string_view(bytes, len));
  std::string split = vt_->splitter.process(std::string_view(bytes, len));
  vterm_input_write(vt_->vt, split.data(), split.size());
}

// Reads everything the child has written so far; true if there was anything.
bool PtyTerminal::pump_for(milliseconds wait) {
  if (eof_) {
    reap(false);
    return false;
  }
  pollfd p{master_, POLLIN, 0};
  if (!pending_out_.empty()) p.events |= POLLOUT;
  int r = poll(&p, 1, static_cast<int>(wait.count()));
  if (r < 0) return false;
  bool got = false;
  if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
    char buf[8192];
    for (;;) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        feed(buf, static_cast<size_t>(n));
        got = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno != EAGAIN) {
        eof_ = true;  // EIO: the child's side is closed
        std::string rest = vt_->splitter.flush();
        vterm_input_write(vt_->vt, rest.data(), rest.size());
      }
      break;
    }
  }
  flush_pending(0ms);
  return got;
}

void PtyTerminal::pump() { pump_for(0ms); }

// ---- bytes out --------------------------------------------------------------

// Writes the queued bytes, reading the child's output meanwhile so neither side
// can block the other. Throws if the child takes nothing for `timeout` (> 0).
void PtyTerminal::flush_pending(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!pending_out_.empty()) {
    if (eof_) {
      pending_out_.clear();  // nobody left to read it
      return;
    }
    ssize_t n = write(master_, pending_out_.data(), pending_out_.size());
    if (n > 0) {
      last_activity_ = Clock::now();
      pending_out_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      pending_out_.clear();
      return;
    }
    if (timeout == 0ms) return;
    if (Clock::now() >= deadline) {
      throw std::runtime_error("PtyTerminal: the child has not read its input for " +
                               std::to_string(timeout.count()) + " ms");
    }
    pump_for(std::min(remaining(deadline), kPollSlice));
  }
}

void PtyTerminal::send(std::string_view bytes) {
  pump();
  pending_out_.append(bytes);
  flush_pending(5s);
}

void PtyTerminal::type(std::string_view text) { send(text); }

void PtyTerminal::resize(int rows, int cols) {
  pump();
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_->vt, rows, cols);
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &ws);
  last_activity_ = Clock::now();
}

void PtyTerminal::signal(int sig) {
  if (pid_ > 0 && !exit_status_) kill(pid_, sig);
  last_activity_ = Clock::now();
}

struct termios PtyTerminal::master_termios() const {
  struct termios t {};
  tcgetattr(master_, &t);
  return t;
}

// ---- waiting ----------------------------------------------------------------

void PtyTerminal::reap(bool block) {
  if (pid_ <= 0 || exit_status_) return;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return;
  if (WIFEXITED(status)) {
    exit_status_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit_status_ = 128 + WTERMSIG(status);
  }
}

bool PtyTerminal::alive() {
  pump();
  reap(false);
  return !exit_status_;
}

bool PtyTerminal::wait_for(const std::function<bool()>& pred, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    pump();
    // The condition may hold on half a frame: let the frame finish, then look again.
    // Output that never stops (a tracer printing all along) has no settled frame to
    // wait for; then the condition as it holds after kSettleBound counts.
    if (pred()) {
      settle(kFrameQuiet, kSettleBound);
      if (pred()) return true;
    }
    if (Clock::now() >= deadline) return false;
    if (eof_) {
      reap(false);
      std::this_thread::sleep_for(std::min(remaining(deadline), 5ms));
    } else {
      pump_for(std::min(remaining(deadline), kPollSlice));
    }
  }
}

bool PtyTerminal::wait_for_text(std::string_view text, milliseconds timeout) {
  return wait_for([&] { return find_text(text).has_value(); }, timeout);
}

bool PtyTerminal::wait_for_no_text(std::string_view text, milliseconds timeout) {
  return wait_for([&] { return !find_text(text).has_value(); }, timeout);
}

bool PtyTerminal::settle(milliseconds quiet, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    pump();
    if (eof_) return true;
    auto since = std::chrono::duration_cast<milliseconds>(Clock::now() - last_activity_);
    if (since >= quiet && program_idle()) {
      // Idle, and everything it wrote before going idle has been read: settled.
      if (!pump_for(0ms)) return true;
      continue;
    }
    if (Clock::now() >= deadline) return false;
    // Quiet but busy (computing, or not yet scheduled): look again shortly.
    milliseconds wait = since >= quiet ? kIdlePoll : quiet - since;
    pump_for(std::min(wait, remaining(deadline)));
  }
}

namespace {

// The state letter of each thread of a process ('R' running, 'S' sleeping, ...), and its
// children, from /proc; false when the process is gone.
bool busy_process(pid_t pid, int depth) {
  const std::string base = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  std::filesystem::directory_iterator tasks(base, ec);
  if (ec) return false;
  for (const auto& task : tasks) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size()) {
      const char state = line[paren + 2];
      if (state == 'R' || state == 'D') return true;
    }
    if (depth >= 8) continue;
    std::ifstream children(task.path() / "children");
    pid_t child = 0;
    while (children >> child) {
      if (busy_process(child, depth + 1)) return true;
    }
  }
  return false;
}

}  // namespace

bool PtyTerminal::program_idle() const {
  if (pid_ <= 0 || exit_status_ || eof_ || master_ < 0) return true;
  // Bytes the program has not read yet wait in the slave side's input queue.
  char name[128];
  if (ptsname_r(master_, name, sizeof name) == 0) {
    const int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave >= 0) {
      int unread = 0;
      const int r = ioctl(slave, FIONREAD, &unread);
      close(slave);
      if (r == 0 && unread > 0) return false;
    }
  }
  return !busy_process(pid_, 0);
}

std::optional<int> PtyTerminal::wait_exit(milliseconds timeout) {
  if (!wait_for(
          [&] {
            reap(false);
            return exit_status_.has_value();
          },
          timeout))
    return {};
  // What the child wrote just before it ended may still be in the pty.
  while (!eof_ && pump_for(50ms)) {
  }
  return exit_status_;
}

}  // namespace orv::test
