#include "screen/controls/edit_lines.h"

#include <algorithm>

#include "screen/cells.h"
#include "screen/cp437.h"

namespace orv::screen::edit {
namespace {

bool continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

int size_of(std::string_view text) { return static_cast<int>(text.size()); }

}  // namespace

void LineIndex::rebuild(std::string_view text) {
  starts_.assign(1, 0);
  ends_.clear();
  widest_ = 0;
  const int n = size_of(text);
  int col = 0;
  for (int i = 0; i < n;) {
    const char c = text[i];
    if (c >= 0x20 && c < 0x7F) {  // printable ASCII, the bulk of any scene file
      ++col;
      ++i;
      continue;
    }
    if (c != '\r' && c != '\n') {
      const Glyph g = glyph_at(text, i, col);
      col += g.cells;
      i = g.next;
      continue;
    }
    ends_.push_back(i);
    widest_ = std::max(widest_, col);
    col = 0;
    i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
    starts_.push_back(i);
  }
  ends_.push_back(n);
  widest_ = std::max(widest_, col);
}

int LineIndex::line_of(int pos) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), pos);
  return std::max(0, static_cast<int>(after - starts_.begin()) - 1);
}

bool is_boundary(std::string_view text, int pos) {
  const int n = size_of(text);
  if (pos <= 0 || pos >= n) return true;
  if (text[pos - 1] == '\r' && text[pos] == '\n') return false;
  if (!continuation(text[pos])) return true;
  // Only the nearest byte before pos that is not a continuation byte can start a sequence
  // running over pos, and a sequence is at most four bytes long.
  int lead = pos - 1;
  while (lead >= 0 && lead >= pos - 3 && continuation(text[lead])) --lead;
  if (lead < 0 || lead < pos - 3) return true;
  std::size_t after = static_cast<std::size_t>(lead);
  decode_char(text, after);
  return static_cast<int>(after) <= pos;
}

int floor_boundary(std::string_view text, int pos) {
  pos = std::clamp(pos, 0, size_of(text));
  while (!is_boundary(text, pos)) --pos;
  return pos;
}

int ceil_boundary(std::string_view text, int pos) {
  pos = std::clamp(pos, 0, size_of(text));
  while (!is_boundary(text, pos)) ++pos;
  return pos;
}

int next_boundary(std::string_view text, int pos) {
  const int n = size_of(text);
  if (pos >= n) return n;
  if (text[pos] == '\r' && pos + 1 < n && text[pos + 1] == '\n') return pos + 2;
  std::size_t after = static_cast<std::size_t>(pos);
  decode_char(text, after);
  return static_cast<int>(after);
}

int prev_boundary(std::string_view text, int pos) {
  if (pos <= 0) return 0;
  return floor_boundary(text, pos - 1);
}

Glyph glyph_at(std::string_view text, int pos, int col) {
  if (text[pos] == '\t') return {U' ', kTabWidth - col % kTabWidth, pos + 1};
  std::size_t after = static_cast<std::size_t>(pos);
  char32_t ch = decode_char(text, after);
  // DEL is a control byte too; the screen shows its code page glyph.
  if (ch == 0x7F) ch = cp437(0x7F);
  return {ch, 1, static_cast<int>(after)};
}

}  // namespace orv::screen::edit
