#include "screen/controls/file_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace orv::screen {

namespace fs = std::filesystem;

std::vector<std::string> directory_names(const std::string& path, bool want_dirs,
                                         std::string& reason) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    // The type test follows links; a link whose target is gone is neither kind.
    std::error_code type_ec;
    const bool wanted = want_dirs ? it->is_directory(type_ec) : it->is_regular_file(type_ec);
    if (wanted) names.push_back(std::move(name));
  }
  if (ec) {
    reason = ec.message();
    return {};
  }
  reason.clear();
  std::sort(names.begin(), names.end());
  return names;
}

FileList::FileList(Form& form, const ControlDef& def) : ListBox(form, def) {}

void FileList::set_path(std::string path) {
  path_ = std::move(path);
  pane_.clear();
  error_.clear();
  if (path_.empty()) return;
  std::string reason;
  pane_.entries = directory_names(path_, false, reason);
  if (!reason.empty()) error_ = "Cannot read directory " + path_ + ": " + reason;
}

}  // namespace orv::screen
