#include "screen/controls/edit_lines.h"

#include <algorithm>

#include "base/utf8.h"
#include "screen/cells.h"
#include "screen/cp437.h"

namespace orv::screen::edit {
namespace {

int size_of(std::string_view text) { return static_cast<int>(text.size()); }

}  // namespace

int LineIndex::scan(std::string_view text, int at, int until, std::vector<int>& starts,
                    std::vector<int>& ends, std::vector<int>& widths) {
  const int n = size_of(text);
  starts.push_back(at);
  int col = 0;
  for (int i = at; i < n;) {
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
    ends.push_back(i);
    widths.push_back(col);
    const int line_end = i;
    i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
    if (line_end >= until) return i;
    col = 0;
    starts.push_back(i);
  }
  ends.push_back(n);
  widths.push_back(col);
  return -1;
}

void LineIndex::rebuild(std::string_view text) {
  starts_.clear();
  ends_.clear();
  widths_.clear();
  scan(text, 0, size_of(text) + 1, starts_, ends_, widths_);
  widest_ = *std::max_element(widths_.begin(), widths_.end());
}

// The scan starts at the line holding the byte before the change: a line start at the
// change itself may stop being one (an LF typed after a lone CR joins it into a pair).
// It stops at the first line end wholly after the change; what follows is the same bytes
// as before, so from the line start after it on the old lines hold, moved by the change.
void LineIndex::update(std::string_view text, int from, int removed, int added) {
  const int first = line_of(std::max(0, from - 1));
  const int delta = added - removed;
  std::vector<int>& starts = scratch_starts_;
  std::vector<int>& ends = scratch_ends_;
  std::vector<int>& widths = scratch_widths_;
  starts.clear();
  ends.clear();
  widths.clear();
  const int next = scan(text, starts_[first], from + added, starts, ends, widths);
  // The first old line that holds: the one starting where the scan stopped, before the
  // change moved it; a scan that ran to the end of the text replaces every line.
  int keep = count();
  if (next >= 0) {
    keep = static_cast<int>(std::lower_bound(starts_.begin() + first, starts_.end(), next - delta) -
                            starts_.begin());
    // Cannot happen for a change described truthfully; a full read keeps the index right.
    if (keep == count() || starts_[keep] != next - delta) {
      rebuild(text);
      return;
    }
  }
  const bool widest_lost = std::any_of(widths_.begin() + first, widths_.begin() + keep,
                                       [&](int w) { return w >= widest_; });
  const auto splice = [&](std::vector<int>& old, const std::vector<int>& now) {
    old.erase(old.begin() + first, old.begin() + keep);
    old.insert(old.begin() + first, now.begin(), now.end());
  };
  splice(starts_, starts);
  splice(ends_, ends);
  splice(widths_, widths);
  const int moved = first + static_cast<int>(starts.size());
  if (delta != 0) {
    for (std::size_t i = moved; i < starts_.size(); ++i) {
      starts_[i] += delta;
      ends_[i] += delta;
    }
  }
  const int wider = *std::max_element(widths.begin(), widths.end());
  if (wider >= widest_)
    widest_ = wider;
  else if (widest_lost)
    widest_ = *std::max_element(widths_.begin(), widths_.end());
}

int LineIndex::line_of(int pos) const {
  const int n = count(), last = last_line_;
  if (last < n && starts_[last] <= pos && (last + 1 == n || pos < starts_[last + 1])) return last;
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), pos);
  last_line_ = std::max(0, static_cast<int>(after - starts_.begin()) - 1);
  return last_line_;
}

bool is_boundary(std::string_view text, int pos) {
  const int n = size_of(text);
  if (pos <= 0 || pos >= n) return true;
  if (text[pos - 1] == '\r' && text[pos] == '\n') return false;
  if (!base::utf8::is_continuation(text[pos])) return true;
  // Only the nearest byte before pos that is not a continuation byte can start a sequence
  // running over pos, and a sequence is at most four bytes long.
  int lead = pos - 1;
  while (lead >= 0 && lead >= pos - 3 && base::utf8::is_continuation(text[lead])) --lead;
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
