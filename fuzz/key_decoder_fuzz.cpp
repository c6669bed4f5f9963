// Fuzzes the decoding of what a terminal sends into keys and pastes. Whatever arrives, no
// escape or other control character is ever a typed character, a paste never holds its
// own end marker, and after a pause and a paste's end the decoder reads a plain letter as
// that letter again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "require.h"
#include "screen/input_decoder.h"

namespace {

using orv::screen::Event;
using orv::screen::Key;
using orv::screen::KeyEvent;
using orv::screen::Paste;

using orv::fuzz::require;

void check(const std::optional<Event>& e) {
  if (!e) return;
  if (const auto* k = std::get_if<KeyEvent>(&*e)) {
    if (k->key == Key::Char) require(k->ch >= 0x20 && k->ch != 0x7F);
  } else if (const auto* p = std::get_if<Paste>(&*e)) {
    require(!p->text.empty());
    require(p->text.find("\033[201~") == std::string_view::npos);
    require(p->text.size() <= orv::screen::InputDecoder::kMaxPaste);
  } else {
    require(false);  // the decoder makes keys and pastes only
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::screen::InputDecoder d;
  for (std::size_t i = 0; i < size; ++i) {
    // A byte of 0xFF stands for a pause, 0xFE for a key ncurses decoded itself; any other
    // byte is one character (those above 0x7F as Latin-1 letters).
    if (data[i] == 0xFF) {
      check(d.idle());
    } else if (data[i] == 0xFE) {
      d.take_code();
    } else {
      check(d.feed(data[i]));
    }
  }
  check(d.idle());
  check(d.end_paste());
  require(!d.in_sequence() && !d.in_paste());
  const std::optional<Event> a = d.feed(U'a');
  require(a && std::get<KeyEvent>(*a) == (KeyEvent{Key::Char, U'a'}));
  return 0;
}
