// How a file becomes the text of the editor's box, and how that text goes back into the
// file. The rules, decided here for every load and save:
//
// 1. The box holds the file's bytes exactly as they are: CR LF, LF, a lone CR or any mixture
//    of them stays as it was, and so does every other byte. A save writes them back as
//    they are, so a CR LF file keeps CR LF and an LF file keeps LF.
// 2. The file's last line end (CR LF, LF or CR) is kept aside instead of standing at the end
//    of the box's text, so the box shows no empty line after the last line; a save writes
//    it back after the text. A file whose last line has no line end gets none back. With
//    rules 1 and 2 a load and a save without an edit write the file byte for byte as it was.
// 3. An empty file gives an empty text, and an empty text from it saves as an empty file
//    again; text typed into it is saved with a line end after it.
// 4. After CANCEL empties the text on purpose, a save writes one line end alone.
// 5. Enter inserts LF in a file whose first line ends with a lone LF (what POSIX tools
//    write), CR LF in any other.
// 6. A file of more than kMaxLoaded bytes loads only the whole lines from its start whose
//    bytes, line ends included, number at most kMaxLoaded: the line that would reach byte
//    kMaxLoaded + 1 and every line after it are left out, and the scene says it was cut.
//    A first line of 31996 characters and CR LF loads; one of 31997 does not, and leaves
//    the text empty.
#include "tools/scene_text.h"

#include "persist/atomic_file.h"

namespace orv::tools {
namespace {

// The length of the line end starting at pos, 0 when none starts there.
std::size_t line_end_at(std::string_view bytes, std::size_t pos) {
  if (bytes[pos] == '\n') return 1;
  if (bytes[pos] != '\r') return 0;
  return pos + 1 < bytes.size() && bytes[pos + 1] == '\n' ? 2 : 1;
}

// The length of the whole lines from the start that fit in kMaxLoaded bytes (rule 6).
std::size_t whole_lines_that_fit(std::string_view bytes) {
  std::size_t fit = 0;
  for (std::size_t pos = 0; pos < bytes.size() && pos < kMaxLoaded;) {
    const std::size_t end = line_end_at(bytes, pos);
    if (end == 0) {
      ++pos;
      continue;
    }
    if (pos + end > kMaxLoaded) break;
    pos += end;
    fit = pos;
  }
  return fit;
}

// The line end the bytes finish with, empty when their last line has none (rule 2).
std::string_view last_line_end(std::string_view bytes) {
  if (bytes.ends_with("\r\n")) return "\r\n";
  if (bytes.ends_with('\n')) return "\n";
  if (bytes.ends_with('\r')) return "\r";
  return {};
}

// Rule 5.
std::string_view enter_line_end(std::string_view bytes) {
  const std::size_t at = bytes.find_first_of("\r\n");
  return at != std::string_view::npos && bytes[at] == '\n' ? "\n" : "\r\n";
}

}  // namespace

SceneText scene_from_bytes(std::string_view head) {
  SceneText scene;
  scene.line_end = enter_line_end(head);
  scene.cut = head.size() > kMaxLoaded;
  const std::string_view kept = scene.cut ? head.substr(0, whole_lines_that_fit(head)) : head;
  scene.no_lines = kept.empty();
  const std::string_view end = last_line_end(kept);
  scene.final_end = scene.no_lines ? scene.line_end : std::string(end);
  scene.text = kept.substr(0, kept.size() - end.size());
  return scene;
}

std::string scene_bytes(const SceneText& scene, std::string_view text) {
  if (text.empty() && scene.no_lines) return {};
  std::string bytes;
  bytes.reserve(text.size() + scene.final_end.size());
  bytes.append(text).append(scene.final_end);
  return bytes;
}

void forget_file_end(SceneText& scene) {
  scene.final_end = scene.line_end;
  scene.no_lines = false;
}

// Only a regular file is read (a FIFO typed into the work list must not hold the program),
// and no more of it than the box can be given.
std::optional<SceneText> read_scene(const std::filesystem::path& file, std::string* error) {
  const std::optional<std::string> head = persist::read_file(file, error, kMaxLoaded + 1);
  if (!head) return std::nullopt;
  return scene_from_bytes(*head);
}

}  // namespace orv::tools
