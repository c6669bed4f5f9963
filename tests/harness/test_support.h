// Small helpers for the end-to-end tests: a scratch directory and the stand-in tracer.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orv::test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to path()/name (creating subdirectories), returns the file's path.
  std::filesystem::path write(const std::string& name, std::string_view bytes) const;
  // The bytes of path()/name; throws std::runtime_error when it cannot be read.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The directory holding the stand-in `povray` script, for tests that put it first on PATH.
std::string standin_path();

}  // namespace orv::test
