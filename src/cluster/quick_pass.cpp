#include "cluster/quick_pass.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>

#include "trace/process.h"

extern char** environ;

namespace orv::cluster {
namespace {

using Clock = std::chrono::steady_clock;

// Starts argv quietly in a process group of its own; 0 when it could not be started.
pid_t start_quietly(const std::vector<std::string>& argv) {
  if (argv.empty()) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  for (const int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> args = trace::process::c_argv(argv);
  pid_t pid = 0;
  const int err = posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return err == 0 ? pid : 0;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

}  // namespace

std::optional<std::vector<double>> time_strips(const std::vector<std::vector<std::string>>& argvs,
                                               std::chrono::milliseconds limit) {
  std::vector<pid_t> pids(argvs.size(), 0);
  std::vector<double> cpu(argvs.size(), 0);
  bool ok = true;
  for (std::size_t i = 0; i < argvs.size() && ok; ++i) {
    pids[i] = start_quietly(argvs[i]);
    ok = pids[i] != 0;
  }
  const auto deadline = Clock::now() + limit;
  std::size_t left = 0;
  for (const pid_t p : pids) left += p != 0;
  while (left > 0) {
    bool any = false;
    for (std::size_t i = 0; i < pids.size(); ++i) {
      if (pids[i] == 0) continue;
      int status = 0;
      rusage used{};
      const pid_t done = wait4(pids[i], &status, WNOHANG, &used);
      if (done == 0) continue;
      if (done < 0 && errno == EINTR) continue;
      any = true;
      pids[i] = 0;
      --left;
      if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
      cpu[i] = seconds(used.ru_utime) + seconds(used.ru_stime);
    }
    if (left == 0) break;
    if (!ok || Clock::now() >= deadline) {
      // Given up: every strip still running goes, and is waited for.
      for (pid_t& p : pids) {
        if (p == 0) continue;
        kill(-p, SIGKILL);
        int status = 0;
        trace::process::wait_for(p, status);
        p = 0;
      }
      return std::nullopt;
    }
    if (!any) {
      timespec pause{0, 5'000'000};
      nanosleep(&pause, nullptr);
    }
  }
  if (!ok) return std::nullopt;
  return cpu;
}

}  // namespace orv::cluster
