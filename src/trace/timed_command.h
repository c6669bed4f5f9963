// A command run under a time limit with its output captured: how the tracer is asked its
// version.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv::trace {

// Runs argv with standard input from /dev/null and returns what it wrote on
// standard output and standard error together. A program still running after
// the timeout is killed (with everything it started); then, and when it
// cannot be started, the answer is nullopt. So it is when a signal interrupts the
// wait and give_up then says the caller is to end.
std::optional<std::string> capture_output(const std::vector<std::string>& argv,
                                          std::chrono::milliseconds timeout,
                                          const std::function<bool()>& give_up = {});

}  // namespace orv::trace
