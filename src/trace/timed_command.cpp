#include "trace/timed_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "trace/process.h"

extern char** environ;

namespace orv::trace {
namespace {

using Clock = std::chrono::steady_clock;
using namespace process;  // the child's argv, its descriptors and the wait for its end

// The most of either stream that is kept.
constexpr std::size_t kAnswerCap = 1 << 20;

// The panel's environment with the given entries in place of its own of those names.
std::vector<std::string> environment_with(const std::vector<std::string>& entries) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const bool replaced = std::any_of(entries.begin(), entries.end(), [&](const std::string& n) {
      const std::size_t eq = n.find('=');
      return std::strncmp(*e, n.c_str(), eq + 1) == 0;
    });
    if (!replaced) env.emplace_back(*e);
  }
  env.insert(env.end(), entries.begin(), entries.end());
  return env;
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool giving_up(const std::function<bool()>& give_up) { return give_up && give_up(); }

// How long one wait may last: to the deadline, and while someone may ask to give up, no more
// than a tenth of a second, so a request that came just before the wait is not missed.
int wait_ms(Clock::time_point deadline, const std::function<bool()>& give_up) {
  const int left = remaining_ms(deadline);
  return give_up ? std::min(left, 100) : left;
}

enum class Wait { Done, TimedOut, GaveUp };

// Reads the streams to their ends (every writer gone); stops at the deadline or when asked
// to give up, whichever comes first.
Wait read_streams(int fds[2], std::string* into[2], Clock::time_point deadline,
                  const std::function<bool()>& give_up) {
  pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
  int open_streams = fds[1] >= 0 ? 2 : 1;
  if (fds[1] < 0) p[1].fd = -1;
  char buffer[4096];
  while (open_streams > 0) {
    if (giving_up(give_up)) return Wait::GaveUp;
    if (Clock::now() >= deadline) return Wait::TimedOut;
    const int ready = poll(p, 2, wait_ms(deadline, give_up));
    if (ready < 0 && errno != EINTR) return Wait::Done;
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || p[i].revents == 0) continue;
      const ssize_t got = read(p[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        if (into[i]->size() < kAnswerCap) into[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        p[i].fd = -1;
        --open_streams;
      }
    }
  }
  return Wait::Done;
}

// Reaps pid if it ends before the deadline: the process descriptor wakes the wait the moment
// it ends (its output is closed, but it may still be exiting). Without one, its end is
// looked for every millisecond.
Wait reap_until(pid_t pid, int& status, Clock::time_point deadline,
                const std::function<bool()>& give_up) {
  Fd pidfd(open_pidfd(pid));
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return Wait::Done;
    if (done < 0 && errno != EINTR) return Wait::Done;  // nothing left to wait for
    if (giving_up(give_up)) return Wait::GaveUp;
    if (Clock::now() >= deadline) return Wait::TimedOut;
    if (pidfd.get() >= 0) {
      pollfd pfd{pidfd.get(), POLLIN, 0};
      poll(&pfd, 1, wait_ms(deadline, give_up));
    } else {
      timespec pause{0, 1'000'000};
      nanosleep(&pause, nullptr);
    }
  }
}

struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() { close_both(); }
  void close_both() {
    for (int& f : fd)
      if (f >= 0) close(std::exchange(f, -1));
  }
  void close_write() {
    if (fd[1] >= 0) close(std::exchange(fd[1], -1));
  }
};

}  // namespace

std::string CommandAnswer::reason() const {
  for (const std::string* text : {&err, &out}) {
    std::size_t start = 0;
    while (start < text->size()) {
      std::size_t end = text->find('\n', start);
      if (end == std::string::npos) end = text->size();
      std::string line = text->substr(start, end - start);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty()) return line;
      start = end + 1;
    }
  }
  if (!problem.empty()) return problem;
  return "exit status " + std::to_string(exit_status);
}

CommandAnswer run_timed(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                        const CommandOptions& options) {
  CommandAnswer answer;
  const std::string name = argv.empty() ? std::string("(nothing)") : argv[0];
  Pipe out, err;
  if (argv.empty() || pipe2(out.fd, O_CLOEXEC) != 0 ||
      (!options.merge_streams && pipe2(err.fd, O_CLOEXEC) != 0)) {
    answer.problem = name + " could not be started: " + std::strerror(errno);
    return answer;
  }
  std::vector<std::string> env = environment_with(options.environment);
  std::vector<char*> env_p = c_argv(env);
  pid_t pid = -1;
  const int rc = spawn_in_group(argv, out.fd[1], options.merge_streams ? out.fd[1] : err.fd[1],
                                &pid, options.environment.empty() ? nullptr : env_p.data());
  out.close_write();
  err.close_write();
  if (rc != 0) {
    answer.problem = name + " could not be started: " + std::strerror(rc);
    return answer;
  }
  const auto deadline = Clock::now() + limit;
  int fds[2] = {out.fd[0], err.fd[0]};
  std::string* into[2] = {&answer.out, &answer.err};
  int status = 0;
  Wait wait = read_streams(fds, into, deadline, options.give_up);
  if (wait == Wait::Done) wait = reap_until(pid, status, deadline, options.give_up);
  if (wait != Wait::Done) {
    kill(-pid, SIGKILL);
    wait_for(pid, status);
    answer.timed_out = wait == Wait::TimedOut;
    answer.gave_up = wait == Wait::GaveUp;
    answer.problem =
        answer.gave_up
            ? name + " was stopped: the program is ending"
            : name + " gave no answer within " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                  " s";
    return answer;
  }
  answer.ran = true;
  if (WIFEXITED(status)) {
    answer.exit_status = WEXITSTATUS(status);
    if (answer.exit_status == 127 && answer.out.empty() && answer.err.empty())
      answer.problem = name + " could not be run";
  } else if (WIFSIGNALED(status)) {
    answer.exit_status = 128 + WTERMSIG(status);
    answer.problem = name + " was killed by signal " + std::to_string(WTERMSIG(status));
  }
  return answer;
}

std::optional<std::string> capture_output(const std::vector<std::string>& argv,
                                          std::chrono::milliseconds timeout,
                                          const std::function<bool()>& give_up) {
  CommandAnswer answer =
      run_timed(argv, timeout, {.merge_streams = true, .environment = {}, .give_up = give_up});
  if (!answer.ran) return std::nullopt;
  return std::move(answer.out);
}

}  // namespace orv::trace
