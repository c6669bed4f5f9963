#pragma once

#include <string>
#include <vector>

#include "screen/controls/list_box.h"

namespace orv::screen {

// A directory list: the root, each directory down to the open one, then the open directory's
// subdirectories (hidden ones left out, links to directories counted), sorted by name. Each
// entry is indented one blank per level below the root. The open directory's entry is
// highlighted when it opens. A single click or an arrow key only highlights; Enter or a
// double click opens the highlighted directory, which runs the change event (also when it is
// the directory already open, which is then read again). The directory is read once when it
// opens, never while drawing.
class DirList : public ListBox {
 public:
  DirList(Form& form, const ControlDef& def);  // opens at the working directory, silently
  // The full path of the open directory.
  const std::string& path() const { return path_; }
  // Opens a directory (a relative path counts from the working directory) and runs the
  // change event. A directory that cannot be read opens with no subdirectories; error()
  // then says why, for the form's change handler to tell the user.
  void open(const std::string& path);
  // Why the directory opened last could not be read, as two lines for a message box
  // ("Cannot read directory" and the path, then the reason); empty when it was read.
  const std::string& error() const { return error_; }
  // The full path of an entry.
  const std::string& full_path(int index) const { return full_paths_.at(index); }

 protected:
  void activated() override;
  void picked() override {}
  std::string shown_text(int index) const override;

 private:
  // Lists the path without running any event; returns the reason it could not be read.
  std::string list(const std::string& path);
  std::string path_;
  int open_row_ = 0;  // index of the open directory's own entry
  std::vector<std::string> full_paths_;
  std::string error_;
};

}  // namespace orv::screen
