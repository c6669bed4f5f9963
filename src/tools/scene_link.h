// Where a tracer's message that names a scene line leads: the file, found as the tracer
// finds it, and whether the editor may open it. Nothing here opens it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "shell/session.h"
#include "trace/record.h"

namespace orv::tools {

// The file `named` (as the message of the trace `r` names it) that the editor may open, or
// nullopt with the reason in the words of an ADVICE box: a name that is no file, one in
// none of the directories the tracer looks in, a path outside them, a file outside the
// scene directory (the only one the editor opens files of).
std::optional<std::filesystem::path> file_to_edit(const shell::Session& s,
                                                  const trace::TraceRecord& r,
                                                  const std::string& named, std::string* why);

}  // namespace orv::tools
