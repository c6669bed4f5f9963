// Terminal input to keys and pasted text: see input_decoder.h.
#include "screen/input_decoder.h"

#include <array>

#include "base/utf8.h"
#include "screen/cells.h"
#include "screen/terminal_map.h"

namespace orv::screen {
namespace {

constexpr char32_t kEsc = 27;
constexpr char kEscByte = 27;
constexpr std::size_t kMaxSequence = 64;  // longer ones are still swallowed, not kept
constexpr std::string_view kPasteStart = "\033[200~";
constexpr std::string_view kPasteEnd = "\033[201~";

constexpr KeyEvent plain(Key k) { return {k, 0, false}; }
constexpr KeyEvent shifted(Key k) { return {k, 0, true}; }

// Ctrl with a key the program gives no Ctrl meaning to is the key itself, and Ctrl+Shift
// the key with Shift, so Ctrl+Shift+End selects to the end of the text as Shift+End would
// to the end of the line. xterm's modifier numbers: 2 Shift, 5 Ctrl, 6 Ctrl+Shift.
// clang-format off
constexpr KeySequence kTable[] = {
    // Cursor keys: normal mode, application mode, xterm's modifier forms, rxvt's.
    {"\033[A", plain(Key::Up)},          {"\033OA", plain(Key::Up)},
    {"\033[B", plain(Key::Down)},        {"\033OB", plain(Key::Down)},
    {"\033[C", plain(Key::Right)},       {"\033OC", plain(Key::Right)},
    {"\033[D", plain(Key::Left)},        {"\033OD", plain(Key::Left)},
    {"\033[1;2A", shifted(Key::Up)},     {"\033[1;5A", plain(Key::Up)},
    {"\033[1;6A", shifted(Key::Up)},     {"\033[1;2B", shifted(Key::Down)},
    {"\033[1;5B", plain(Key::Down)},     {"\033[1;6B", shifted(Key::Down)},
    {"\033[1;2C", shifted(Key::Right)},  {"\033[1;5C", plain(Key::Right)},
    {"\033[1;6C", shifted(Key::Right)},  {"\033[1;2D", shifted(Key::Left)},
    {"\033[1;5D", plain(Key::Left)},     {"\033[1;6D", shifted(Key::Left)},
    {"\033[a", shifted(Key::Up)},        {"\033Oa", plain(Key::Up)},
    {"\033[b", shifted(Key::Down)},      {"\033Ob", plain(Key::Down)},
    {"\033[c", shifted(Key::Right)},     {"\033Oc", plain(Key::Right)},
    {"\033[d", shifted(Key::Left)},      {"\033Od", plain(Key::Left)},
    // Home and End: xterm both modes, VT220 and PuTTY, rxvt; then the modifier forms.
    {"\033[H", plain(Key::Home)},        {"\033[F", plain(Key::End)},
    {"\033OH", plain(Key::Home)},        {"\033OF", plain(Key::End)},
    {"\033[1~", plain(Key::Home)},       {"\033[4~", plain(Key::End)},
    {"\033[7~", plain(Key::Home)},       {"\033[8~", plain(Key::End)},
    {"\033[1;2H", shifted(Key::Home)},   {"\033[1;2F", shifted(Key::End)},
    {"\033[1;5H", plain(Key::CtrlHome)}, {"\033[1;5F", plain(Key::CtrlEnd)},
    {"\033[1;6H", shifted(Key::CtrlHome)}, {"\033[1;6F", shifted(Key::CtrlEnd)},
    {"\033[7$", shifted(Key::Home)},     {"\033[8$", shifted(Key::End)},
    {"\033[7^", plain(Key::CtrlHome)},   {"\033[8^", plain(Key::CtrlEnd)},
    {"\033[7@", shifted(Key::CtrlHome)}, {"\033[8@", shifted(Key::CtrlEnd)},
    // Insert, Delete, PgUp, PgDn: plain, xterm's modifier forms, rxvt's.
    {"\033[2~", plain(Key::Insert)},     {"\033[3~", plain(Key::Delete)},
    {"\033[5~", plain(Key::PgUp)},       {"\033[6~", plain(Key::PgDn)},
    {"\033[2;2~", shifted(Key::Insert)}, {"\033[2;5~", plain(Key::Insert)},
    {"\033[2;6~", shifted(Key::Insert)}, {"\033[3;2~", shifted(Key::Delete)},
    {"\033[3;5~", plain(Key::Delete)},   {"\033[3;6~", shifted(Key::Delete)},
    {"\033[5;2~", shifted(Key::PgUp)},   {"\033[5;5~", plain(Key::PgUp)},
    {"\033[5;6~", shifted(Key::PgUp)},   {"\033[6;2~", shifted(Key::PgDn)},
    {"\033[6;5~", plain(Key::PgDn)},     {"\033[6;6~", shifted(Key::PgDn)},
    {"\033[2$", shifted(Key::Insert)},   {"\033[3$", shifted(Key::Delete)},
    {"\033[5$", shifted(Key::PgUp)},     {"\033[6$", shifted(Key::PgDn)},
    {"\033[2^", plain(Key::Insert)},     {"\033[3^", plain(Key::Delete)},
    {"\033[5^", plain(Key::PgUp)},       {"\033[6^", plain(Key::PgDn)},
    {"\033[2@", shifted(Key::Insert)},   {"\033[3@", shifted(Key::Delete)},
    {"\033[5@", shifted(Key::PgUp)},     {"\033[6@", shifted(Key::PgDn)},
    // Function keys: xterm and VT100, VT220 and PuTTY (and rxvt), the Linux console.
    {"\033OP", plain(Key::F1)},          {"\033OQ", plain(Key::F2)},
    {"\033OR", plain(Key::F3)},          {"\033OS", plain(Key::F4)},
    {"\033[11~", plain(Key::F1)},        {"\033[12~", plain(Key::F2)},
    {"\033[13~", plain(Key::F3)},        {"\033[14~", plain(Key::F4)},
    {"\033[15~", plain(Key::F5)},        {"\033[17~", plain(Key::F6)},
    {"\033[18~", plain(Key::F7)},        {"\033[19~", plain(Key::F8)},
    {"\033[20~", plain(Key::F9)},        {"\033[21~", plain(Key::F10)},
    {"\033[23~", plain(Key::F11)},       {"\033[24~", plain(Key::F12)},
    {"\033[[A", plain(Key::F1)},         {"\033[[B", plain(Key::F2)},
    {"\033[[C", plain(Key::F3)},         {"\033[[D", plain(Key::F4)},
    {"\033[[E", plain(Key::F5)},
    // Shift+Tab, and Enter on the keypad in application mode.
    {"\033[Z", plain(Key::BackTab)},     {"\033OM", plain(Key::Enter)},
};
// clang-format on

bool is_final(char32_t ch) { return ch >= 0x40 && ch <= 0x7E; }
bool is_param_or_intermediate(char32_t ch) { return ch >= 0x20 && ch <= 0x3F; }

// rxvt ends its shifted keys with '$', which is an intermediate byte in any other
// sequence: "ESC [ digits $" is complete.
bool rxvt_shifted(std::string_view seq) {
  if (seq.size() < 4 || seq.back() != '$') return false;
  for (char c : seq.substr(2, seq.size() - 3))
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::span<const KeySequence> key_sequences() { return kTable; }

std::optional<KeyEvent> key_of_sequence(std::string_view bytes) {
  for (const KeySequence& s : kTable)
    if (s.bytes == bytes) return s.key;
  return std::nullopt;
}

std::optional<Event> InputDecoder::feed(char32_t ch) {
  switch (state_) {
    case State::Ground:
      if (ch == kEsc) {
        state_ = State::Esc;
        seq_.assign(1, kEscByte);
        return std::nullopt;
      }
      return KeyEvent(key_from_char(ch));
    case State::Esc:
      return after_esc(ch);
    case State::Csi:
      return in_csi(ch);
    case State::LinuxFn:
      if (ch < 0x20 || ch > 0x7E) return restart(ch);
      seq_ += static_cast<char>(ch);
      return complete();
    case State::Ss3:
      return in_ss3(ch);
    case State::String:
    case State::StringEsc:
      return in_string(ch);
    case State::Paste:
      return in_paste_text(ch);
  }
  return std::nullopt;
}

std::optional<Event> InputDecoder::after_esc(char32_t ch) {
  switch (ch) {
    case U'[':
      state_ = State::Csi;
      seq_ += '[';
      return std::nullopt;
    case U'O':
      state_ = State::Ss3;
      seq_ += 'O';
      return std::nullopt;
    case U']':
    case U'P':
    case U'_':
      state_ = State::String;
      return std::nullopt;
    case kEsc:
      // Esc Esc: the first is Alt for whatever the second begins.
      alt_ = true;
      seq_.assign(1, kEscByte);
      return std::nullopt;
    default:
      // Alt with a character or a control key.
      state_ = State::Ground;
      alt_ = false;
      return std::nullopt;
  }
}

std::optional<Event> InputDecoder::in_csi(char32_t ch) {
  if (ch > 0x7E || ch < 0x20) return restart(ch);  // not part of any sequence
  if (seq_.size() < kMaxSequence) seq_ += static_cast<char>(ch);
  if (seq_ == "\033[[") {
    state_ = State::LinuxFn;
    return std::nullopt;
  }
  if (is_final(ch) || rxvt_shifted(seq_)) return complete();
  if (is_param_or_intermediate(ch)) return std::nullopt;
  return restart(ch);
}

// SS3 is followed by one final character; old xterms put a modifier digit before it.
std::optional<Event> InputDecoder::in_ss3(char32_t ch) {
  if (ch > 0x7E || ch < 0x20) return restart(ch);
  if (seq_.size() < kMaxSequence) seq_ += static_cast<char>(ch);
  if (is_final(ch)) return complete();
  if ((ch >= U'0' && ch <= U'9') || ch == U';') return std::nullopt;
  return restart(ch);
}

// OSC, DCS and APC strings run to ST (Esc \) or BEL; an Esc followed by anything else
// ends the string and begins a new sequence.
std::optional<Event> InputDecoder::in_string(char32_t ch) {
  if (state_ == State::StringEsc) {
    if (ch == U'\\') {
      state_ = State::Ground;
      alt_ = false;
      return std::nullopt;
    }
    state_ = State::Esc;
    seq_.assign(1, kEscByte);
    alt_ = false;
    return after_esc(ch);
  }
  if (ch == 7) {
    state_ = State::Ground;
    alt_ = false;
  } else if (ch == kEsc) {
    state_ = State::StringEsc;
  }
  return std::nullopt;
}

std::optional<Event> InputDecoder::in_paste_text(char32_t ch) {
  // Past the limit only the last few characters are kept, to see the end marker come.
  while (paste_.size() >= kMaxPaste + kPasteEnd.size()) paste_.erase(kMaxPaste, 1);
  paste_ += base::utf8::encode(ch);
  if (!paste_.ends_with(kPasteEnd)) return std::nullopt;
  paste_.resize(paste_.size() - kPasteEnd.size());
  return end_paste();
}

std::optional<Event> InputDecoder::complete() {
  const bool alt = alt_;
  state_ = State::Ground;
  alt_ = false;
  if (seq_ == kPasteStart) {
    state_ = State::Paste;
    paste_.clear();
    return std::nullopt;
  }
  if (std::optional<MouseReportAt> m = sgr_mouse_report(seq_)) {
    mouse_ = m;
    // An Esc just before a click is still Esc.
    return alt ? std::optional<Event>(KeyEvent{Key::Esc}) : std::nullopt;
  }
  if (alt) return std::nullopt;
  if (std::optional<KeyEvent> key = key_of_sequence(seq_)) return *key;
  return std::nullopt;
}

std::optional<MouseReportAt> sgr_mouse_report(std::string_view seq) {
  constexpr std::string_view kLead = "\033[<";
  if (!seq.starts_with(kLead) || seq.size() < kLead.size() + 6) return std::nullopt;
  const char final = seq.back();
  if (final != 'M' && final != 'm') return std::nullopt;
  int values[3] = {0, 0, 0};
  std::size_t n = 0;
  bool digits = false;
  for (const char c : seq.substr(kLead.size(), seq.size() - kLead.size() - 1)) {
    if (c >= '0' && c <= '9') {
      if (n >= 3 || values[n] > 100000) return std::nullopt;
      values[n] = values[n] * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && digits && n < 2) {
      ++n;
      digits = false;
    } else {
      return std::nullopt;
    }
  }
  if (n != 2 || !digits || values[1] < 1 || values[2] < 1) return std::nullopt;
  const int b = values[0];
  MouseReportAt at{MouseReport::Motion, values[2] - 1, values[1] - 1};
  if (b & 64) {
    if ((b & 3) > 1 || final == 'm') return std::nullopt;
    at.report = (b & 3) == 0 ? MouseReport::WheelUp : MouseReport::WheelDown;
  } else if (b & 32) {
    at.report = MouseReport::Motion;
  } else if ((b & 3) == 0) {
    at.report = final == 'M' ? MouseReport::Press : MouseReport::Release;
  } else {
    return std::nullopt;
  }
  return at;
}

// A character that cannot continue the sequence: the sequence so far is dropped, and the
// character is read as if it came first.
std::optional<Event> InputDecoder::restart(char32_t ch) {
  state_ = State::Ground;
  alt_ = false;
  return feed(ch);
}

std::optional<Event> InputDecoder::idle() {
  const State was = state_;
  if (was == State::Paste || was == State::Ground) return std::nullopt;
  const bool alt = alt_;
  state_ = State::Ground;
  alt_ = false;
  if (was == State::Esc && !alt) return KeyEvent{Key::Esc};
  return std::nullopt;
}

std::optional<Event> InputDecoder::end_paste() {
  if (state_ != State::Paste) return std::nullopt;
  state_ = State::Ground;
  if (paste_.size() > kMaxPaste) paste_.resize(kMaxPaste);
  Paste p{std::move(paste_)};
  paste_.clear();
  if (p.text.empty()) return std::nullopt;
  return p;
}

bool InputDecoder::take_code() {
  if (state_ == State::Ground) return true;
  if (state_ != State::Paste) {
    state_ = State::Ground;
    alt_ = false;
  }
  return false;
}

}  // namespace orv::screen
