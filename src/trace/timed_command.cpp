// Running a command under a time limit, its output captured: how the tracer is asked its
// version. A tracer that hangs is killed with everything it started.
#include "trace/timed_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "trace/process.h"

extern char** environ;

namespace orv::trace {
namespace {

using Clock = std::chrono::steady_clock;
using namespace process;  // the child's argv, its descriptors and the wait for its end

// Every child starts with an empty signal mask and with the signals a caller
// commonly ignores back at their defaults; SIGINT and SIGQUIT above all,
// since run_command ignores them in the caller while the child runs.
class SpawnAttributes {
 public:
  explicit SpawnAttributes(bool own_process_group) {
    posix_spawnattr_init(&attr_);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) sigaddset(&defaults, sig);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setsigmask(&attr_, &mask);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_process_group) {
      flags |= POSIX_SPAWN_SETPGROUP;
      posix_spawnattr_setpgroup(&attr_, 0);
    }
    posix_spawnattr_setflags(&attr_, flags);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// True when the caller has been asked to end meanwhile: a wait interrupted by a signal
// gives up then.
bool giving_up(const std::function<bool()>& give_up) { return give_up && give_up(); }

// How long one wait may last: to the deadline, and while someone may ask to give up, no more
// than a tenth of a second, so a request that came just before the wait is not missed.
int wait_ms(Clock::time_point deadline, const std::function<bool()>& give_up) {
  const int left = remaining_ms(deadline);
  return give_up ? std::min(left, 100) : left;
}

// Reads fd to its end into out; false when the deadline comes first. Each wait is for the
// next output or the end of the pipe (every writer gone), in slices of wait_ms, so a request
// to give up is seen between them.
bool read_until(int fd, Clock::time_point deadline, std::string& out,
                const std::function<bool()>& give_up) {
  char buffer[4096];
  for (;;) {
    if (giving_up(give_up)) return false;
    pollfd pfd{fd, POLLIN, 0};
    int ready = poll(&pfd, 1, wait_ms(deadline, give_up));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && Clock::now() < deadline) continue;
    if (ready <= 0) return false;
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

// Reaps pid if it ends before the deadline: the process descriptor wakes the wait the
// moment it ends (its output is closed, but it may still be exiting). Without one, its end
// is looked for every millisecond.
bool reap_until(pid_t pid, Clock::time_point deadline, const std::function<bool()>& give_up) {
  Fd pidfd(open_pidfd(pid));
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return true;  // nothing left to wait for
    if (Clock::now() >= deadline || giving_up(give_up)) return false;
    if (pidfd.get() >= 0) {
      pollfd pfd{pidfd.get(), POLLIN, 0};
      poll(&pfd, 1, wait_ms(deadline, give_up));
    } else {
      timespec pause{0, 1'000'000};
      nanosleep(&pause, nullptr);
    }
  }
}

// Starts argv with stdin from /dev/null and stdout and stderr into out_fd,
// in a process group of its own so that a timeout can end all of it.
int spawn_captured(pid_t& pid, const std::vector<std::string>& argv, int out_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDERR_FILENO);
  SpawnAttributes attributes(true);
  std::vector<char*> args = c_argv(argv);
  int err = posix_spawnp(&pid, argv[0].c_str(), &actions, attributes.get(), args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return err;
}

}  // namespace

std::optional<std::string> capture_output(const std::vector<std::string>& argv,
                                          std::chrono::milliseconds timeout,
                                          const std::function<bool()>& give_up) {
  if (argv.empty()) return std::nullopt;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  pid_t pid = 0;
  int err = spawn_captured(pid, argv, fds[1]);
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  const Clock::time_point deadline = Clock::now() + timeout;
  std::string out;
  bool finished = read_until(fds[0], deadline, out, give_up) && reap_until(pid, deadline, give_up);
  close(fds[0]);
  if (finished) return out;
  kill(-pid, SIGKILL);
  int status = 0;
  wait_for(pid, status);
  return std::nullopt;
}

}  // namespace orv::trace
