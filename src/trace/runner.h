// Running the ray tracer: a program and its arguments, never a shell, so no
// file name or typed value can start another command.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::trace {

struct RunResult {
  bool started = false;
  int exit_status = -1;  // the status the program exited with, -1 if none
  int signal = 0;        // the signal that ended it, 0 if it exited
  std::string error;     // why it could not be started
};

// Runs argv[0] (looked up on PATH) on the caller's terminal and waits for it.
// Meanwhile the caller ignores SIGINT and SIGQUIT, as a shell does, while the
// program gets them at their defaults: Ctrl-C stops the program, not the
// caller. The caller's dispositions are put back afterwards.
RunResult run_command(const std::vector<std::string>& argv);

// Runs argv with standard input from /dev/null and returns what it wrote on
// standard output and standard error together. A program still running after
// the timeout is killed (with everything it started); then, and when it
// cannot be started, the answer is nullopt.
std::optional<std::string> capture_output(const std::vector<std::string>& argv,
                                          std::chrono::milliseconds timeout);

// How the launcher reaches the tracer; tests put a recording runner in its
// place.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual RunResult run(const std::vector<std::string>& argv) = 0;
  // What `povray --version` prints; empty when it gives no answer.
  virtual std::string version_answer() = 0;
  // Shows a line on the terminal the command runs on, before the command's own output.
  virtual void announce(std::string_view line);
};

// The real thing: run_command and capture_output on `povray`.
class SystemRunner : public CommandRunner {
 public:
  // Long enough for the real tracer, short enough that a stand-in that
  // hangs does not hang the panel.
  static constexpr std::chrono::milliseconds kVersionTimeout{5000};

  RunResult run(const std::vector<std::string>& argv) override;
  std::string version_answer() override;
};

}  // namespace orv::trace
