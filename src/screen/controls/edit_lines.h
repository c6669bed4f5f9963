// The byte-level rules of the multi-line text box: where its lines start and end, and which
// byte positions a caret may stand at.
#pragma once

#include <string_view>
#include <vector>

namespace orv::screen::edit {

// Where each line of a text starts and where its characters end (before its line end).
// A line ends at CR LF, at a lone LF (files from POSIX tools) or at a lone CR; a text
// ending with a line end has one more, empty, line after it. After a change only the
// lines it touched are read again: the lines from the one before the change to the first
// line end after it; the lines below keep their layout and move by the change in length.
class LineIndex {
 public:
  LineIndex() = default;
  explicit LineIndex(std::string_view text) { rebuild(text); }
  void rebuild(std::string_view text);
  // Brings the index up to date after the bytes [from, from + removed) of the text it was
  // built for were replaced by the `added` bytes now at [from, from + added) of text.
  void update(std::string_view text, int from, int removed, int added);

  int count() const { return static_cast<int>(starts_.size()); }
  int start(int line) const { return starts_[line]; }
  // The position after the line's last character, where its line end begins.
  int end(int line) const { return ends_[line]; }
  // The line holding a byte position; a position on a line end belongs to the line it ends.
  int line_of(int pos) const;
  // Screen cells of the widest line, tabs expanded.
  int widest() const { return widest_; }

 private:
  // Reads the lines of text from `at`, a line start, into the three lists, until a line
  // end that begins at or after `until` (or the end of the text); returns the position
  // after that line end, or -1 at the end of the text.
  static int scan(std::string_view text, int at, int until, std::vector<int>& starts,
                  std::vector<int>& ends, std::vector<int>& widths);

  std::vector<int> starts_{0};
  std::vector<int> ends_{0};
  std::vector<int> widths_{0};  // screen cells of each line, tabs expanded
  int widest_ = 0;
  // The lines an update reads, kept between updates so a keystroke allocates nothing.
  std::vector<int> scratch_starts_, scratch_ends_, scratch_widths_;
  // The line line_of() found last: a key asks for the caret's line many times over, and
  // the answer is checked against the line's bounds before it is used again.
  mutable int last_line_ = 0;
};

inline constexpr int kTabWidth = 8;

// A caret may stand between characters: never inside a UTF-8 sequence (bytes that are not
// valid UTF-8 count one character each) nor between the CR and LF of a pair.
bool is_boundary(std::string_view text, int pos);
// The boundary at or before pos, and at or after it; pos is first kept within the text.
int floor_boundary(std::string_view text, int pos);
int ceil_boundary(std::string_view text, int pos);
// The boundary after the character at pos (a CR LF pair counts as one), and the one before.
int next_boundary(std::string_view text, int pos);
int prev_boundary(std::string_view text, int pos);

// One character of a line as the screen shows it.
struct Glyph {
  char32_t ch;  // what the cells show (a blank for a tab)
  int cells;    // 1, or up to 8 for a tab
  int next;     // the byte position after the character
};
// The character at pos, on a line whose screen column at pos is col.
Glyph glyph_at(std::string_view text, int pos, int col);

}  // namespace orv::screen::edit
