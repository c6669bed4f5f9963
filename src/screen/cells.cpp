/*
 * Turns byte strings into character cells and draws them into a fixed grid of kRows by kCols,
 * stored row after row. Bytes become characters in decode_char, and measuring, cutting and drawing
 * all step through text as it does, so a measured width agrees with the cells drawn. Drawing keeps
 * within clip_, whereas move_rows is bounded by the screen alone. first_difference and row_text
 * turn the cells back into readable text.
 */
#include "screen/cells.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"
#include "screen/cp437.h"

namespace orv::screen {
namespace {

// Line-drawing characters by style (1 single, 2 double): horizontal, vertical, and the
// corners top-left, top-right, bottom-left, bottom-right.
struct LineSet {
  char32_t h, v, tl, tr, bl, br;
};
constexpr LineSet kSingle{U'\u2500', U'\u2502', U'\u250C', U'\u2510', U'\u2514', U'\u2518'};
constexpr LineSet kDouble{U'\u2550', U'\u2551', U'\u2554', U'\u2557', U'\u255A', U'\u255D'};
// Any style other than 2 draws single lines.
const LineSet& lines(int style) { return style == 2 ? kDouble : kSingle; }

}  // namespace

// `pos` must lie inside `bytes`; it moves on by at least one, so loops over a text end. The bytes
// C3 A9 form one UTF-8 character and one cell. A high byte that starts no valid sequence is taken
// alone as code page 437, and a byte below 0x20 becomes that page's glyph.
char32_t decode_char(std::string_view bytes, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead < 0x20 ? cp437(lead) : lead;
  }
  if (const std::size_t len = base::utf8::sequence_length(bytes, pos); len > 1) {
    const char32_t ch = base::utf8::decode(bytes, pos, len);
    pos += len;
    return ch;
  }
  ++pos;
  return cp437(lead);
}

// A byte below 0x80 is one character of one cell, whatever it is; only the others need
// decoding to be counted.
int display_width(std::string_view bytes) {
  int n = 0;
  for (std::size_t pos = 0; pos < bytes.size(); ++n) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80)
      ++pos;
    else
      decode_char(bytes, pos);
  }
  return n;
}

// The result is a view into `bytes`, valid only as long as they are, and it ends between
// characters, not inside a sequence.
std::string_view fit_cells(std::string_view bytes, int cells) {
  std::size_t pos = 0;
  for (int n = 0; n < cells && pos < bytes.size(); ++n) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80)
      ++pos;
    else
      decode_char(bytes, pos);
  }
  return bytes.substr(0, pos);
}

std::string cut_to_cells(std::string_view text, int cells, std::string_view mark, bool pad) {
  std::string out;
  if (display_width(text) <= cells) {
    out = text;
  } else {
    // The mark's width comes off first: 12 cells of text cut to 10 with a mark of 3 keep 7 cells,
    // then the mark.
    out = fit_cells(text, std::max(0, cells - display_width(mark)));
    out += mark;
  }
  if (pad) out.append(static_cast<std::size_t>(std::max(0, cells - display_width(out))), ' ');
  return out;
}

void CellBuffer::put_char(int row, int col, char32_t ch) {
  // Only the character changes; the cell keeps its colours.
  if (clip_.contains(row, col)) cells_[row * kCols + col].ch = ch;
}

void CellBuffer::put_run(int row, int col, const Cell* cells, int count) {
  if (row_clipped(row)) return;
  // `to` is one past the last column. Five cells put at column -2 with the clip starting at 0 give
  // from 0 and to 3, so the first two source cells are skipped.
  const int from = std::max(col, clip_.col), to = std::min(col + count, clip_.col + clip_.width);
  if (from < to) std::copy(cells + (from - col), cells + (to - col), &cells_[row * kCols + from]);
}

void CellBuffer::move_rows(const Rect& area, int rows) {
  const Rect a = area.intersect(kScreen);
  // A shift by the area's height or more would leave no row to copy, so nothing changes.
  if (a.empty() || rows == 0 || std::abs(rows) >= a.height) return;
  auto row_at = [&](int r) { return cells_.begin() + r * kCols + a.col; };
  if (rows > 0) {
    // Positive `rows` moves the content up. For rows 2 to 6 and a shift of 2, row 4 goes to 2, 5
    // to 3 and 6 to 4; rows 5 and 6 keep their old content for the caller to redraw. Going from
    // the top down reads each row before it is overwritten.
    for (int r = a.row; r + rows <= a.bottom(); ++r)
      std::copy_n(row_at(r + rows), a.width, row_at(r));
  } else {
    // Moving down runs from the bottom up for the same reason.
    for (int r = a.bottom(); r + rows >= a.row; --r)
      std::copy_n(row_at(r + rows), a.width, row_at(r));
  }
}

