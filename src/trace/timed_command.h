// A program run under a time limit with its output captured, the one way the panel asks a
// command a question: the tracer its version, a batch engine's scheduler its every command.
// Never a shell: argv[0] looked up on PATH, standard input from /dev/null, a process group
// of its own so a command that hangs is killed with everything it started.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv::trace {

struct CommandAnswer {
  bool ran = false;        // it started and ended within its time
  bool timed_out = false;  // killed at its time limit
  bool gave_up = false;    // stopped because the caller was asked to end
  int exit_status = -1;
  std::string out, err;  // apart, or both in `out` when the streams were merged
  std::string problem;   // why it did not run or end, for the user

  bool ok() const { return ran && exit_status == 0; }
  // The first line of what went wrong: the command's own first non-empty line (its error
  // stream first), else the problem, else its exit status.
  std::string reason() const;
};

struct CommandOptions {
  // Standard error into the same stream as standard output, in the order written.
  bool merge_streams = false;
  // "NAME=value" entries put into the command's environment in place of the panel's own
  // values of those names; everything else of the panel's environment goes with it.
  std::vector<std::string> environment;
  // Asked between waits; true ends the wait and kills the command (a signal that asks the
  // program to end).
  std::function<bool()> give_up;
};

// Runs argv, killing it with all it started at `limit`. What each stream held is kept up
// to 1 MiB.
CommandAnswer run_timed(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                        const CommandOptions& options = {});

// Standard output and standard error together, when the program ended within the timeout
// (whatever its exit status); nullopt when it could not be started, was killed at the
// timeout, or give_up said the caller is to end.
std::optional<std::string> capture_output(const std::vector<std::string>& argv,
                                          std::chrono::milliseconds timeout,
                                          const std::function<bool()>& give_up = {});

}  // namespace orv::trace
