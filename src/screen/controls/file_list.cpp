#include "screen/controls/file_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orv::screen {

// One pass of readdir: the entry's type comes with the name on most file systems, so only a
// symbolic link (followed to its target) or an entry of unknown type costs a stat. The names
// are copied once, into the list, and sorted there.
std::vector<std::string> directory_names(const std::string& path, bool want_dirs,
                                         std::string& reason) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (!dir) {
    reason = std::strerror(errno);
    return {};
  }
  const unsigned char wanted_type = want_dirs ? DT_DIR : DT_REG;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) break;
    if (entry->d_name[0] == '.' || entry->d_name[0] == '\0') continue;
    bool wanted = entry->d_type == wanted_type;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // A link whose target is gone is neither kind.
      struct stat st;
      wanted = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 &&
               (want_dirs ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
    }
    if (wanted) names.emplace_back(entry->d_name);
  }
  const int read_error = errno;
  closedir(dir);
  if (read_error != 0) {
    reason = std::strerror(read_error);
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
