// Permission tests run as root (as CI does) through an unprivileged user: the test starts this
// very test program again as `setpriv --reuid=65534 --regid=65534 --clear-groups`, in a folder
// that user owns, with only the current test selected, and passes when that run passes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

// True when the caller should run the test itself (not root). As root it runs the test
// again unprivileged, reports that run's outcome and returns false; the caller then returns.
inline bool run_here_or_unprivileged() {
  if (::geteuid() != 0) return true;
  if (::access("/usr/bin/setpriv", X_OK) != 0) {
    ADD_FAILURE() << "running as root, and /usr/bin/setpriv (util-linux) is missing to run "
                     "this permission test as an unprivileged user";
    return false;
  }
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  char exe[PATH_MAX];
  const ssize_t len = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (len <= 0) {
    ADD_FAILURE() << "cannot find this test program: " << std::strerror(errno);
    return false;
  }
  exe[len] = '\0';

  // A folder of the unprivileged user's own, its working directory and TMPDIR.
  std::string home = (std::filesystem::temp_directory_path() / "orvalis-nobody-XXXXXX").string();
  if (::mkdtemp(home.data()) == nullptr || ::chown(home.c_str(), 65534, 65534) != 0) {
    ADD_FAILURE() << "cannot make a folder for the unprivileged run: " << std::strerror(errno);
    return false;
  }
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return false;
  }
  std::vector<std::string> args = {"/usr/bin/setpriv",
                                   "--reuid=65534",
                                   "--regid=65534",
                                   "--clear-groups",
                                   exe,
                                   "--gtest_filter=" + filter,
                                   "--gtest_also_run_disabled_tests"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    if (::chdir(home.c_str()) != 0) ::_exit(126);
    ::setenv("TMPDIR", home.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string output;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n > 0) {
      output.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run as uid 65534 failed:\n"
                                                             << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos)
      << "the run as uid 65534 did not pass this test:\n"
      << output;
  EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
  return false;
}

}  // namespace orv::test
