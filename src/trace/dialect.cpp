/*
 * Picks the tracer's dialect from its answer to the version question, then leaves the dialect's
 * own rules to its profile. TracerProbe asks through the runner on the first call and keeps the
 * result; adapt, refused_name and refusal_text each look the profile up again from the dialect
 * they are given, so they share no state.
 */
#include "trace/dialect.h"

#include <algorithm>

#include "trace/povray.h"
#include "trace/terminal_text.h"

namespace orv::trace {

Dialect classify_version_answer(std::string_view output) {
  while (!output.empty()) {
    std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    for (const TracerProfile& tracer : profiles())
      if (tracer.answers_version(line)) return tracer.dialect;
    // The last line may lack a newline. Going on would compute npos + 1, which wraps to 0, removes
    // nothing and loops for ever.
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return Dialect::Other;
}

std::vector<std::string> adapt(const Command& command, Dialect dialect, std::string_view inc_dir,
                               std::string_view pov_dir) {
  return profile(dialect).adapt(command, inc_dir, pov_dir);
}

std::optional<Refusal> refused_name(const Command& command, Dialect dialect,
                                    std::string_view inc_dir, std::string_view pov_dir) {
  const TracerProfile& tracer = profile(dialect);
  std::vector<std::string_view> names;
  for (const Piece& piece : command.pieces) {
    if (const auto name = named_file(tracer, piece)) names.push_back(*name);
  }
  // The directories come after the command's own names, so a bad name in the command is reported
  // first.
  for (std::string_view dir : {inc_dir, pov_dir}) {
    if (!dir.empty()) names.push_back(dir);
  }
  for (std::string_view name : names) {
    if (std::string why = tracer.unusable_name(name); !why.empty())
      return Refusal{std::string(name), std::move(why)};
  }
  return std::nullopt;
}

std::string refusal_text(const Refusal& refusal, Dialect dialect) {
  return std::string(profile(dialect).name) + " cannot read the name " + printable(refusal.name) +
         " (" + refusal.reason + ")";
}

Dialect TracerProbe::dialect() {
  // Asked once per run, whatever the answer: no answer at all (no tracer, or one that hung
  // and was killed) is another program standing in for it.
  if (!known_) known_ = classify_version_answer(runner_.version_answer());
  return *known_;
}

}  // namespace orv::trace
