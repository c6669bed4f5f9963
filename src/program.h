// The program's wiring: every form with its handlers, bound to one session.
#pragma once

#include "shell/session.h"

namespace orv {

// Defines every form of the program with its handlers, bound to the session.
void define_forms(shell::Session& session);

// Defines every form and shows the main panel; the caller then runs the facility's event loop.
void start(shell::Session& session);

}  // namespace orv
