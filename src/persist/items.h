// Reading ORVALIS2.CFG and POVRAY.DEF item by item.
//
// Both files are read as a sequence of text items, one after another from the
// start of the file. The reader works on bytes already in memory (the files
// are small and read whole first), so it is a pure unit: the same code runs in
// the program, the unit tests and the fuzzer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::persist {

// The one character the files treat as a blank. A tab is not a blank: it is
// kept in an item like any other character. The panel's writers never put a
// tab into these files, so a tab only comes from a hand-made file, and keeping
// it means a value holding one is not silently changed.
inline constexpr char kBlank = ' ';

// The text without the blanks at its start, at its end, or at both.
constexpr std::string_view trim_leading_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlank);
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}
constexpr std::string_view trim_trailing_blanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(kBlank);
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}
constexpr std::string_view trim_blanks(std::string_view text) {
  return trim_trailing_blanks(trim_leading_blanks(text));
}

// Reads items by these rules:
//  1. Blanks before an item are skipped.
//  2. An item that begins with a double quote runs to the next double quote
//     (or to the end of the input when no closing quote follows); both quotes
//     are dropped, and commas and line ends between them belong to the item.
//     After the closing quote, blanks are skipped; a comma or line end that
//     then follows is consumed. Any other character is not consumed: the next
//     item begins at it, so nothing after a quoted item is lost.
//  3. Any other item runs up to the first comma or the end of its line,
//     whichever comes first; the line end is consumed with it. Blanks at the
//     end of the item are removed.
//  4. An empty line, or a line of blanks, gives an empty item.
//  5. When an item ends at a comma, the next item begins right after the
//     comma; a comma as the very last byte is followed by one empty item.
//
// Line ends: CR LF is one line end. An LF alone is a line end too (files
// made with POSIX editors end their lines that way), and so is a CR alone
// (old editors of other systems end lines with it). Either way no unquoted
// item ever holds a CR or LF, which would show as a stray control character
// on a panel label.
//
// At the end of the input next() answers empty items, as often as asked; it
// never reads past the end. Every call made while at_end() is false consumes
// at least one byte or the pending item after a final comma, so a loop
// `while (!r.at_end()) r.next();` always ends, and no item is longer than
// the input.
class ItemReader {
 public:
  explicit ItemReader(std::string_view bytes);

  // The next item; empty once the input is used up.
  std::string next();

  // True when no item is left to read: the input is used up and no comma
  // is waiting for the item after it. An item read while this was false is
  // one that is really in the input.
  bool at_end() const;

 private:
  void skip_blanks();
  void consume_separator();
  std::string read_quoted();
  std::string read_plain();

  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool item_after_comma_ = false;
};

}  // namespace orv::persist
