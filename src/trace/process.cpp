/*
 * Starts a child process with posix_spawnp, its streams, signals and process group described
 * beforehand by file actions and attributes. Both objects are destroyed whether or not the spawn
 * succeeds, and the error number, 0 on success, goes back to the caller.
 */
#include "trace/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

extern char** environ;

namespace orv::trace::process {

int spawn_in_group(const std::vector<std::string>& argv, int out_fd, int err_fd, pid_t* pid,
                   char* const* envp) {
  if (argv.empty()) return EINVAL;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  // A signal the parent ignores would stay ignored across exec if it were not reset.
  for (const int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGTSTP})
    sigaddset(&defaults, sig);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setpgroup(&attr, 0);
  // The attributes set above take effect only through these flags.
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> args = c_argv(argv);
  const int err = posix_spawnp(pid, argv[0].c_str(), &actions, &attr, args.data(),
                               envp ? const_cast<char**>(envp) : environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return err;
}

}  // namespace orv::trace::process
