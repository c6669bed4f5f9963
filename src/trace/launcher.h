// RAYTRACE and QWKTRACE: the panel's values turned into tracer commands and run one after
// another while the panel is hidden.
#pragma once

#include "screen/form.h"
#include "shell/session.h"

namespace orv::trace {

void full_trace(shell::Session& s, screen::Form& panel);
void quick_trace(shell::Session& s, screen::Form& panel);

}  // namespace orv::trace
