// POV-Ray's messages that point into a scene: it names the file and the line of a parse
// error or warning as
//   File 'B.POV' line 2: Parse Error: Expected 'object', undeclared identifier found
// Reading such a line is pure text work; nothing here opens a file. Its profile
// (trace/profile.h) hands this reading to whoever asks how the tracer names a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::trace {

struct SceneLine {
  std::string file;  // as the tracer printed it: a plain name or a path
  int line = 0;      // from 1
  std::string text;  // what follows "line N: ", such as "Parse Error: ..."
  bool operator==(const SceneLine&) const = default;
};

// The file and line a message line names, or nothing when it names none. Leading blanks and
// a trailing carriage return are allowed; the name runs to the first "' line N:", so a name
// with blanks or quotes in it comes through whole.
std::optional<SceneLine> scene_line(std::string_view message);

}  // namespace orv::trace
