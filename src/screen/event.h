// Input events as the facility sees them, whatever the terminal sent.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace orv::screen {

enum class Key {
  Char,  // a printable character, in KeyEvent::ch
  Enter,
  Tab,
  BackTab,
  Esc,
  Backspace,
  Delete,
  Insert,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  CtrlHome,
  CtrlEnd,
  Other,  // anything else, which no control answers
};

struct KeyEvent {
  Key key = Key::Other;
  char32_t ch = 0;
  bool shift = false;  // with Shift held, for selection in text boxes
  bool operator==(const KeyEvent&) const = default;
};

enum class MouseAction { Press, Release, Move, Drag, WheelUp, WheelDown };

struct MouseEvent {
  MouseAction action = MouseAction::Press;
  int row = 0, col = 0;  // screen cell
  int clicks = 1;        // 2 on the second press of a double click
  bool operator==(const MouseEvent&) const = default;
};

// Tests use a probe to look at the screen at a given moment, such as while a message box is
// open; it runs inside whichever event loop reads it.
struct Probe {
  explicit Probe(std::function<void()> fn);
  // Copied and destroyed out of line: inlined into every copy of an Event, the function's
  // copy made GCC 12 warn (-Wmaybe-uninitialized) about the other alternatives' storage.
  Probe(const Probe&);
  Probe(Probe&&) noexcept;
  Probe& operator=(const Probe&);
  Probe& operator=(Probe&&) noexcept;
  ~Probe();
  std::function<void()> run;
};

// The terminal changed size; the facility paints the whole screen again.
struct Redraw {};

// Text the user pasted into the terminal (bracketed paste), as UTF-8: it goes to the
// focused control as text, never as keys.
struct Paste {
  std::string text;
  bool operator==(const Paste&) const = default;
};

// The name a form binds a key by ("F1".."F12", "Esc"); empty for keys no form binds.
std::string_view key_name(Key key);

using Event = std::variant<KeyEvent, MouseEvent, Probe, Redraw, Paste>;

}  // namespace orv::screen
