#include "cluster/quick_pass.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "trace/process.h"

extern char** environ;

namespace orv::cluster {
namespace {

using Clock = std::chrono::steady_clock;
using trace::process::Fd;

// Starts argv with standard input on /dev/null and its output into `out_fd`, in a process
// group of its own; 0 when it could not be started.
pid_t start_strip(const std::vector<std::string>& argv, int out_fd) {
  pid_t pid = 0;
  return trace::process::spawn_in_group(argv, out_fd, out_fd, &pid) == 0 ? pid : 0;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// The CPU time of a running process so far, in seconds: its user and system time from
// /proc/PID/stat, which counts its threads that have ended too (a tracer's render threads end
// before it prints its statistics), in clock ticks; -1 when it cannot be read.
double cpu_so_far(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return -1;
  char text[1024] = {};
  const std::size_t got = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  // After the name in parentheses (which may hold blanks): state, then 10 fields, then
  // utime and stime.
  const char* at = std::strrchr(text, ')');
  if (!at || got == 0) return -1;
  unsigned long user = 0, system = 0;
  if (std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) !=
      2)
    return -1;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Strip {
  pid_t pid = 0;
  Fd out;
  std::string seen;  // what it printed, as far as the mark is looked for
  bool measured = false;
  double cpu = 0;
};

// Ends a strip's process group and reaps it.
void end_strip(Strip& s) {
  if (s.pid == 0) return;
  kill(-s.pid, SIGKILL);
  int status = 0;
  trace::process::wait_for(s.pid, status);
  s.pid = 0;
}

}  // namespace

std::optional<std::vector<double>> time_strips(const std::vector<std::vector<std::string>>& argvs,
                                               std::string_view render_over,
                                               std::chrono::milliseconds limit) {
  std::vector<Strip> strips(argvs.size());
  bool ok = true;
  for (std::size_t i = 0; i < argvs.size() && ok; ++i) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      ok = false;
      break;
    }
    strips[i].out.reset(fds[0]);
    strips[i].pid = start_strip(argvs[i], fds[1]);
    close(fds[1]);
    ok = strips[i].pid != 0;
  }
  const auto deadline = Clock::now() + limit;
  auto running = [&] {
    for (const Strip& s : strips)
      if (s.pid != 0) return true;
    return false;
  };
  while (ok && running()) {
    if (Clock::now() >= deadline) {
      ok = false;
      break;
    }
    // Each strip's output, until it shows the render is over or ends.
    std::vector<pollfd> fds;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < strips.size(); ++i)
      if (strips[i].pid != 0 && strips[i].out.get() >= 0) {
        fds.push_back({strips[i].out.get(), POLLIN, 0});
        which.push_back(i);
      }
    if (!fds.empty()) poll(fds.data(), fds.size(), 5);
    for (std::size_t k = 0; k < fds.size(); ++k) {
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Strip& s = strips[which[k]];
      char buffer[4096];
      const ssize_t got = read(s.out.get(), buffer, sizeof buffer);
      if (got <= 0) {
        if (got == 0 || errno != EINTR) s.out.reset();
        continue;
      }
      if (render_over.empty()) continue;
      s.seen.append(buffer, static_cast<std::size_t>(got));
      const std::size_t at = s.seen.find(render_over);
      if (at != std::string::npos && s.seen.find('\n', at) != std::string::npos) {
        s.cpu = cpu_so_far(s.pid);
        if (s.cpu >= 0) {
          s.measured = true;
          end_strip(s);
        }
      } else if (s.seen.size() > render_over.size()) {
        s.seen.erase(0, s.seen.size() - render_over.size());
      }
    }
    // The ones that ended by themselves.
    for (Strip& s : strips) {
      if (s.pid == 0) continue;
      int status = 0;
      rusage used{};
      const pid_t done = wait4(s.pid, &status, WNOHANG, &used);
      if (done == 0 || (done < 0 && errno == EINTR)) continue;
      s.pid = 0;
      if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ok = false;
        break;
      }
      s.measured = true;
      s.cpu = seconds(used.ru_utime) + seconds(used.ru_stime);
    }
    if (fds.empty()) {
      timespec pause{0, 5'000'000};
      nanosleep(&pause, nullptr);
    }
  }
  // Given up, or done: nothing of a strip goes on.
  for (Strip& s : strips) end_strip(s);
  if (!ok) return std::nullopt;
  std::vector<double> cpu;
  for (const Strip& s : strips) {
    if (!s.measured) return std::nullopt;
    cpu.push_back(s.cpu);
  }
  return cpu;
}

}  // namespace orv::cluster
