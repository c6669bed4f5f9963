// PtyTerminal: named keys and SGR mouse reports.
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "pty_vterm.h"

namespace orv::test {

namespace {

// One row of the table key() searches once modifiers are stripped. Names must match exactly,
// including case.
struct NamedKey {
  std::string_view name;
  VTermKey key;
};

// libvterm encodes these as xterm does, following the modes the program set
// (application cursor keys after smkx), which is what the program's terminfo expects.
constexpr NamedKey kNamedKeys[] = {
    {"Tab", VTERM_KEY_TAB},     {"Enter", VTERM_KEY_ENTER},
    {"Esc", VTERM_KEY_ESCAPE},  {"Backspace", VTERM_KEY_BACKSPACE},
    {"Up", VTERM_KEY_UP},       {"Down", VTERM_KEY_DOWN},
    {"Left", VTERM_KEY_LEFT},   {"Right", VTERM_KEY_RIGHT},
    {"Home", VTERM_KEY_HOME},   {"End", VTERM_KEY_END},
    {"PgUp", VTERM_KEY_PAGEUP}, {"PgDn", VTERM_KEY_PAGEDOWN},
    {"Insert", VTERM_KEY_INS},  {"Delete", VTERM_KEY_DEL},
};

// Peels prefixes off the front and adds their bits to mod, which the caller must have initialised.
// "C-M-x" sets Ctrl and Alt and returns "x". An unknown prefix stays in the returned name.
std::string_view strip_modifiers(std::string_view name, int& mod) {
  for (;;) {
    // Needs something after the dash, so "C-" is returned whole, while "S--" is Shift with the "-"
    // key.
    if (name.size() <= 2 || name[1] != '-') return name;
    switch (name[0]) {
      case 'S':
        mod |= VTERM_MOD_SHIFT;
        break;
      case 'C':
        mod |= VTERM_MOD_CTRL;
        break;
      case 'M':
        mod |= VTERM_MOD_ALT;
        break;
      default:
        return name;
    }
    name.remove_prefix(2);
  }
}

// F1..F12, or 0.
int function_key_number(std::string_view name) {
  // A lone "F" gives 0 here and so reaches key() as an ordinary letter.
  if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return 0;
  int n = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 12 ? n : 0;
}

}  // namespace

void PtyTerminal::key(std::string_view full_name) {
  pump();  // the key encoding depends on the modes the program has set by now
  int mod = VTERM_MOD_NONE;
  std::string_view name = strip_modifiers(full_name, mod);
  auto vmod = static_cast<VTermModifier>(mod);
  if (name == "BackTab") {
    // Shift is added to whatever modifiers were stripped, so "C-BackTab" sends Ctrl and Shift with
    // Tab.
    vterm_keyboard_key(vt_->vt, VTERM_KEY_TAB, static_cast<VTermModifier>(mod | VTERM_MOD_SHIFT));
  } else if (name == "Space") {
    vterm_keyboard_unichar(vt_->vt, ' ', vmod);
  } else if (int f = function_key_number(name)) {
    vterm_keyboard_key(vt_->vt, static_cast<VTermKey>(VTERM_KEY_FUNCTION(f)), vmod);
  } else if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7f) {
    // One printable ASCII character. Space is outside the range and is reached by its name
    // instead.
    vterm_keyboard_unichar(vt_->vt, static_cast<uint32_t>(name[0]), vmod);
  } else {
    auto* it = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                            [&](const NamedKey& k) { return k.name == name; });
    if (it == std::end(kNamedKeys)) {
      // Reports the name as the caller wrote it, with its modifiers.
      throw std::invalid_argument("PtyTerminal::key: unknown key '" + std::string(full_name) + "'");
    }
    vterm_keyboard_key(vt_->vt, it->key, vmod);
  }
  flush_pending(5s);
}

// ---- mouse -------------------------------------------------------------------

// Button codes of the SGR report: 0..2 the buttons, +32 for motion, 35 motion with none held.
constexpr int kMotion = 32;
constexpr int kNoButton = 3;

// Rows and columns count from 0 here but from 1 in the report, which puts the column first.
// Pressing button 0 at row 4, column 9 gives "\e[<0;10;5M".
std::string PtyTerminal::sgr_mouse(int button_code, int row, int col, bool pressed) {
  return "\x1b[<" + std::to_string(button_code) + ";" + std::to_string(col + 1) + ";" +
         std::to_string(row + 1) + (pressed ? "M" : "m");
}

void PtyTerminal::send_mouse(int button_code, int row, int col, bool pressed) {
  send(sgr_mouse(button_code, row, col, pressed));
}

void PtyTerminal::press(int row, int col, int button) { send_mouse(button, row, col, true); }

// A release keeps its button code, since the final "m" is what tells it from a press.
void PtyTerminal::release(int row, int col, int button) { send_mouse(button, row, col, false); }

void PtyTerminal::click(int row, int col, int button) {
  // Press and release go out in a single send().
  send(sgr_mouse(button, row, col, true) + sgr_mouse(button, row, col, false));
}

void PtyTerminal::double_click(int row, int col) {
  std::string one = sgr_mouse(0, row, col, true) + sgr_mouse(0, row, col, false);
  send(one + one);
}

void PtyTerminal::move(int row, int col) { send_mouse(kMotion + kNoButton, row, col, true); }

// Sends just the motion, so the caller brackets it with press() and release() using the same
// button.
void PtyTerminal::drag_to(int row, int col, int button) {
  send_mouse(kMotion + button, row, col, true);
}

// A terminal reports every cell the pointer crosses, so the drag does too.
void PtyTerminal::drag(int row0, int col0, int row1, int col1, int button) {
  std::string bytes = sgr_mouse(button, row0, col0, true);
  // The longer axis sets the step count, so neither coordinate moves more than one cell at a time.
  // From (2,3) to (4,8) there are 5 steps, with rows 2, 2, 3, 3, 4 and columns 4 to 8.
  int steps = std::max(std::abs(row1 - row0), std::abs(col1 - col0));
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing keeps the fraction until the end, and the last step lands
    // exactly on the target. With equal end points the loop does not run, so nothing divides by
    // zero.
    int row = row0 + (row1 - row0) * i / steps;
    int col = col0 + (col1 - col0) * i / steps;
    bytes += sgr_mouse(kMotion + button, row, col, true);
  }
  send(bytes + sgr_mouse(button, row1, col1, false));
}

}  // namespace orv::test
