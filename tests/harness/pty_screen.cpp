// PtyTerminal: reading the parsed screen.
#include <cstdio>
#include <string>

#include "base/utf8.h"
#include "pty_vterm.h"

namespace orv::test {

namespace {

// libvterm marks the right half of a double-width character this way.
constexpr uint32_t kWideContinuation = 0xffffffff;

// Gives -1 for the terminal's default colour, 0 to 255 for a palette entry and -2 for a direct RGB
// colour. The default is tested first so that it stays distinct from whatever palette entry might
// look the same.
int palette_index(const VTermColor& c, bool is_default) {
  if (is_default) return -1;
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;
}

// Here -1 still means the default colour, while dos_colour_from_index() uses -1 for "no match", so
// a miss is turned into -2. An incoming -2 matches nothing either and stays -2.
int dos_colour(int index) {
  if (index == -1) return -1;
  int dos = dos_colour_from_index(index);
  return dos >= 0 ? dos : -2;
}

// xterm's default palette: 16 system colours, a 6x6x6 cube, 24 greys. (libvterm's
// own cube uses other levels, which would not match what a user sees.)
std::uint32_t xterm_rgb(int index) {
  static constexpr std::uint32_t kSystem[16] = {
      0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
      0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff};
  static constexpr std::uint32_t kLevel[6] = {0x00, 0x5f, 0x87, 0xaf, 0xd7, 0xff};
  if (index < 16) return kSystem[index];
  // Greys must be handled before the cube: 232 would give i = 216 and 216 / 36 = 6, past the end
  // of kLevel. The ramp runs from 0x080808 at 232 to 0xeeeeee at 255.
  if (index >= 232) {
    std::uint32_t grey = 8 + 10 * static_cast<std::uint32_t>(index - 232);
    return grey << 16 | grey << 8 | grey;
  }
  // The index is a three-digit base-6 number, red first: 208 gives i = 192, digits 5, 2, 0, hence
  // 0xff8700.
  int i = index - 16;
  return kLevel[i / 36] << 16 | kLevel[i / 6 % 6] << 8 | kLevel[i % 6];
}

// Takes the colour by value because libvterm converts it in place. Only negative indexes, the
// default and direct colours, reach that conversion.
std::uint32_t rgb(const VTermScreen* screen, VTermColor c, int index) {
  if (index >= 0) return xterm_rgb(index);
  vterm_screen_convert_color_to_rgb(screen, &c);
  return (std::uint32_t{c.rgb.red} << 16) | (std::uint32_t{c.rgb.green} << 8) | c.rgb.blue;
}

}  // namespace

int dos_colour_from_index(int index) {
  // xterm-256 index of each DOS colour, in DOS order.
  static constexpr int kVga256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                      240, 63, 83, 87, 203, 207, 227, 231};
  // DOS colour of each ANSI colour, in ANSI order: black red green yellow blue magenta cyan white.
  static constexpr int kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // ANSI and DOS order swap red with blue and yellow with cyan; the bright half keeps its offset
  // of 8. Index 12, bright blue, gives 1 + 8 = 9.
  if (index >= 0 && index < 16) return kAnsiToDos[index % 8] + (index >= 8 ? 8 : 0);
  for (int dos = 0; dos < 16; ++dos) {
    if (kVga256[dos] == index) return dos;
  }
  return -1;
}

std::string Cell::text() const {
  std::string out;
  for (char32_t c : ch) out += base::utf8::encode(c);
  return out;
}

Cell PtyTerminal::cell(int row, int col) const {
  Cell out;
  VTermScreenCell vc{};
  // A position off the screen reads as a blank, so callers may run past an edge without checking.
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_ ||
      !vterm_screen_get_cell(vt_->screen, VTermPos{row, col}, &vc)) {
    out.ch.assign(1, U' ');  // assigned from a literal, GCC 12 warns (-Wrestrict)
    return out;
  }
  // The list ends at the first zero; entries after the first are combining marks.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i] != 0; ++i) {
    if (vc.chars[i] != kWideContinuation) out.ch += static_cast<char32_t>(vc.chars[i]);
  }
  // A never-written cell becomes a space to keep columns aligned, but the right half of a wide
  // character stays empty, or a false blank would follow it.
  if (out.ch.empty() && vc.chars[0] != kWideContinuation) out.ch.assign(1, U' ');
  out.fg_index = palette_index(vc.fg, VTERM_COLOR_IS_DEFAULT_FG(&vc.fg));
  out.bg_index = palette_index(vc.bg, VTERM_COLOR_IS_DEFAULT_BG(&vc.bg));
  out.fg = dos_colour(out.fg_index);
  out.bg = dos_colour(out.bg_index);
  out.fg_rgb = rgb(vt_->screen, vc.fg, out.fg_index);
  out.bg_rgb = rgb(vt_->screen, vc.bg, out.bg_index);
  out.bold = vc.attrs.bold;
  out.underline = vc.attrs.underline != VTERM_UNDERLINE_OFF;
  out.blink = vc.attrs.blink;
  out.reverse = vc.attrs.reverse;
  out.wide = vc.width == 2;
  return out;
}

// The right half of a wide character has no text of its own (its ch is empty).
std::string PtyTerminal::text_at(int row, int col, int width) const {
  // The width counts columns, not bytes or characters.
  std::string out;
  for (int c = col; c < col + width; ++c) out += cell(row, c).text();
  return out;
}

std::string PtyTerminal::row_text(int row) const { return text_at(row, 0, cols_); }

std::string PtyTerminal::screen_text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    if (r > 0) out += '\n';
    out += row_text(r);
  }
  return out;
}

std::optional<Pos> PtyTerminal::find_text(std::string_view text) const {
  for (int r = 0; r < rows_; ++r) {
    std::string line;
    // Matches are found by byte offset but reported by column, and UTF-8 makes the two differ: a
    // three-byte character in column 5 adds 5 three times. A match cannot span two rows.
    std::vector<int> col_of_byte;
    for (int c = 0; c < cols_; ++c) {
      std::string t = cell(r, c).text();
      line += t;
      col_of_byte.insert(col_of_byte.end(), t.size(), c);
    }
    size_t at = line.find(text);
    if (at != std::string::npos && at < col_of_byte.size()) return Pos{r, col_of_byte[at]};
  }
  return std::nullopt;
}

Pos PtyTerminal::cursor() const {
  VTermPos p{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_->vt), &p);
  return Pos{p.row, p.col};
}

std::string PtyTerminal::dump() const {
  std::string tens = "    ";
  std::string units = "    ";
  for (int c = 0; c < cols_; ++c) {
    // The last % 10 keeps the heading one character wide from column 100 on.
    tens += c % 10 == 0 ? static_cast<char>('0' + (c / 10) % 10) : ' ';
    units += static_cast<char>('0' + c % 10);
  }
  std::string out = tens + "\n" + units + "\n";
  for (int r = 0; r < rows_; ++r) {
    char num[16];
    std::snprintf(num, sizeof num, "%2d |", r);
    out += num + row_text(r) + "|\n";
  }
  Pos at = cursor();
  out += "cursor " + std::to_string(at.row) + "," + std::to_string(at.col) +
         (cursor_visible_ ? " visible" : " hidden") + (alt_screen_ ? ", alt screen" : "") +
         ", mouse mode " + std::to_string(mouse_mode_);
  out += exit_status_ ? ", exited " + std::to_string(*exit_status_) : ", running";
  return out + "\n";
}

}  // namespace orv::test
