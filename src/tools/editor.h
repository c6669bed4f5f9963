// The text editor "Filexxx": one scene file of the scene directory as plain text.
#pragma once

#include "shell/session.h"

namespace orv::tools {

void define_filexxx(shell::Session& s);
// Opens the editor from a message line of TRACE RESULTS, which stays loaded beneath it, on a
// file of the scene directory with the caret at the start of a line (from 1; past the end,
// the last line). Only a file that, with every symbolic link followed, lies inside the
// scene directory (its links followed too) is opened, and a save from there writes only
// such a file; anything else gets an ADVICE saying where it leads, and false. The way back
// returns to TRACE RESULTS and leaves the work list as it was.
bool edit_at_line(shell::Session& s, const std::string& name, int line);

}  // namespace orv::tools
