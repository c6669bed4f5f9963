// A scene file as the editor holds it: the bytes its text box shows, and what a save puts
// back around them, so that loading and saving without an edit leaves the file as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::tools {

// The most bytes the editor loads from a file: whole lines from its start, up to this many.
inline constexpr std::size_t kMaxLoaded = 31998;

// The default is the scene of an empty file (and of one that could not be read).
struct SceneText {
  std::string text;                // what the text box shows
  std::string line_end = "\r\n";   // what Enter inserts
  std::string final_end = "\r\n";  // written after the text by a save
  bool no_lines = true;            // nothing was loaded: an empty text saves as an empty file
  bool cut = false;                // the file holds more than was loaded
};

// The scene made of a file's first bytes. `head` holds the whole file, or at least its
// first kMaxLoaded + 1 bytes when it is longer (more is ignored).
SceneText scene_from_bytes(std::string_view head);

// The bytes a save writes for the text the box holds now.
std::string scene_bytes(const SceneText& scene, std::string_view text);

// After the text was emptied on purpose: a save writes one line end alone.
void forget_file_end(SceneText& scene);

// Reads the first kMaxLoaded + 1 bytes of a regular file into a scene; nullopt with
// "Cannot read <file>: <reason>" in `*error` when it cannot.
std::optional<SceneText> read_scene(const std::filesystem::path& file, std::string* error);

}  // namespace orv::tools
