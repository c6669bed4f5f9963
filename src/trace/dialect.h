// The tracer's dialect: the panel composes its commands for an older
// tracer, while the `povray` installed today is POV-Ray 3, which refuses some
// of those options. The tracer's answer to the version question picks its
// profile (trace/profile.h), whose argument rules fit the composed command to
// it; any program standing in for the tracer gets the command exactly as composed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trace/command.h"
#include "trace/profile.h"
#include "trace/runner.h"

namespace orv::trace {

// The dialect whose profile knows a line of the answer to the version question (the real
// tracer may print a warning line first); Other when none does.
Dialect classify_version_answer(std::string_view output);

// The arguments to run for the composed command in the given dialect (its profile's
// argument rules). inc_dir and pov_dir are the library directories, which a dialect that
// never reads the defaults file gets as options when they are not empty.
std::vector<std::string> adapt(const Command& command, Dialect dialect, std::string_view inc_dir,
                               std::string_view pov_dir);

// A name the tracer cannot take, even quoted, and why.
struct Refusal {
  std::string name;
  std::string reason;
};

// "POV-Ray cannot read the name NAME (why)", in the words of the dialect's profile.
std::string refusal_text(const Refusal& refusal, Dialect dialect);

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
