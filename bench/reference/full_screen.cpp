// The reference of full_screen.c written as a small C++ program: the same screens, the
// same ncurses calls, with the standard library doing the bookkeeping, so that it loads
// and starts the same language runtime as orvalis2. Peak memory measured against this one
// shows what the panel costs beyond any C++ ncurses program.
//
//   full_screen_cxx            the 16-colour test screen
//   full_screen_cxx --replay F the picture in F ("<fg> <bg> <hex code point>" a cell)
#define _XOPEN_SOURCE_EXTENDED 1
#include <curses.h>

#include <array>
#include <clocale>
#include <cstring>
#include <fstream>
#include <iostream>
#include <utility>
#include <vector>

namespace {

constexpr int kRows = 25, kCols = 80;

// The nearest xterm-256 entries to the sixteen VGA colours, in DOS order.
constexpr std::array<short, 16> kVga = {16,  19, 34, 37, 124, 127, 130, 248,
                                        240, 63, 83, 87, 203, 207, 227, 231};

// Colour pairs are made on first use, one per (text, background) combination.
short pair_of(short fg, short bg) {
  static std::vector<std::pair<short, short>> pairs;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i] == std::pair(fg, bg)) return static_cast<short>(i + 1);
  }
  if (static_cast<int>(pairs.size()) + 1 >= COLOR_PAIRS) return 0;
  pairs.emplace_back(fg, bg);
  init_pair(static_cast<short>(pairs.size()), fg, bg);
  return static_cast<short>(pairs.size());
}

void put_cell(int row, int col, wchar_t ch, short fg, short bg) {
  const wchar_t text[2] = {ch, 0};
  cchar_t cell;
  setcchar(&cell, text, A_NORMAL, pair_of(fg, bg), nullptr);
  mvadd_wch(row, col, &cell);
}

void paint_test_screen() {
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      int colour = (col / 5 + row) % 16;
      put_cell(row, col, static_cast<wchar_t>('A' + (row * kCols + col) % 26), kVga[15 - colour],
               kVga[colour]);
    }
  }
}

// True when the file held a whole screen.
bool paint_replay(const char* path) {
  std::ifstream in(path);
  int cells = 0, fg, bg;
  unsigned code;
  while (cells < kRows * kCols && in >> fg >> bg >> std::hex >> code >> std::dec) {
    if (fg < 0) fg = COLOR_WHITE;  // the terminal's default colours, as ncurses has them
    if (bg < 0) bg = COLOR_BLACK;
    put_cell(cells / kCols, cells % kCols, static_cast<wchar_t>(code), static_cast<short>(fg),
             static_cast<short>(bg));
    ++cells;
  }
  return cells == kRows * kCols;
}

}  // namespace

int main(int argc, char** argv) {
  const bool replay = argc == 3 && std::strcmp(argv[1], "--replay") == 0;
  if (argc != 1 && !replay) {
    std::cerr << "usage: full_screen_cxx [--replay FILE]\n";
    return 2;
  }
  std::setlocale(LC_ALL, "");
  initscr();
  start_color();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  curs_set(0);
  bool whole = true;
  if (replay) {
    whole = paint_replay(argv[2]);
  } else {
    paint_test_screen();
  }
  refresh();
  getch();
  endwin();
  return whole ? 0 : 1;
}
