#include "screen/controls/file_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orv::screen {

namespace {

// A name in the arena of names read, with its first eight bytes as a number that orders as
// the bytes do: most names in a folder differ within those, so most comparisons of the sort
// are one of numbers.
struct Entry {
  std::uint64_t key;
  std::uint32_t at, size;
};

std::uint64_t key_of(const char* name, std::size_t size) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i)
    key = key << 8 | (i < size ? static_cast<unsigned char>(name[i]) : 0u);
  return key;
}

// Byte by byte, as std::string compares: names hold no NUL, so a name that is a prefix of
// another has the smaller key or equal keys and the fewer bytes.
void sort_names(std::vector<Entry>& entries, const std::string& arena) {
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.size <= 8 || b.size <= 8) return a.size < b.size;
    const std::string_view x(arena.data() + a.at + 8, a.size - 8);
    const std::string_view y(arena.data() + b.at + 8, b.size - 8);
    return x < y;
  });
}

}  // namespace

// One pass of readdir: the entry's type comes with the name on most file systems, so only a
// symbolic link (followed to its target) or an entry of unknown type costs a stat. The names
// go into one arena and are sorted there as small entries; each becomes a string once, in
// its place in the list.
std::vector<std::string> directory_names(const std::string& path, bool want_dirs,
                                         std::string& reason) {
  DIR* dir = opendir(path.c_str());
  if (!dir) {
    reason = std::strerror(errno);
    return {};
  }
  std::string arena;
  std::vector<Entry> entries;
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
    if (!wanted) continue;
    const std::size_t size = std::strlen(entry->d_name);
    entries.push_back({key_of(entry->d_name, size), static_cast<std::uint32_t>(arena.size()),
                       static_cast<std::uint32_t>(size)});
    arena.append(entry->d_name, size);
  }
  const int read_error = errno;
  closedir(dir);
  if (read_error != 0) {
    reason = std::strerror(read_error);
    return {};
  }
  reason.clear();
  sort_names(entries, arena);
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const Entry& e : entries) names.emplace_back(arena, e.at, e.size);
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
