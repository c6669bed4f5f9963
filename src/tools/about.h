// The About box "Info", shown modeless over the panel.
#pragma once

#include "shell/session.h"

namespace orv::tools {

void define_info(shell::Session& s);
void show_about(shell::Session& s);

}  // namespace orv::tools
