// The ray tracer's defaults file POVRAY.DEF: two lines, each "+l" followed by
// a directory and one blank, ended by CR LF. The first line holds the include
// directory, the second the scene (image) directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::persist {

inline constexpr std::string_view kDefFileName = "POVRAY.DEF";

// The exact bytes of the file for the texts of the two directory boxes: each
// text loses its leading blanks and keeps its trailing ones, in front of the
// one blank the line ends with.
std::string compose_def(std::string_view include_box_text, std::string_view image_box_text);

struct DefDirs {
  std::string inc;  // IncDir, from the first item
  std::string pov;  // PovDir, from the second item
  bool operator==(const DefDirs&) const = default;
};

// The directories in the file's bytes: the first two items, each without its
// first two characters whatever they are. An item shorter than two
// characters, or one the bytes do not hold, gives an empty directory.
DefDirs parse_def(std::string_view bytes);

// Reads the file. nullopt when there is no regular file (or link to one) of
// that name: the caller keeps its directories. A file that is there but
// cannot be read, or holds more than kSettingsFileLimit bytes (it is then not
// read at all), gives two empty directories, as a file with no items would,
// and its reason in `*error` ("Cannot read POVRAY.DEF: Permission denied"),
// so the caller may tell the user; `*error` is emptied otherwise.
std::optional<DefDirs> read_def(const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace orv::persist
