// Rewrites "CSI ? a ; b h" (and "l") into one sequence per mode, and expands the repeat
// sequence "CSI n b" into the repeated character.
//
// ncurses sets several DEC private modes in one sequence (its xterm entry turns
// mouse reporting on with "\e[?1006;1000h"), but libvterm 0.1 only acts on the
// first mode of such a sequence. Splitting them before libvterm sees the bytes
// lets it track every mode. Sequences may be cut anywhere between two reads, so
// an incomplete one is held back until its next bytes arrive.
#pragma once

#include <string>
#include <string_view>

namespace orv::test {

class ModeSplitter {
 public:
  // The bytes to give libvterm for `in`, which follows whatever came before.
  std::string process(std::string_view in);
  // What is still held back, once no more bytes will come.
  std::string flush();

 private:
  void step(char c, std::string& out);
  void emit(char c, std::string& out);
  std::string last_char_;  // the last character shown, for "CSI n b"
  std::string held_;       // the start of a sequence that may still need splitting
};

}  // namespace orv::test
