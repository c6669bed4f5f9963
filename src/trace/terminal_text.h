// Text from outside (a tracer's output, a file name, a scheduler's answer) made fit for the
// terminal, the one place it is done: escaped to be written to the terminal as it is, or
// read as the terminal showed it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::trace {

// Text from outside made safe to write to a terminal: C0 and C1 controls and DEL as
// escapes (\e, \r, \x9b...), bytes that are no UTF-8 as '?'; cut at `cap` bytes with "...".
inline constexpr std::size_t kAnnounceCap = 4096;
std::string printable(std::string_view text, std::size_t cap = kAnnounceCap);

// One line of a tracer's output as the terminal left it: what a carriage return went back
// over is gone, escape sequences and other control bytes are dropped, tabs become blanks.
// `ascii` says whether every byte left is below 0x80.
std::string as_left_on_terminal(std::string_view line, bool* ascii);

// How many bytes at the start of `text` are printable ASCII (0x20 to 0x7e): text the
// terminal shows as it stands, one cell a byte. Thirty-two bytes at a time where the
// processor has AVX2, else sixteen (SSE2).
std::size_t plain_ascii_prefix(std::string_view text);

}  // namespace orv::trace
