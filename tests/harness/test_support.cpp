/*
 * Gives a test a scratch directory that lives as long as its object, plus helpers that act on a
 * PtyTerminal's parsed screen and wait for it to settle.
 */
#include "test_support.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace orv::test {

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the XXXXXX in place, so
  // afterwards pattern holds the real directory name.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvalis-test-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error("TempDir: mkdtemp failed: " + std::string(std::strerror(errno)));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, std::string_view bytes) const {
  std::filesystem::path file = path_ / name;
  // Lets name contain subdirectories, such as "a/b.txt".
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing first brings out errors still hidden in the buffer; a failed open is caught here too.
  if (!out.flush()) throw std::runtime_error("TempDir: cannot write " + file.string());
  return file;
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) throw std::runtime_error("TempDir: cannot read " + (path_ / name).string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::exists(const std::string& name) const {
  std::error_code ignored;
  return std::filesystem::exists(path_ / name, ignored);
}

std::string standin_path() { return ORVALIS_SOURCE_DIR "/tests/stand-in"; }

bool click_text(PtyTerminal& t, std::string_view text, int into) {
  const std::optional<Pos> at = t.find_text(text);
  if (!at) return false;
  t.click(at->row, at->col + into);
  return t.settle();
}

bool shows_at(PtyTerminal& t, int row, int col, std::string_view text,
              std::chrono::milliseconds timeout) {
  // The byte count serves as the cell width, so text must be ASCII: "Save" compares 4 cells.
  return t.wait_for([&] { return t.text_at(row, col, static_cast<int>(text.size())) == text; },
                    timeout);
}

}  // namespace orv::test
