#include "trace/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

extern char** environ;

namespace orv::trace {
namespace {

using Clock = std::chrono::steady_clock;

// argv as the array of C strings posix_spawnp takes; it points into argv.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const std::string& arg : argv) out.push_back(const_cast<char*>(arg.c_str()));
  out.push_back(nullptr);
  return out;
}

std::string start_error(const std::string& program, int err) {
  return "Cannot start " + program + ": " + std::strerror(err);
}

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

// Blocks until pid ends; false when there is nothing to wait for.
bool wait_for(pid_t pid, int& status) {
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void record_status(RunResult& result, int status) {
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads fd to its end into out; false when the deadline comes first.
bool read_until(int fd, Clock::time_point deadline, std::string& out) {
  char buffer[4096];
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    int ready = poll(&pfd, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

// Reaps pid if it ends before the deadline.
bool reap_until(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return true;  // nothing left to wait for
    if (Clock::now() >= deadline) return false;
    timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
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

RunResult run_command(const std::vector<std::string>& argv) {
  RunResult result;
  if (argv.empty()) {
    result.error = "Cannot start: no program given";
    return result;
  }
  std::fflush(nullptr);  // what the caller printed comes before the child's output
  SpawnAttributes attributes(false);
  std::vector<char*> args = c_argv(argv);
  InterruptsIgnored ignored;
  pid_t pid = 0;
  int err = posix_spawnp(&pid, argv[0].c_str(), nullptr, attributes.get(), args.data(), environ);
  if (err != 0) {
    result.error = start_error(argv[0], err);
    return result;
  }
  result.started = true;
  int status = 0;
  if (wait_for(pid, status)) {
    record_status(result, status);
  } else {
    result.error = "Lost track of " + argv[0] + ": " + std::strerror(errno);
  }
  return result;
}

std::optional<std::string> capture_output(const std::vector<std::string>& argv,
                                          std::chrono::milliseconds timeout) {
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
  bool finished = read_until(fds[0], deadline, out) && reap_until(pid, deadline);
  close(fds[0]);
  if (finished) return out;
  kill(-pid, SIGKILL);
  int status = 0;
  wait_for(pid, status);
  return std::nullopt;
}

RunResult SystemRunner::run(const std::vector<std::string>& argv) { return run_command(argv); }

std::string SystemRunner::version_answer() {
  return capture_output({"povray", "--version"}, kVersionTimeout).value_or(std::string());
}

void CommandRunner::announce(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputs("\r\n", stdout);
  std::fflush(stdout);
}

}  // namespace orv::trace
