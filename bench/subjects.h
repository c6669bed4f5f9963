// What the pseudo-terminal benchmarks run and how they drive it: where the panel and the
// work files form put what a benchmark clicks, the way into the text editor, the large
// scene the editor benchmarks load, the dialog checklist the references show, and the
// picture of the panel that the plain ncurses reference paints again. Header only, beside
// pty_measure.h, for any bench/<name>.cpp that includes "pty_terminal.h".
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pty_terminal.h"
#include "test_support.h"

namespace orv::bench {

using test::PtyTerminal;

// ---- orvalis2 --------------------------------------------------------------------------

// PATH with the stand-in tracer first, so that no real trace can start.
inline std::string standin_first_path() { return test::standin_path() + ":" + std::getenv("PATH"); }

// Clicks the middle of a text on the screen, without waiting: a step is measured after.
inline void click_centre(PtyTerminal& t, std::string_view text) {
  if (std::optional<test::Pos> at = t.find_text(text)) {
    t.click(at->row, at->col + static_cast<int>(text.size()) / 2);
  }
}

// Where the forms put what the benchmarks click: the middle cell of each control.
inline constexpr test::Pos kSetPath = test::centre(0, 0, 1, 22, 3, 5);  // the panel
inline constexpr test::Pos kSetPov = test::centre(0, 0, 5, 22, 3, 5);
inline constexpr test::Pos kAdd = test::centre(2, 9, 3, 23, 3, 12);  // the work files form
inline constexpr test::Pos kEdit = test::centre(2, 9, 11, 23, 3, 12);
inline constexpr int kFileListLeft = 11, kWorkListLeft = 49, kListWidth = 17;

// Clicks the entry `name` in the list whose text starts at column `left`; false when the
// list does not show it.
inline bool click_entry(PtyTerminal& t, int left, const std::string& name) {
  for (int row = 0; row < t.rows(); ++row) {
    const std::size_t at = t.text_at(row, left, kListWidth).find(name);
    if (at == std::string::npos) continue;
    t.click(row, left + static_cast<int>(at) + 1);
    return true;
  }
  return false;
}

// How long the driving waits for a text to show and for the screen to go quiet after a
// click; by default as long as the harness's own waits. Under valgrind, far longer.
struct Patience {
  std::chrono::milliseconds quiet = std::chrono::milliseconds(150);
  std::chrono::milliseconds timeout = std::chrono::seconds(5);
};

// Waits for the panel's first frame and for the screen to settle.
inline bool panel_up(PtyTerminal& t, Patience p = {}) {
  return t.wait_for_text("EXIT", p.timeout) && t.settle(p.quiet, p.timeout);
}

// The panel, then its SET for the work files: the WORK FILES form, settled.
inline bool open_work_files(PtyTerminal& t, Patience p = {}) {
  if (!panel_up(t, p)) return false;
  t.click(kSetPov.row, kSetPov.col);
  return t.wait_for_text("WORK FILES", p.timeout) && t.settle(p.quiet, p.timeout);
}

// The WORK FILES form, `scene` added to the work list and chosen there, and Edit clicked;
// the caller waits for the text in its own way.
inline bool click_edit(PtyTerminal& t, const std::string& scene, Patience p = {}) {
  if (!open_work_files(t, p) || !click_entry(t, kFileListLeft, scene)) return false;
  t.settle(p.quiet, p.timeout);
  t.click(kAdd.row, kAdd.col);
  t.settle(p.quiet, p.timeout);
  if (!click_entry(t, kWorkListLeft, scene)) return false;
  t.settle(p.quiet, p.timeout);
  t.click(kEdit.row, kEdit.col);
  return true;
}

// The editor benchmarks' scene: 515 numbered lines of 60 characters and CR LF, then a last
// line of 6 without a line end: 31936 characters, near the 31998 the editor loads, with
// room left for what the keys type (a text at the limit refuses every typed character
// with a beep).
inline std::string big_scene() {
  std::string text;
  char line[64];
  for (int i = 0; i < 515; ++i) {
    std::snprintf(line, sizeof line,
                  "%05d sphere { <%3d, 0, 0>, 1 pigment { color rgb <1, 0, 0> } }", i, i % 1000);
    std::string l(line);
    l.resize(60, ' ');
    text += l + "\r\n";
  }
  return text + "// end";
}

// ---- the references --------------------------------------------------------------------

// nano on `file`, without any rc file (-I), its HOME the working folder `dir`. It reads
// CR LF lines as a DOS file and shows them without the CRs.
inline PtyTerminal::Options nano_options(const std::filesystem::path& dir,
                                         const std::filesystem::path& file) {
  return {.program = "nano",
          .args = {"-I", file.string()},
          .cwd = dir,
          .env = {{"HOME", dir.string()}}};
}

// dialog's (and whiptail's) checklist of the panel's toggles, sized like the panel's forms.
inline std::vector<std::string> checklist_args() {
  return {"--checklist",
          "Pick the toggles",
          "18",
          "50",
          "8",
          "1",
          "Display Trace",
          "off",
          "2",
          "Continue Trace",
          "off",
          "3",
          "Pause Exit",
          "on",
          "4",
          "Verbose",
          "off",
          "5",
          "Error on",
          "off"};
}

// The plain ncurses reference has painted its whole screen once the last cell is filled.
inline bool full_screen_drawn(const PtyTerminal& t) {
  return t.cell(t.rows() - 1, t.cols() - 1).ch != U" ";
}

// The screen as full_screen --replay reads it: one cell a line, "<fg> <bg> <hex code
// point>".
inline void write_picture(const PtyTerminal& t, const std::filesystem::path& file) {
  std::ofstream out(file);
  for (int r = 0; r < t.rows(); ++r) {
    for (int c = 0; c < t.cols(); ++c) {
      test::Cell cell = t.cell(r, c);
      char32_t ch = cell.ch.empty() ? U' ' : cell.ch[0];
      out << std::max(cell.fg_index, -1) << ' ' << std::max(cell.bg_index, -1) << ' ' << std::hex
          << static_cast<unsigned long>(ch) << std::dec << '\n';
    }
  }
}

// The same screen as full_screen --cells reads it: six bytes a cell, text and background
// palette index (255 for the terminal's default) and the code point, least significant
// byte first.
inline void write_cells(const PtyTerminal& t, const std::filesystem::path& file) {
  std::string out;
  for (int r = 0; r < t.rows(); ++r) {
    for (int c = 0; c < t.cols(); ++c) {
      test::Cell cell = t.cell(r, c);
      const char32_t ch = cell.ch.empty() ? U' ' : cell.ch[0];
      out += static_cast<char>(cell.fg_index < 0 ? 255 : cell.fg_index);
      out += static_cast<char>(cell.bg_index < 0 ? 255 : cell.bg_index);
      for (int i = 0; i < 4; ++i) out += static_cast<char>((ch >> (8 * i)) & 0xFF);
    }
  }
  std::ofstream(file, std::ios::binary) << out;
}

}  // namespace orv::bench
