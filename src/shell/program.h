// Start-up: every form is defined, then the main panel is shown.
#pragma once

#include "shell/session.h"

namespace orv::shell {

// Defines every form of the program with its handlers, bound to the session, and shows
// the main panel; the caller then runs the facility's event loop.
void start(Session& session);

}  // namespace orv::shell
