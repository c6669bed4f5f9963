// POV-Ray's messages that point into a scene: it names the file and the line of a parse
// error or warning as
//   File 'B.POV' line 2: Parse Error: Expected 'object', undeclared identifier found
// Reading such a line is pure text work; nothing here opens a file. Its profile
// (trace/profile.h) hands this reading to whoever asks how the tracer names a line.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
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

// POV-Ray folds its messages at 80 columns: a longer line is broken before a blank, which
// then starts the next line, or inside a word (a path) too long for the line. So a long
// scene path splits "File '...' line 3:" over two lines or more.
inline constexpr std::size_t kFoldColumns = 80;

// `next` goes on where the tracer folded `line` (both as the terminal showed them, without
// line ends): the line is a full 80 columns ending inside a word or before the blank that
// starts the next, or the next starts with one blank before a word that did not fit. A
// full line ending in a blank (a table padded to 80 columns) is no fold.
bool folded_into(std::string_view line, std::string_view next);

// What a message naming a scene line begins with, after blanks.
inline constexpr std::string_view kSceneLineLead = "File '";

// A scene line and the number of message lines it takes: 1 when it stands whole.
struct FoldedSceneLine {
  SceneLine at;
  std::size_t lines = 1;
  bool operator==(const FoldedSceneLine&) const = default;
};

// The scene line that starts at lines[i], whole or folded over the lines after it; nothing
// when none starts there. A line is taken as folded into the next only where the fold
// explains the break: the line is a full 80 columns, or the next one starts with the blank
// before a word that would not have fitted.
std::optional<FoldedSceneLine> scene_line_at(std::span<const std::string_view> lines,
                                             std::size_t i);

}  // namespace orv::trace
