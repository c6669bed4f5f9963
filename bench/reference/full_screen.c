/* The benchmarks' reference: a plain ncurses program that paints one full coloured
 * 80x25 screen, waits for a key and exits. It does what any curses program must do to
 * put a screen up, and nothing more, so the bytes, the time and the memory it takes are
 * the floor the panel is measured against.
 *
 *   full_screen            a test screen: every cell a letter, the background in the
 *                          sixteen VGA colours (5-column stripes, shifted one colour
 *                          per row), the text in the contrasting colour
 *   full_screen --replay F the picture in file F, one cell per line, row by row:
 *                          "<fg> <bg> <code point>" with xterm palette indices and a
 *                          hexadecimal code point; the benchmark writes F from the
 *                          panel's first frame, so both programs paint the same picture
 *   full_screen --cells F  the same picture read as binary cells, one read of six bytes a
 *                          cell (text and background index, the code point in four bytes,
 *                          least significant first): painting with next to no reading, the
 *                          floor for the start-up's instructions
 *
 * Colours are xterm-256 palette indices, the ones the panel uses for the VGA colours.
 * The source is C that is C++ as well: full_screen.cpp builds this very file as C++, under
 * the name FULL_SCREEN_NAME. */
#define _XOPEN_SOURCE_EXTENDED 1
#include <curses.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#ifndef FULL_SCREEN_NAME
#define FULL_SCREEN_NAME "full_screen"
#endif

enum { kRows = 25, kCols = 80 };

/* The nearest xterm-256 entries to the sixteen VGA colours, in DOS order. */
static const short kVga[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                               240, 63, 83, 87, 203, 207, 227, 231};

/* Colour pairs are made on first use, one per (text, background) combination. */
static short pair_fg[1024], pair_bg[1024];
static int pair_count;

static short pair_of(short fg, short bg) {
  for (int i = 0; i < pair_count; ++i) {
    if (pair_fg[i] == fg && pair_bg[i] == bg) return (short)(i + 1);
  }
  if (pair_count + 1 >= COLOR_PAIRS || pair_count == 1024) return 0;
  pair_fg[pair_count] = fg;
  pair_bg[pair_count] = bg;
  init_pair((short)(pair_count + 1), fg, bg);
  return (short)++pair_count;
}

static void put_cell(int row, int col, wchar_t ch, short fg, short bg) {
  wchar_t text[2] = {ch, 0};
  cchar_t cell;
  setcchar(&cell, text, A_NORMAL, pair_of(fg, bg), NULL);
  mvadd_wch(row, col, &cell);
}

static void paint_test_screen(void) {
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      int colour = (col / 5 + row) % 16;
      put_cell(row, col, (wchar_t)('A' + (row * kCols + col) % 26), kVga[15 - colour],
               kVga[colour]);
    }
  }
}

/* Returns 0 when the file held a whole screen. */
static int paint_replay(const char* path) {
  FILE* in = fopen(path, "r");
  if (!in) return 1;
  int cells = 0, fg, bg;
  unsigned code;
  while (cells < kRows * kCols && fscanf(in, "%d %d %x", &fg, &bg, &code) == 3) {
    if (fg < 0) fg = COLOR_WHITE; /* the terminal's default colours, as ncurses has them */
    if (bg < 0) bg = COLOR_BLACK;
    put_cell(cells / kCols, cells % kCols, (wchar_t)code, (short)fg, (short)bg);
    ++cells;
  }
  fclose(in);
  return cells == kRows * kCols ? 0 : 1;
}

/* Returns 0 when the file held a whole screen. */
static int paint_cells(const char* path) {
  static unsigned char cells[kRows * kCols * 6];
  FILE* in = fopen(path, "rb");
  if (!in) return 1;
  size_t got = fread(cells, 1, sizeof cells, in);
  fclose(in);
  if (got != sizeof cells) return 1;
  for (int i = 0; i < kRows * kCols; ++i) {
    const unsigned char* c = cells + 6 * i;
    unsigned code = c[2] | (unsigned)c[3] << 8 | (unsigned)c[4] << 16 | (unsigned)c[5] << 24;
    short fg = c[0] == 255 ? COLOR_WHITE : (short)c[0];
    short bg = c[1] == 255 ? COLOR_BLACK : (short)c[1];
    put_cell(i / kCols, i % kCols, (wchar_t)code, fg, bg);
  }
  return 0;
}

int main(int argc, char** argv) {
  int replay = argc == 3 && strcmp(argv[1], "--replay") == 0;
  int binary = argc == 3 && strcmp(argv[1], "--cells") == 0;
  if (argc != 1 && !replay && !binary) {
    fputs("usage: " FULL_SCREEN_NAME " [--replay FILE | --cells FILE]\n", stderr);
    return 2;
  }
  setlocale(LC_ALL, "");
  initscr();
  start_color();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  curs_set(0);
  int status = 0;
  if (replay) {
    status = paint_replay(argv[2]);
  } else if (binary) {
    status = paint_cells(argv[2]);
  } else {
    paint_test_screen();
  }
  refresh();
  getch();
  endwin();
  return status;
}
