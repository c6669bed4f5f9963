/*
 * Runs the output byte by byte through a small state machine and records the modes it leaves
 * behind. The current state, the CSI text gathered so far and the pending G set are members, so a
 * sequence cut between two calls carries on where it stopped. A finished CSI sequence goes to
 * csi(), which stores what it switched, and private_mode() falls back to the starting default for
 * a mode not stored there.
 */
#include "mode_tracker.h"

#include <cstdlib>

namespace orv::test {

bool ModeTracker::private_mode(int mode) const {
  const auto it = modes_.find(mode);
  return it != modes_.end() ? it->second : default_private_mode(mode);
}

std::string ModeTracker::private_mode_name(int mode) {
  switch (mode) {
    case 1:
      return "application cursor keys";
    case 7:
      return "autowrap";
    case 12:
      return "blinking cursor";
    case 25:
      return "cursor shown";
    case 47:
    case 1047:
    case 1049:
      return "alternate screen";
    case 1000:
      return "mouse click reports";
    case 1001:
      return "mouse highlight tracking";
    case 1002:
      return "mouse drag reports";
    case 1003:
      return "mouse motion reports";
    case 1004:
      return "focus reports";
    case 1005:
      return "UTF-8 mouse encoding";
    case 1006:
      return "SGR mouse encoding";
    case 1015:
      return "urxvt mouse encoding";
    case 1048:
      return "saved cursor";
    case 2004:
      return "bracketed paste";
    default:
      return "mode " + std::to_string(mode);
  }
}

// For "?1006;1000" and 'h' the loop reads "1006" at offset 1, then "1000" at offset 6, and stores
// both as on. Other CSI sequences leave the modes alone.
void ModeTracker::csi(std::string_view body, char final) {
  if (body.empty() || body[0] != '?' || (final != 'h' && final != 'l')) return;
  const bool on = final == 'h';
  std::size_t start = 1;
  while (start <= body.size()) {
    std::size_t end = body.find(';', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string number(body.substr(start, end - start));
    // An empty parameter is skipped because atoi would turn it into mode 0.
    if (!number.empty()) modes_[std::atoi(number.c_str())] = on;
    start = end + 1;
  }
}

void ModeTracker::process(std::string_view bytes) {
  for (const char c : bytes) {
    switch (state_) {
      case State::Ground:
        if (c == '\x1b') {
          state_ = State::Esc;
        } else if (c == '\x0e') {
          shift_ = 1;
        } else if (c == '\x0f') {
          shift_ = 0;
        }
        break;
      case State::Esc:
        // Ground is the default result, so an escape this switch does not follow ends after one
        // byte. The branches that need more input overwrite it.
        state_ = State::Ground;
        if (c == '[') {
          body_.clear();
          state_ = State::Csi;
        } else if (c == '(' || c == ')' || c == '*' || c == '+') {
          // Gives 0..3, which keeps the index into charsets_ in range.
          designate_ = c == '(' ? 0 : c == ')' ? 1 : c == '*' ? 2 : 3;
          state_ = State::Designate;
        } else if (c == '=') {
          keypad_application_ = true;
        } else if (c == '>') {
          keypad_application_ = false;
        } else if (c == ']' || c == 'P' || c == '_' || c == '^') {
          state_ = State::String;  // OSC, DCS, APC, PM: skipped to their end
        } else if (c == 'c') {
          *this = ModeTracker();  // RIS: the terminal as it starts
        } else if (c == '\x1b') {
          state_ = State::Esc;
        }
        break;
      case State::Csi:
        if (c >= 0x40 && c <= 0x7e) {
          csi(body_, c);
          state_ = State::Ground;
        } else if (c == '\x1b') {
          state_ = State::Esc;  // cut short by a new sequence
        } else if (body_.size() < 256) {
          // Past 256 bytes the rest is dropped, but the state stays Csi until a final byte comes.
          body_ += c;
        }
        break;
      case State::Designate:
        charsets_[designate_] = c;
        state_ = State::Ground;
        break;
      case State::String:
        if (c == '\x07') {
          state_ = State::Ground;
        } else if (c == '\x1b') {
          // ESC may begin the two-byte terminator, whose backslash can arrive in the next call.
          state_ = State::StringEsc;
        }
        break;
      case State::StringEsc:
        state_ = c == '\\' ? State::Ground : State::String;
        break;
    }
  }
}

}  // namespace orv::test
