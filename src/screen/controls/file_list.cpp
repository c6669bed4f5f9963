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

// A name in the arena of names read, with eight of its bytes as a number that orders as the
// bytes do: the eight after the prefix every name of the folder shares, so that numbered
// names (scene000123.pov) differ within them too. Most comparisons of the sort are then one
// of numbers; only names that still tie compare the rest.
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

// How many leading bytes every name shares with the first.
std::size_t shared_prefix(const std::vector<Entry>& entries, const std::string& arena) {
  if (entries.empty()) return 0;
  const std::string_view first(arena.data() + entries[0].at, entries[0].size);
  std::size_t shared = first.size();
  for (const Entry& e : entries) {
    const std::string_view name(arena.data() + e.at, std::min<std::size_t>(e.size, shared));
    std::size_t i = 0;
    while (i < name.size() && name[i] == first[i]) ++i;
    shared = i;
    if (shared == 0) break;
  }
  return shared;
}

// Byte by byte, as std::string compares. Past the shared prefix the order is that of the
// rest; names hold no NUL, so a name that is a prefix of another has the smaller key or
// equal keys and the fewer bytes.
void sort_names(std::vector<Entry>& entries, const std::string& arena) {
  const std::size_t skip = shared_prefix(entries, arena);
  for (Entry& e : entries) e.key = key_of(arena.data() + e.at + skip, e.size - skip);
  const std::size_t past = skip + 8;
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.size <= past || b.size <= past) return a.size < b.size;
    const std::string_view x(arena.data() + a.at + past, a.size - past);
    const std::string_view y(arena.data() + b.at + past, b.size - past);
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
    entries.push_back(
        {0, static_cast<std::uint32_t>(arena.size()), static_cast<std::uint32_t>(size)});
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
