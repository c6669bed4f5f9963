#include "tools/scene_link.h"

#include <system_error>
#include <vector>

#include "persist/atomic_file.h"
#include "shell/messages.h"
#include "shell/ray.h"

namespace orv::tools {
namespace {

namespace fs = std::filesystem;
using trace::TraceRecord;

// The directories the tracer looked in for a file: the working directory, then each
// library directory it was given, in order, then the two directories of the panel, which a
// tracer that was given no library paths still names files from.
std::vector<fs::path> search_dirs(const shell::Session& s, const TraceRecord& r) {
  std::vector<fs::path> dirs{fs::path(".")};
  for (const std::string& d : r.library_dirs) dirs.emplace_back(d);
  for (const std::string* d : {&s.settings.IncDir, &s.settings.PovDir})
    if (!d->empty()) dirs.emplace_back(*d);
  return dirs;
}

bool same_dir(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a.empty() ? fs::path(".") : a, b.empty() ? fs::path(".") : b, ec);
}

bool regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The file a message names, found as the tracer finds it, or nullopt with the reason. A
// plain name is looked for in each directory in turn; a path is taken only when it stands
// in one of them, so a message never leads out of them without the user being told.
std::optional<fs::path> find_named(const shell::Session& s, const TraceRecord& r,
                                   const std::string& named, std::string* why) {
  const std::vector<fs::path> dirs = search_dirs(s, r);
  const fs::path path(named);
  const std::string leaf = path.filename().string();
  const std::string shown = shell::shortened_name(named);
  if (!persist::plain_file_name(leaf)) {
    *why = std::string(shell::msg::kNamesNoFile) + "\r\n" + shown;
    return std::nullopt;
  }
  if (named.find('/') == std::string::npos) {
    for (const fs::path& d : dirs)
      if (regular_file(d / leaf)) return d / leaf;
    *why = shown + std::string(shell::msg::kInNoTracerDir);
    return std::nullopt;
  }
  for (const fs::path& d : dirs)
    if (same_dir(path.parent_path(), d) && regular_file(path)) return path;
  *why = shown + std::string(shell::msg::kOutsideTracerDirs);
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> file_to_edit(const shell::Session& s, const TraceRecord& r,
                                     const std::string& named, std::string* why) {
  std::optional<fs::path> file = find_named(s, r, named, why);
  if (!file) return std::nullopt;
  // The editor reads and writes the files of the scene directory only, and of those only
  // the ones that lie there with every link followed (edit_at_line).
  if (s.settings.PovDir.empty() || !same_dir(file->parent_path(), s.settings.PovDir)) {
    *why =
        shell::shortened_name(file->filename().string()) + std::string(shell::msg::kNotInSceneDir);
    return std::nullopt;
  }
  return file;
}

}  // namespace orv::tools
