// What a terminal can show of a picture, and the terminal a picture is drawn on while the
// panel has handed it over.
//
// A terminal tells what it can do when asked: kitty answers its own graphics query, iTerm2
// (and others) name themselves in reply to XTVERSION, and a terminal with sixels lists
// attribute 4 in its primary device attributes. Every terminal answers the device
// attributes, so that answer, asked last, ends the wait; a short timeout covers one that
// answers nothing.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace orv::screen {

enum class PixelMode { Symbols, Sixels, Kitty, Iterm2 };
enum class ColourDepth { Colours16, Colours256, TrueColour };

struct Graphics {
  PixelMode pixels = PixelMode::Symbols;
  ColourDepth colours = ColourDepth::Colours256;
  bool unicode = true;                  // the locale is UTF-8: block symbols, else ASCII
  int cols = 80, rows = 25;             // the terminal's size in cells
  int cell_width = 0, cell_height = 0;  // one cell in pixels, 0 when the terminal did not say
  bool operator==(const Graphics&) const = default;
};

// What the environment says of the terminal.
struct TerminalEnv {
  std::string term;          // TERM
  std::string colorterm;     // COLORTERM
  std::string term_program;  // TERM_PROGRAM
  bool utf8 = true;          // the locale's character set
  // Inside tmux or GNU screen ($TMUX or $STY set, or TERM naming either), which take an APC
  // string as the pane's new title (tmux) or its status line (screen).
  bool multiplexer = false;
};
TerminalEnv terminal_env();

// The queries, in the order they are sent; the device attributes come last.
inline constexpr std::string_view kGraphicsQueries =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"  // kitty graphics
    "\x1b[>0q"                                    // XTVERSION: the terminal's name
    "\x1b[16t"                                    // the cell size in pixels
    "\x1b[c";                                     // primary device attributes (DA1)

// The queries to send: inside a multiplexer without the kitty query, an APC string that
// would rename the pane (and that no multiplexer passes on to the terminal outside).
std::string_view graphics_queries(const TerminalEnv& env);

// True once the answers hold the reply to the device attributes, the last query.
bool answers_complete(std::string_view answers);
// What the answers and the environment together say the terminal can show.
Graphics graphics_from(std::string_view answers, const TerminalEnv& env);

// The terminal a picture goes to.
class PictureTerminal {
 public:
  virtual ~PictureTerminal() = default;
  // Asks the terminal what it can show; the size and cell size are filled in too.
  virtual Graphics ask() = 0;
  virtual void write(std::string_view bytes) = 0;
};

// The program's own terminal, on standard input and output. Used only while the panel has
// handed the terminal over.
class TtyPictureTerminal : public PictureTerminal {
 public:
  static constexpr std::chrono::milliseconds kAnswerTimeout{300};
  Graphics ask() override;
  void write(std::string_view bytes) override;
};

}  // namespace orv::screen
