// The tracer's dialect: the panel composes its commands for an older
// tracer, while the `povray` installed today is POV-Ray 3, which refuses some
// of those options. When the installed tracer says it is POV-Ray 3, the
// composed command is adapted before it runs; any other program standing in
// for the tracer gets the command exactly as composed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trace/command.h"
#include "trace/runner.h"

namespace orv::trace {

enum class Dialect { PovRay3, Other };

// POV-Ray 3 when the answer to `povray --version` has a line beginning with
// "POV-Ray 3" (the real tracer may print a warning line first).
Dialect classify_version_answer(std::string_view output);

// The arguments to run for the composed command in the given dialect.
// inc_dir and pov_dir are the library directories, added as "+l" options
// for POV-Ray 3 when not empty.
std::vector<std::string> adapt(const Command& command, Dialect dialect, std::string_view inc_dir,
                               std::string_view pov_dir);

// A name POV-Ray 3 cannot take, even quoted, and why.
struct Refusal {
  std::string name;
  std::string reason;
};

// The first input, output or library name of the command (the library directories
// included) that the dialect cannot pass to the tracer; nullopt when every one can go.
std::optional<Refusal> refused_name(const Command& command, Dialect dialect,
                                    std::string_view inc_dir, std::string_view pov_dir);

// Asks the tracer for its version once per run and remembers the dialect, even when the
// answer is empty.
class TracerProbe {
 public:
  explicit TracerProbe(CommandRunner& runner) : runner_(runner) {}

  Dialect dialect();

 private:
  CommandRunner& runner_;
  std::optional<Dialect> known_;
};

}  // namespace orv::trace
