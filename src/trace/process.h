// What starting and waiting for a child takes, shared by the timed command, the pty relay,
// the quick pass and the video: argv for exec, a child started in a group of its own, a
// descriptor closed with its owner, the wait for a child's end and the descriptor that wakes
// when it comes.
#pragma once

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace orv::trace::process {

// argv as the array of C strings posix_spawnp takes; it points into argv.
inline std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const std::string& arg : argv) out.push_back(const_cast<char*>(arg.c_str()));
  out.push_back(nullptr);
  return out;
}

// Starts argv (found on PATH) in a process group of its own, so a key meant for the panel
// never reaches it and a stop ends all it started: standard input on /dev/null, output and
// errors into the descriptors given, an empty signal mask, and the signals the panel ignores
// or catches back at their defaults. The child's pid, or the error of posix_spawnp.
int spawn_in_group(const std::vector<std::string>& argv, int out_fd, int err_fd, pid_t* pid,
                   char* const* envp = nullptr);

// Blocks until pid ends; false when there is nothing to wait for.
inline bool wait_for(pid_t pid, int& status) {
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// A descriptor that becomes readable when the process ends; -1 where the kernel has none.
inline int open_pidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// A descriptor closed when its owner goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

}  // namespace orv::trace::process
