// Fuzzes the editor's load and save rules. Whatever the bytes, the loaded text fits the
// editor, saving it unedited gives the file back byte for byte, and a file too long for the
// editor gives back exactly the leading part that was loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "require.h"
#include "tools/scene_text.h"

using orv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const orv::tools::SceneText scene = orv::tools::scene_from_bytes(bytes);
  require(scene.text.size() <= orv::tools::kMaxLoaded);
  require(bytes.substr(0, scene.text.size()) == scene.text);
  require(scene.line_end == "\r\n" || scene.line_end == "\n");
  const std::string saved = orv::tools::scene_bytes(scene, scene.text);
  if (scene.cut) {
    require(saved.size() <= bytes.size() && bytes.substr(0, saved.size()) == saved);
  } else {
    require(saved == bytes);
  }
  return 0;
}
