// The trace results form "Results": the last run's scenes with their outcomes, and the
// tracer's own messages for the selected one, each message that names a scene line a way
// into the editor at that line.
#pragma once

#include "shell/session.h"

namespace orv::tools {

void define_results(shell::Session& s);
// Shows the form over the panel, which stays loaded underneath with all its values.
void show_results(shell::Session& s);

}  // namespace orv::tools
