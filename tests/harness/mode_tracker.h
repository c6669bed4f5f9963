// Follows the terminal modes a program's output switches, as a terminal would keep them:
// the DEC private modes ("CSI ? n h" and "l"), the keypad's application mode ("ESC =" and
// "ESC >") and the character sets (G0..G3 designations, SO and SI). libvterm keeps most of
// these to itself, so the harness reads them from the bytes, to check a program gives the
// terminal back as it found it.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace orv::test {

class ModeTracker {
 public:
  // Reads the next bytes of the output (sequences may be cut anywhere between calls).
  void process(std::string_view bytes);

  // Each DEC private mode the output has set or reset, and how it left it.
  const std::map<int, bool>& private_modes() const { return modes_; }
  // The mode as left, or as a terminal starts (cursor shown and autowrap on, the rest off).
  bool private_mode(int mode) const;
  static bool default_private_mode(int mode) { return mode == 25 || mode == 7; }
  // What the mode is, for messages ("bracketed paste", "SGR mouse encoding", ...).
  static std::string private_mode_name(int mode);

  bool keypad_application() const { return keypad_application_; }
  // The designation of G0..G3 ('B' ASCII, '0' line drawing, ...); 'B' until designated.
  char charset(int g) const { return g >= 0 && g < 4 ? charsets_[g] : 'B'; }
  // The set in use for GL: 0 after SI (as at start), 1 after SO.
  int shifted_to() const { return shift_; }

 private:
  void csi(std::string_view body, char final);

  enum class State { Ground, Esc, Csi, Designate, String, StringEsc };
  State state_ = State::Ground;
  std::string body_;   // a CSI sequence's parameters so far
  int designate_ = 0;  // which G set the next byte designates
  std::map<int, bool> modes_;
  bool keypad_application_ = false;
  char charsets_[4] = {'B', 'B', 'B', 'B'};
  int shift_ = 0;
};

}  // namespace orv::test
