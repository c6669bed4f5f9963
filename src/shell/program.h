// Start-up: every form is defined, then the main panel is shown.
#pragma once

#include "screen/facility.h"

namespace orv::shell {

// Defines every form of the program with its handlers and shows the main panel; the caller
// then runs the facility's event loop.
void start(screen::Facility& ui);

}  // namespace orv::shell
