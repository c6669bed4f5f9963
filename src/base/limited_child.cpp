#include "base/limited_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orv::base {
namespace {

void limit(int resource, rlim_t soft, rlim_t hard) {
  const struct rlimit r { soft, hard };
  setrlimit(resource, &r);
}

// The child's address space as it is after the fork, in bytes; 0 when unknown. Its memory
// limit is this and the budget: whatever the parent had mapped (a sanitizer's shadow memory
// included) is no part of what the work may use.
rlim_t address_space() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long pages = 0;
  const bool read = std::fscanf(f, "%lu", &pages) == 1;
  std::fclose(f);
  return read ? static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) : 0;
}

[[noreturn]] void child(const std::function<void(int)>& work, const ChildLimits& limits, int out) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGPIPE}) ::signal(sig, SIG_DFL);
  // What a failing decoder (or a sanitizer) might print must not land on the panel.
  if (const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  limit(RLIMIT_CORE, 0, 0);
  const auto cpu = static_cast<rlim_t>(limits.cpu.count());
  limit(RLIMIT_CPU, cpu, cpu + 1);
  if (const rlim_t now = address_space(); now > 0)
    limit(RLIMIT_AS, now + limits.memory, now + limits.memory);
  work(out);
  _exit(0);
}

}  // namespace

bool ChildAnswer::out_of_time() const {
  return WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL);
}

ChildAnswer run_limited(const std::function<void(int out)>& work, const ChildLimits& limits,
                        const std::function<bool()>& give_up) {
  ChildAnswer answer;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    answer.problem = std::strerror(errno);
    return answer;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    answer.problem = std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return answer;
  }
  if (pid == 0) {
    close(fds[0]);
    child(work, limits, fds[1]);
  }
  close(fds[1]);
  const int in = fds[0];
  answer.end = ChildAnswer::End::Read;
  const auto deadline = std::chrono::steady_clock::now() + limits.wall;
  for (;;) {
    if (give_up && give_up()) {
      answer.end = ChildAnswer::End::GaveUp;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      answer.end = ChildAnswer::End::Late;
      break;
    }
    pollfd p{in, POLLIN, 0};
    // Not longer than a tenth of a second, so an end signal is seen at once even when it
    // came just before the wait.
    const int ready = poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 100)));
    if (ready <= 0) continue;
    char buf[65536];
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.bytes.append(buf, static_cast<std::size_t>(n));
    if (answer.bytes.size() > limits.most_bytes) {
      answer.end = ChildAnswer::End::TooMuch;
      break;
    }
  }
  close(in);
  if (answer.end != ChildAnswer::End::Read) kill(pid, SIGKILL);
  while (waitpid(pid, &answer.status, 0) < 0 && errno == EINTR) {
  }
  return answer;
}

}  // namespace orv::base
