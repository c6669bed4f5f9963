// Small helpers for the end-to-end tests: a scratch directory and the stand-in tracer.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "pty_terminal.h"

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

// The middle cell of a control of h rows and w columns at (r, c) inside a form whose frame
// stands at (top, left): where a user clicks a button.
constexpr Pos centre(int top, int left, int r, int c, int h, int w) {
  return {top + 1 + r + h / 2, left + 1 + c + w / 2};
}
inline void click(PtyTerminal& t, Pos p) { t.click(p.row, p.col); }

// Clicks a text where it shows first on the screen, `into` cells from its start, and waits
// for the screen to settle; false when the text is not there.
bool click_text(PtyTerminal& t, std::string_view text, int into = 1);
// Waits until the screen shows the text at that row and column.
bool shows_at(PtyTerminal& t, int row, int col, std::string_view text,
              std::chrono::milliseconds timeout = std::chrono::seconds(2));

}  // namespace orv::test
