// The text editor "Filexxx": one scene file of the scene directory as plain text.
#pragma once

#include "shell/session.h"

namespace orv::tools {

void define_filexxx(shell::Session& s);

}  // namespace orv::tools