void CellBuffer::fill(const Cell& cell) {
  if (clip_.row == 0 && clip_.col == 0 && clip_.height == kRows && clip_.width == kCols) {
    cells_.fill(cell);
    return;
  }
  for (int row = clip_.row; row <= clip_.bottom(); ++row)
    std::fill_n(cells_.begin() + row * kCols + clip_.col, clip_.width, cell);
}

void CellBuffer::fill(const Rect& r, char32_t ch, int fg, int bg) {
  const Rect area = r.intersect(clip_);
  // Colours are cut to four bits, so 16 becomes 0.
  const Cell cell{ch, static_cast<std::uint8_t>(fg & 15), static_cast<std::uint8_t>(bg & 15)};
  for (int row = area.row; row < area.row + area.height; ++row)
    std::fill_n(cells_.begin() + row * kCols + area.col, area.width, cell);
}

int CellBuffer::text(int row, int col, std::string_view bytes, int fg, int bg, int max_width) {
  int used = 0;
  // A clipped row still reports the width the text would take, so a caller adding up columns gets
  // the same positions whether or not the row is drawn.
  if (row_clipped(row)) return std::min(display_width(bytes), std::max(0, max_width));
  for (std::size_t pos = 0; pos < bytes.size() && used < max_width; ++used)
    put(row, col + used, decode_char(bytes, pos), fg, bg);
  return used;
}

void CellBuffer::hline(int row, int col, int width, int style, int fg, int bg) {
  if (row_clipped(row)) return;
  for (int i = 0; i < width; ++i) put(row, col + i, lines(style).h, fg, bg);
}

void CellBuffer::vline(int row, int col, int height, int style, int fg, int bg) {
  if (col < clip_.col || col > clip_.right()) return;
  for (int i = 0; i < height; ++i) put(row + i, col, lines(style).v, fg, bg);
}

void CellBuffer::box(const Rect& r, int style, int fg, int bg) {
  // Anything smaller has no room for four separate corners. At exactly 2 by 2 the sides have
  // length 0 and only the corners are drawn.
  if (r.height < 2 || r.width < 2) return;
  const LineSet& l = lines(style);
  hline(r.row, r.col + 1, r.width - 2, style, fg, bg);
  hline(r.bottom(), r.col + 1, r.width - 2, style, fg, bg);
  vline(r.row + 1, r.col, r.height - 2, style, fg, bg);
  vline(r.row + 1, r.right(), r.height - 2, style, fg, bg);
  put(r.row, r.col, l.tl, fg, bg);
  put(r.row, r.right(), l.tr, fg, bg);
  put(r.bottom(), r.col, l.bl, fg, bg);
  put(r.bottom(), r.right(), l.br, fg, bg);
}

namespace {

std::string describe(const Cell& c) {
  static constexpr const char* kNames[16] = {
      "black",      "blue",           "green",  "cyan",        "red",          "magenta",
      "brown",      "white",          "grey",   "bright blue", "bright green", "bright cyan",
      "bright red", "bright magenta", "yellow", "bright white"};
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.ch));
  const auto name = [](int colour) {
    return colour < 16 ? std::string(kNames[colour]) : "colour " + std::to_string(colour);
  };
  std::string out =
      "'" + base::utf8::encode(c.ch) + "' " + code + " " + name(c.fg) + " on " + name(c.bg);
  // Named only when it is not 0, so that cells alike in character and colours can still be told
  // apart in the message.
  if (c.spare != 0) out += " (spare " + std::to_string(c.spare) + ")";
  return out;
}

}  // namespace

// Goes row by row from the top left and stops at the first unequal cell; an empty string means the
// buffers match.
std::string first_difference(const CellBuffer& expected, const CellBuffer& found) {
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      const Cell& e = expected.at(row, col);
      const Cell& f = found.at(row, col);
      if (e == f) continue;
      return "row " + std::to_string(row) + ", column " + std::to_string(col) + ": expected " +
             describe(e) + ", found " + describe(f);
    }
  }
  return {};
}

std::string CellBuffer::row_text(int row) const {
  std::string out;
  // One character per column, trailing blanks included; line-drawing characters take several
  // bytes, so the string may be longer than kCols.
  for (int col = 0; col < kCols; ++col) out += base::utf8::encode(at(row, col).ch);
  return out;
}

}  // namespace orv::screen
