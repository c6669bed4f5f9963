// POV-Ray's habits that are more than a value in its profile: the rules that fit a composed
// command to POV-Ray 3, and the reading of its messages. profile.cpp puts them in the
// profiles; everyone else asks the profile.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "trace/command.h"

namespace orv::trace::povray {

// A line of a version answer that names POV-Ray 3 ("POV-Ray 3.7.0.10 ...").
bool names_version_3(std::string_view line);

// The composed command fitted to POV-Ray 3, the library directories added when not empty.
std::vector<std::string> adapt_to_3(const Command& command, std::string_view inc_dir,
                                    std::string_view pov_dir);

// Why POV-Ray 3 cannot take the name even quoted; empty when it can.
std::string unusable_in_3(std::string_view name);

// "Parse Error at line 2" from POV-Ray's "File 'B.POV' line 2: Parse Error: ...", or its
// first plain "Parse Error: ..." line; empty when the output names none.
std::string parse_error(std::string_view output);

}  // namespace orv::trace::povray
