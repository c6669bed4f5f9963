// Running the quick pass of "auto" (balance.h) on this machine: every strip's tracer at once,
// each strip's cost the CPU time its tracer used.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orv::cluster {

// The longest a quick pass may take before it is given up (and the scene cut evenly).
inline constexpr std::chrono::milliseconds kQuickPassLimit{20000};

// Runs every argument vector at once, each with standard input, output and error on
// /dev/null and in a process group of its own, and answers the CPU seconds (user and system)
// each used. Nothing when one cannot be started or does not exit 0, or when they have not all
// ended within `limit`: then every one still running is killed.
std::optional<std::vector<double>> time_strips(const std::vector<std::vector<std::string>>& argvs,
                                               std::chrono::milliseconds limit = kQuickPassLimit);

}  // namespace orv::cluster
