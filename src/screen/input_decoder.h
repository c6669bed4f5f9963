// Turns what a terminal sends into keys and pasted text, whatever terminal it is.
//
// Terminals send the same key in different ways: xterm in normal and application cursor
// mode, VT220, PuTTY, rxvt, the Linux console, screen and tmux. kKeySequences lists the
// forms the program knows; ncurses decodes those of the terminal's description, and the
// decoder the rest from the characters ncurses passes on, a sequence that arrived in
// pieces too slowly for ncurses among them. Any other complete escape sequence (CSI, SS3,
// OSC, DCS, APC) is no key, so nothing a terminal sends is ever typed as text; Esc followed
// by a key (Alt+key) is no key either; a lone Esc is Esc once nothing follows it. Text
// between the bracketed-paste markers is one Paste. An SGR mouse report ("ESC [ < b ; x ; y"
// and M or m) is read as the report it is, from its own bytes alone.
//
// Nothing here touches the terminal: the unit tests feed it characters directly.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "screen/event.h"
#include "screen/terminal_map.h"

namespace orv::screen {

// One byte sequence a terminal sends for a key.
struct KeySequence {
  std::string_view bytes;
  KeyEvent key;
};

// Every alternate sequence of every key the program uses.
std::span<const KeySequence> key_sequences();

// The key a complete sequence stands for, or nothing when it is not in the table.
std::optional<KeyEvent> key_of_sequence(std::string_view bytes);

// The bytes that switch bracketed paste on and off.
inline constexpr std::string_view kPasteOn = "\033[?2004h";
inline constexpr std::string_view kPasteOff = "\033[?2004l";

// A mouse report as the terminal sent it, at a screen cell from (0, 0).
struct MouseReportAt {
  MouseReport report;
  int row = 0, col = 0;
  bool operator==(const MouseReportAt&) const = default;
};

// The report an SGR sequence ("\033[<b;x;yM" or "...m") stands for, from its own bytes: the
// motion bit makes motion whatever button it names (rxvt-unicode sends its moves after a
// click with button 1's code), M is a press and m a release of the first button, 64 and 65
// the wheel. Nothing for any other sequence or button.
std::optional<MouseReportAt> sgr_mouse_report(std::string_view seq);

class InputDecoder {
 public:
  // The longest paste kept; the rest of a larger one is dropped (no text box holds more).
  static constexpr std::size_t kMaxPaste = 1 << 20;

  // One character as read from the terminal (UTF-8 already decoded): the key or paste it
  // completes, if any.
  std::optional<Event> feed(char32_t ch);
  // Nothing more came within the short wait: a lone Esc is Esc, a sequence cut short is no
  // key. A paste goes on waiting for its end.
  std::optional<Event> idle();
  // A paste whose end never came, after a long wait: what arrived of it.
  std::optional<Event> end_paste();
  // The mouse report the last character completed, once.
  std::optional<MouseReportAt> take_mouse() {
    std::optional<MouseReportAt> m = mouse_;
    mouse_.reset();
    return m;
  }
  // ncurses decoded a key itself. Answers whether it counts as a key: not after an Esc (an
  // Alt+key), nor in the middle of a paste; anything half-read before it is dropped.
  bool take_code();

  // In the middle of an escape sequence: more input should follow at once.
  bool in_sequence() const { return state_ != State::Ground && state_ != State::Paste; }
  bool in_paste() const { return state_ == State::Paste; }
  // Just an Esc so far (or Esc Esc): whatever follows it is either here already or is not
  // part of it, once the reader has waited its escape delay.
  bool after_esc() const { return state_ == State::Esc; }

 private:
  enum class State { Ground, Esc, Csi, LinuxFn, Ss3, String, StringEsc, Paste };

  std::optional<Event> after_esc(char32_t ch);
  std::optional<Event> in_csi(char32_t ch);
  std::optional<Event> in_ss3(char32_t ch);
  std::optional<Event> in_string(char32_t ch);
  std::optional<Event> in_paste_text(char32_t ch);
  std::optional<Event> complete();
  std::optional<Event> restart(char32_t ch);

  State state_ = State::Ground;
  std::string seq_;    // the escape sequence so far
  bool alt_ = false;   // an Esc came first: what completes now is Alt+key, no key
  std::string paste_;  // the pasted text so far, as UTF-8
  std::optional<MouseReportAt> mouse_;
};

}  // namespace orv::screen
