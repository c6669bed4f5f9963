#pragma once

#include <string>
#include <vector>

#include "screen/controls/list_box.h"

namespace orv::screen {

// The names in a directory that do not begin with a dot and name a directory (want_dirs) or
// a regular file, symbolic links followed, sorted byte by byte. When the directory cannot be
// read the list is empty and reason says why (the system's words, such as "Permission
// denied"); otherwise reason is emptied.
std::vector<std::string> directory_names(const std::string& path, bool want_dirs,
                                         std::string& reason);

// The regular files of one directory whose names do not begin with a dot, sorted by name.
// Nothing is selected after the directory is set; a click or an arrow key runs the click
// event.
class FileList : public ListBox {
 public:
  FileList(Form& form, const ControlDef& def);
  // Points the list at a directory and lists it again. An empty path, or one naming no
  // readable directory, gives an empty list; error() then says why (empty when all is well,
  // and for the empty path).
  void set_path(std::string path);
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  // The highlighted file name without directory, or the empty text.
  std::string filename() const { return text(); }

 private:
  std::string path_;
  std::string error_;
};

}  // namespace orv::screen
