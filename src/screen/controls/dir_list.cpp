/*
 * Builds two lists in step, the entries shown and their full paths, so an index into one also
 * serves the other. list() does the reading and rebuilding for both the constructor and open();
 * only open() sets the error text and runs the change event. Activating an entry feeds its full
 * path back to open().
 */
#include "screen/controls/dir_list.h"

#include <filesystem>
#include <system_error>

#include "screen/controls/file_list.h"

namespace orv::screen {
namespace {

namespace fs = std::filesystem;

// An absolute path without "." or ".." steps and without a trailing separator.
std::string full_form(const std::string& path) {
  std::error_code ec;
  fs::path p = path.empty() ? fs::path(".") : fs::path(path);
  if (p.is_relative()) {
    const fs::path absolute = fs::absolute(p, ec);
    if (!ec) p = absolute;
  }
  // Works on the text alone: "/a/b/../c/" becomes "/a/c/", then loses its last slash, and links
  // are not resolved.
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string working_directory() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return ec ? std::string("/") : cwd.string();
}

}  // namespace

DirList::DirList(Form& form, const ControlDef& def) : ListBox(form, def) {
  list(working_directory());
}

std::string DirList::list(const std::string& path) {
  path_ = full_form(path);
  pane_.clear();
  full_paths_.clear();
  // The chain from the root down to the open directory.
  pane_.entries.push_back("/");
  full_paths_.push_back("/");
  for (const fs::path& part : fs::path(path_).relative_path()) {
    const std::string name = part.string();
    if (name.empty()) continue;
    pane_.entries.push_back(name);
    // For "/usr/lib" the paths are "/", "/usr" and "/usr/lib"; the size test keeps the first step
    // from becoming "//usr".
    full_paths_.push_back((full_paths_.size() == 1 ? "/" : full_paths_.back() + "/") + name);
  }
  open_row_ = count() - 1;
  std::string reason;
  const std::string prefix = path_ == "/" ? "" : path_;
  for (std::string& name : directory_names(path_, true, reason)) {
    // The path is stored first because the next line moves name away.
    full_paths_.push_back(prefix + "/" + name);
    pane_.entries.push_back(std::move(name));
  }
  set_index(open_row_);
  return reason;
}

void DirList::open(const std::string& path) {
  const std::string reason = list(path);
  error_ = reason.empty() ? "" : "Cannot read directory " + path_ + ":\r\n" + reason;
  fire(On::Change);
}

void DirList::activated() {
  // A copy: listing the new directory replaces the paths.
  if (index() >= 0) open(std::string(full_paths_.at(index())));
}

std::string DirList::shown_text(int index) const {
  // With the open directory at index 2, its subdirectories all get 3 blanks, whatever their index.
  const int level = index <= open_row_ ? index : open_row_ + 1;
  return std::string(level, ' ') + entry(index);
}

}  // namespace orv::screen
