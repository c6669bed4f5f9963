// Composing the ray tracer's command lines from the panel's values.
//
// A command is a list of pieces, each ending in the blank the panel writes
// after it; the command's text is their plain concatenation. Every piece also
// carries its role, so later steps (the tracer's dialect) can find a piece by
// what it is rather than by searching text that may hold a file name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::trace {

// What a piece of the command stands for.
enum class Role {
  Program,
  Input,
  Output,
  FileType,
  Display,
  Width,
  Height,
  Continue,
  Pause,
  Halt,
  Compatibility,
  Verbose,
  Quality,
  Buffer,
  StartRow,
  EndRow,
  Antialias,
  Jitter,
  Rays,
  Bounding,
  Clock,
  LibraryPath,
  Frames,  // an animation's frame and clock options, which take the clock's place
};

struct Piece {
  Role role;
  std::string text;  // with its trailing blank, exactly as composed

  bool operator==(const Piece&) const = default;
};

struct Command {
  std::vector<Piece> pieces;

  std::string text() const;
};

// The values the launcher reads from the panel: each label's value (see
// label_value) and whether each toggle is checked.
struct PanelValues {
  std::string out_fmt, dis_card, pal_type, tr_wid, tr_hgt, qual, buf, st_row, end_row, aa, jit,
      rays, bound, clk;
  bool vis = false, con = false, pause = false, halt = false, ray1 = false, verb = false;
};

// A label shows one blank before its value; the value is the caption with
// its leading blanks removed. Trailing blanks belong to the value.
std::string label_value(std::string_view caption);

// One row of the output type table, the one place an output type is known: the type letter
// is the first character of the output label's value, matched exactly (lower case only); the
// entry is how the display options form lists it. The tracer's profile knows each option.
struct OutputType {
  char letter;
  std::string_view option;     // with its trailing blank
  std::string_view extension;  // empty: no output-file piece
  std::string_view entry;      // the display form's list entry
};

// In the order the display form lists them; kNoOutputFile comes last.
inline constexpr OutputType kOutputTypes[] = {
    {'t', "+ft ", ".tga", "t  Targa"},
    {'d', "+fd ", ".qrt", "d  Dump"},
    {'r', "+fr ", ".raw", "r  Raw"},
    {'x', "+ft ", ".tga", "x  Default"},
};
inline constexpr OutputType kNoOutputFile{'\0', "-f ", "", "0  No file"};

// The row for an output label value; kNoOutputFile for any other letter or
// an empty value.
const OutputType& output_type(std::string_view out_fmt);

// The full trace of one work file. The size is kept as its two options, a
// width piece and a height piece, because they are two arguments to the
// tracer; their texts together are exactly the one size piece "+w.. +h.. ".
// The output-file piece is left out when the output type has no extension.
Command full_trace_command(const PanelValues& values, std::string_view work_file);

// The quick trace of the first work file; its last piece has no blank.
Command quick_trace_command(std::string_view slot0);

// A library-path option as the panel composes it: "+l" + dir + " ".
Piece library_option(std::string_view dir);

// The piece's argument: its text without its one trailing blank.
std::string_view argument_text(const Piece& piece);

// The program and its arguments for a run without a shell: one argument per
// piece, so a value or file name holding blanks stays one argument.
std::vector<std::string> arguments(const Command& command);

}  // namespace orv::trace
