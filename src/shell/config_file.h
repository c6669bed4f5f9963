// Saving the panel's labels and toggles to ORVALIS2.CFG and loading them back.
#pragma once

#include "screen/form.h"
#include "shell/session.h"

namespace orv::shell {

void write_cfg(Session& s, screen::Form& panel);
void load_cfg(Session& s, screen::Form& panel);

}  // namespace orv::shell
