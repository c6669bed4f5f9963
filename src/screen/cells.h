// The 80x25 screen of character cells that every form is drawn into.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv::screen {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

// The sixteen text-mode colours, by their DOS numbers.
enum Colour : std::uint8_t {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kWhite,
  kGrey,
  kBrightBlue,
  kBrightGreen,
  kBrightCyan,
  kBrightRed,
  kBrightMagenta,
  kYellow,
  kBrightWhite
};

// One character cell: a Unicode character and a DOS attribute (text and background colour).
// Every byte of it is a member (no padding), so rows of cells compare as plain memory.
struct Cell {
  char32_t ch = U' ';
  std::uint8_t fg = kWhite;
  std::uint8_t bg = kBlack;
  std::uint16_t spare = 0;  // always 0
  bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 8, "a cell is eight bytes, all of them members");

struct Rect {
  int row = 0, col = 0, height = 0, width = 0;
  bool contains(int r, int c) const {
    return r >= row && r < row + height && c >= col && c < col + width;
  }
  int bottom() const { return row + height - 1; }
  int right() const { return col + width - 1; }
  bool empty() const { return height <= 0 || width <= 0; }
  // The cells both rectangles cover (empty when they do not meet).
  Rect intersect(const Rect& o) const {
    const int r0 = std::max(row, o.row), c0 = std::max(col, o.col);
    const int r1 = std::min(row + height, o.row + o.height);
    const int c1 = std::min(col + width, o.col + o.width);
    return {r0, c0, std::max(0, r1 - r0), std::max(0, c1 - c0)};
  }
  bool meets(const Rect& o) const { return !intersect(o).empty(); }
};

struct Cursor {
  int row = 0, col = 0;
};

class CellBuffer {
 public:
  CellBuffer() { fill(Cell{}); }

  const Cell& at(int row, int col) const { return cells_[row * kCols + col]; }
  // The kCols cells of a row, left to right.
  const Cell* row(int r) const { return &cells_[r * kCols]; }
  static bool inside(int row, int col) {
    return row >= 0 && row < kRows && col >= 0 && col < kCols;
  }

  // Drawing changes only the cells inside the clip area (the whole screen unless set), so a
  // part of the screen can be drawn again by drawing everything that covers it.
  void set_clip(const Rect& area) { clip_ = area.intersect(kScreen); }
  void clear_clip() { clip_ = kScreen; }
  const Rect& clip() const { return clip_; }
  // True when a drawing on the row can change nothing: it lies outside the clip area.
  bool row_clipped(int row) const { return row < clip_.row || row > clip_.bottom(); }

  void put(int row, int col, char32_t ch, int fg, int bg) {
    if (clip_.contains(row, col))
      cells_[row * kCols + col] =
          Cell{ch, static_cast<std::uint8_t>(fg & 15), static_cast<std::uint8_t>(bg & 15)};
  }
  // Sets only the character, keeping the cell's colours.
  void put_char(int row, int col, char32_t ch);
  // Sets a cell as it is, colours and all.
  void put_cell(int row, int col, const Cell& cell) {
    if (clip_.contains(row, col)) cells_[row * kCols + col] = cell;
  }
  // Sets count cells from (row, col) as they are, those outside the clip area left alone.
  void put_run(int row, int col, const Cell* cells, int count);
  void fill(const Cell& cell);
  void fill(const Rect& r, char32_t ch, int fg, int bg);
  // Draws bytes (UTF-8, any invalid byte shown as its code page 437 glyph) from (row, col),
  // at most max_width cells, clipped to the screen. Returns the number of cells used.
  int text(int row, int col, std::string_view bytes, int fg, int bg, int max_width = kCols);
  // Single (style 1) or double (style 2) line box around r.
  void box(const Rect& r, int style, int fg, int bg);
  void hline(int row, int col, int width, int style, int fg, int bg);
  // Moves the cells of `area` up by `rows` rows inside it (down for a negative count), as a
  // view scrolls; the rows left behind keep what they held, for drawing again. The clip area
  // does not apply.
  void move_rows(const Rect& area, int rows);
  void vline(int row, int col, int height, int style, int fg, int bg);

  std::string row_text(int row) const;  // UTF-8, for tests and notices

  // The rows that may differ from the frame shown before this one, one bit a row; all of
  // them unless whoever draws the buffer says fewer. A terminal compares only these.
  using RowMask = std::uint32_t;
  static constexpr RowMask kAllRows = (RowMask{1} << kRows) - 1;
  static RowMask rows_of(const Rect& area) {
    const Rect r = area.intersect(kScreen);
    return r.empty() ? 0 : ((RowMask{1} << r.height) - 1) << r.row;
  }
  RowMask changed_rows() const { return changed_rows_; }
  void set_changed_rows(RowMask rows) { changed_rows_ = rows & kAllRows; }
  bool row_changed(int row) const { return (changed_rows_ >> row) & 1; }

  // Two buffers are equal when their cells are; the clip area and the changed rows are
  // drawing state.
  bool operator==(const CellBuffer& o) const { return cells_ == o.cells_; }

 private:
  static constexpr Rect kScreen{0, 0, kRows, kCols};
  std::array<Cell, kRows * kCols> cells_;
  Rect clip_ = kScreen;
  RowMask changed_rows_ = kAllRows;
};

// Decodes one character from bytes at pos: a valid UTF-8 sequence gives its character, any
// other byte gives its code page 437 glyph. Advances pos past what was used.
char32_t decode_char(std::string_view bytes, std::size_t& pos);
// Number of screen cells the bytes take (one per decoded character).
int display_width(std::string_view bytes);
// The longest start of the bytes that takes at most `cells` screen cells, never cutting a
// character in two.
std::string_view fit_cells(std::string_view bytes, int cells);
// The text in `cells` screen cells, the one way the program cuts text to a width: when it
// takes more, cut between characters with `mark` ("...", "~") in its last cells; with `pad`,
// a shorter text is filled out with blanks to take them all.
std::string cut_to_cells(std::string_view text, int cells, std::string_view mark = {},
                         bool pad = false);

// The first cell, row by row, in which two screens differ, as the debug build's paint check
// reports it: "row R, column C: expected 'x' U+0078 white on black, found ..."; empty when
// the screens are the same.
std::string first_difference(const CellBuffer& expected, const CellBuffer& found);

}  // namespace orv::screen
