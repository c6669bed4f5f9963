// Running the quick pass of "auto" (balance.h) on this machine: every strip's tracer at once,
// each strip's cost the CPU time its tracer used.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::cluster {

// The longest a quick pass may take before it is given up (and the scene cut evenly).
inline constexpr std::chrono::milliseconds kQuickPassLimit{20000};

// Runs every argument vector at once, each with standard input on /dev/null, its output
// read here, in a process group of its own, and answers the CPU seconds each used. A strip
// whose output shows `render_over` (a line the tracer prints once its render is over, before
// it takes its time to end) is measured then and ended: its CPU so far, in the kernel's clock
// ticks; one that ends first, by its own user and system time. Nothing when one cannot be started
// or ends otherwise than with exit status 0, or when they have not all ended within `limit`: then
// every one still running is killed.
std::optional<std::vector<double>> time_strips(const std::vector<std::vector<std::string>>& argvs,
                                               std::string_view render_over = {},
                                               std::chrono::milliseconds limit = kQuickPassLimit);

}  // namespace orv::cluster
