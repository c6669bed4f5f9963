// A fresh folder that is the working directory until the end of scope, for the unit tests
// that write real files.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orv::test {

// Moves the whole process into a new temporary folder on construction, and back again before
// deleting it on destruction. The working directory is process-wide, so nested instances must end
// in reverse order, as scopes do.
class ScratchDir {
 public:
  ScratchDir() : old_cwd_(std::filesystem::current_path()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "orvalis-trace-XXXXXX").string();
    // mkdtemp() overwrites the six X's in place, hence the writable string.
    path_ = mkdtemp(pattern.data());
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(path_);
  }
  // A copy's destructor would delete the folder while the original still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      names.push_back(entry.path().filename());
    // Directory iteration has no specified order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    // A file that cannot be opened reads as "", just like an empty one; exists() tells a missing
    // file apart.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

 private:
  std::filesystem::path old_cwd_;
  std::filesystem::path path_;
};

}  // namespace orv::test
