// RAYTRACE and QWKTRACE: the panel's values turned into tracer commands and run one after
// another while the panel is hidden; the pause after each trace, and the warning naming the
// traces that failed.
#pragma once

#include "screen/form.h"
#include "shell/session.h"

namespace orv::shell {

void full_trace(Session& s, screen::Form& panel);
void quick_trace(Session& s, screen::Form& panel);

// The failure warning's text for the run's records: one line for each scene that did not
// succeed and how it ended, cut to fit the box; empty when every scene succeeded.
std::string failure_text(const trace::TraceRun& run);

}  // namespace orv::shell
