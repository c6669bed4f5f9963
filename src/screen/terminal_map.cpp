// Translations between the facility and a terminal that need no terminal: see terminal_map.h.
#include "screen/terminal_map.h"

#include <array>
#include <cstdint>

#include "screen/cells.h"

namespace orv::screen {

KeyEvent key_from_char(char32_t ch) {
  switch (ch) {
    case U'\r':
    case U'\n':
      return {Key::Enter};
    case U'\t':
      return {Key::Tab};
    case 27:
      return {Key::Esc};
    case 8:
    case 127:
      return {Key::Backspace};
    default:
      break;
  }
  // C0 and C1 control characters are keys no control answers; Ctrl-C keeps its character,
  // for a view that stops work on it.
  bool control = ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
  bool valid = ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF);
  if (ch == 3) return {Key::Other, ch};
  if (control || !valid) return {Key::Other};
  return {Key::Char, ch};
}

namespace {

// DOS numbers its colours blue=1, green=2, red=4; ANSI has red=1, green=2, blue=4.
constexpr std::array<int, 8> kAnsiOfDos = {0, 4, 2, 6, 1, 5, 3, 7};

// The nearest xterm-256 palette entries to the VGA colours.
constexpr std::array<int, 16> kXterm256OfDos = {16,  19, 34, 37, 124, 127, 130, 248,
                                                240, 63, 83, 87, 203, 207, 227, 231};

constexpr std::array<std::uint32_t, 16> kVgaRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Perceived brightness of a VGA colour, 0 to 255000.
int brightness(int dos) {
  // The mask keeps the index inside the table. The weights add up to 1000, so white gives 255 *
  // 1000 = 255000.
  std::uint32_t rgb = kVgaRgb[dos & 15];
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return 299 * r + 587 * g + 114 * b;
}

// The low three bits are reordered and the bright bit is kept: DOS 12 (bright red) gives 1 + 8 =
// 9.
int ansi16(int dos) { return kAnsiOfDos[dos & 7] + (dos & 8); }

}  // namespace

CellStyle cell_style(int dos_fg, int dos_bg, Palette palette) {
  dos_fg &= 15;
  dos_bg &= 15;
  switch (palette) {
    case Palette::Mono:
      // Black on light grey compares 170000 with 0 and is reversed; equal brightness stays normal.
      return {-1, -1, false, brightness(dos_bg) > brightness(dos_fg)};
    case Palette::Ansi8:
      // Only the text keeps its brightness, as bold; a background of 12 is drawn as plain red, 1.
      return {kAnsiOfDos[dos_fg & 7], kAnsiOfDos[dos_bg & 7], dos_fg >= 8, false};
    case Palette::Ansi16:
      return {ansi16(dos_fg), ansi16(dos_bg)};
    case Palette::Xterm256:
      return {kXterm256OfDos[dos_fg], kXterm256OfDos[dos_bg]};
    case Palette::Direct:
      return {static_cast<int>(kVgaRgb[dos_fg]), static_cast<int>(kVgaRgb[dos_bg])};
  }
  return {};
}

std::string size_notice(int rows, int cols) {
  // The parameters come rows first, but the text puts columns first: 24 rows and 80 columns read
  // "80x24".
  return "Orvalis 2.0 needs a terminal of " + std::to_string(kCols) + "x" + std::to_string(kRows) +
         "; this one is " + std::to_string(cols) + "x" + std::to_string(rows) + ".";
}

std::optional<MouseEvent> MouseTracker::feed(MouseReport report, int row, int col,
                                             Clock::time_point when) {
  bool on_screen = CellBuffer::inside(row, col);
  switch (report) {
    case MouseReport::Press:
      if (!on_screen) return std::nullopt;
      return press(row, col, when);
    case MouseReport::Release:
      // A press off the screen never sets held_, so its release is dropped here too.
      if (!held_) return std::nullopt;
      held_ = false;
      break;
    case MouseReport::Motion:
      if (!held_) {
        if (!on_screen) return std::nullopt;
        return MouseEvent{MouseAction::Move, row, col};
      }
      break;
    case MouseReport::WheelUp:
    case MouseReport::WheelDown:
      if (!on_screen) return std::nullopt;
      return MouseEvent{
          report == MouseReport::WheelUp ? MouseAction::WheelUp : MouseAction::WheelDown, row, col};
  }
  // The end of a press that began on the screen: drag or release, pulled to the edge.
  MouseAction action = report == MouseReport::Release ? MouseAction::Release : MouseAction::Drag;
  // With 80 columns, a drag to column 85 is reported at column 79, and row -1 becomes row 0.
  int r = row < 0 ? 0 : row >= kRows ? kRows - 1 : row;
  int c = col < 0 ? 0 : col >= kCols ? kCols - 1 : col;
  return MouseEvent{action, r, c};
}

std::optional<MouseEvent> MouseTracker::press(int row, int col, Clock::time_point when) {
  bool same_cell = row == last_row_ && col == last_col_;
  // Time runs from press to press, and exactly kDoubleClick still counts. Presses on one cell at
  // 0, 300 and 600 ms give 1, 2 and 1 clicks.
  int clicks = can_double_ && same_cell && when - last_press_ <= kDoubleClick ? 2 : 1;
  held_ = true;
  can_double_ = clicks == 1;  // a third press starts a new click
  last_row_ = row;
  last_col_ = col;
  last_press_ = when;
  return MouseEvent{MouseAction::Press, row, col, clicks};
}

std::string without_mouse_reports(std::string_view bytes) {
  std::string typed;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::string_view rest = bytes.substr(i);
    if (rest.starts_with("\033[<")) {
      std::size_t j = 3;
      while (j < rest.size() && ((rest[j] >= '0' && rest[j] <= '9') || rest[j] == ';')) ++j;
      // An unfinished report falls through to the copy below, which keeps its ESC and rescans from
      // the next byte. For "ESC [ < 0;5;7 M" j stops at 8, so 9 bytes are skipped.
      if (j < rest.size() && (rest[j] == 'M' || rest[j] == 'm')) {
        i += j + 1;
        continue;
      }
    } else if (rest.starts_with("\033[M") && rest.size() >= 6) {
      // The three bytes after the prefix can hold any value, so they are skipped by count, not
      // examined.
      i += 6;
      continue;
    }
    typed += bytes[i++];
  }
  return typed;
}

}  // namespace orv::screen
