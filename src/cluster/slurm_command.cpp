/*
 * Runs one Slurm command as a child process and waits for it, collecting both output streams under
 * a time limit. run_slurm_command spawns it in its own process group, drains the pipes until both
 * close, then reaps the child; a command that overruns is killed with its group. The caller is
 * blocked meanwhile. The result is a CommandAnswer, whose reason() picks the one line worth
 * showing to the user.
 */
#include "cluster/slurm_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace orv::cluster {
namespace {

using Clock = std::chrono::steady_clock;

// The most of either stream that is kept: Slurm's answers are short.
constexpr std::size_t kAnswerCap = 1 << 20;

struct Pipe {
  // -1 marks an end that is not open. The destructor closes what is left, so the early returns
  // below need no clean-up.
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
};

// A configured path replaces any inherited SLURM_CONF, so the command sees a single value; with an
// empty setting the inherited one stays.
std::vector<std::string> environment_with(const std::string& slurm_conf) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!slurm_conf.empty() && std::strncmp(*e, "SLURM_CONF=", 11) == 0) continue;
    env.emplace_back(*e);
  }
  if (!slurm_conf.empty()) env.push_back("SLURM_CONF=" + slurm_conf);
  return env;
}

// The pointers refer into `texts`, which must stay alive and unchanged until the spawn. The
// closing null is what exec expects at the end of a list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (std::string& t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

std::string CommandAnswer::reason() const {
  // Without munge Slurm's first line is advice about munged's threads; the line that says
  // munge failed is the one that tells the user what is wrong.
  for (const std::string* text : {&err, &out}) {
    const std::size_t at = text->find("Munge ");
    if (at == std::string::npos) continue;
    const std::size_t start = text->rfind('\n', at);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    // If the line has no newline after it, find returns npos; the count is then still larger than
    // the rest, and substr stops at the end of the text.
    return text->substr(from, text->find('\n', at) - from);
  }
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

CommandAnswer run_slurm_command(const std::vector<std::string>& argv, const std::string& slurm_conf,
                                std::chrono::milliseconds limit) {
  CommandAnswer answer;
  const std::string name = argv.empty() ? std::string("(nothing)") : argv[0];
  Pipe out, err;
  if (argv.empty() || pipe2(out.fd, O_CLOEXEC) != 0 || pipe2(err.fd, O_CLOEXEC) != 0) {
    answer.problem = name + " could not be started: " + std::strerror(errno);
    return answer;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A process group of its own, so a command that hangs is killed with what it started; the
  // panel's ignored signals are put back to their defaults for it.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  // Without these flags the settings above are ignored. Group 0 gives the child a group numbered
  // like its own pid, which is why kill(-pid) below reaches its children too.
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<std::string> args = argv, env = environment_with(slurm_conf);
  std::vector<char*> arg_p = pointers(args), env_p = pointers(env);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, arg_p.data(), env_p.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must give up its copies of the write ends, or the reads below would see no end of
  // stream and each call would last until the deadline.
  close(out.fd[1]);
  close(err.fd[1]);
  out.fd[1] = err.fd[1] = -1;
  if (rc != 0) {
    answer.problem = name + " could not be started: " + std::strerror(rc);
    return answer;
  }

  const auto deadline = Clock::now() + limit;
  pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
  std::string* into[2] = {&answer.out, &answer.err};
  int open_streams = 2;
  while (open_streams > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      answer.timed_out = true;
      break;
    }
    const int n = poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        // Beyond the cap the data is still read but dropped; otherwise the pipe would fill and the
        // command would block on writing.
        if (into[i]->size() < kAnswerCap) into[i]->append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  if (answer.timed_out) kill(-pid, SIGKILL);
  int status = 0;
  // After the streams closed the command ends at once; one that keeps them open past its
  // time was killed above.
  for (;;) {
    // After a kill the wait may block. Otherwise it checks every 2 ms, since a command can close
    // its streams and still run on; at the deadline it is killed, and the next turn reaps it.
    const pid_t got = waitpid(pid, &status, answer.timed_out ? 0 : WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) break;
    if (got == 0) {
      if (Clock::now() >= deadline) {
        kill(-pid, SIGKILL);
        answer.timed_out = true;
      } else {
        usleep(2000);
      }
    }
  }
  if (answer.timed_out) {
    answer.problem =
        name + " gave no answer within " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
    return answer;
  }
  answer.ran = true;
  if (WIFEXITED(status)) {
    answer.exit_status = WEXITSTATUS(status);
    // posix_spawn may report a failed exec as a child exiting with 127, so 127 without any output
    // is taken as not having run.
    if (answer.exit_status == 127 && answer.out.empty() && answer.err.empty())
      answer.problem = name + " could not be run";
  } else if (WIFSIGNALED(status)) {
    // Follows the shell's convention: signal 9 becomes 137.
    answer.exit_status = 128 + WTERMSIG(status);
    answer.problem = name + " was killed by signal " + std::to_string(WTERMSIG(status));
  }
  return answer;
}

}  // namespace orv::cluster
