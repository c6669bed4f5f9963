// The text editor "Filexxx": one scene file of the scene directory as plain text.
#pragma once

#include "shell/session.h"

namespace orv::tools {

void define_filexxx(shell::Session& s);
// Opens the editor on a file of the scene directory, as "Edit" does, with the caret at the
// start of a line (from 1; past the end, the last line).
void edit_at_line(shell::Session& s, const std::string& name, int line);

}  // namespace orv::tools
