// How the panel reaches the tracer: the relay on a terminal of its own for a trace
// (pty_relay.h), a command under a time limit for the version question (timed_command.h).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "trace/pty_relay.h"
#include "trace/timed_command.h"

namespace orv::trace {

// How the launcher reaches the tracer; tests put a recording runner in its
// place.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual RunResult run(const std::vector<std::string>& argv) = 0;
  // The tracer's answer to the version question (version_question() in trace/profile.h);
  // empty when it gives no answer.
  virtual std::string version_answer() = 0;
  // Shows a line on the terminal the command runs on, before the command's own output.
  virtual void announce(std::string_view line);
};

// The real thing: run_command, and capture_output for the version question.
class SystemRunner : public CommandRunner {
 public:
  // Long enough for the real tracer, short enough that a stand-in that
  // hangs does not hang the panel.
  static constexpr std::chrono::milliseconds kVersionTimeout{5000};

  RunResult run(const std::vector<std::string>& argv) override;
  std::string version_answer() override;

  // The end signal the program was sent, asked while a trace runs (see RelayOptions).
  std::function<int()> end_signal;
};

}  // namespace orv::trace
