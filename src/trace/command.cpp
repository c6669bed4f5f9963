/*
 * Turns the panel's values into an ordered list of pieces, each holding one option's text and its
 * role. full_trace_command picks the output type first, because that decides both the file-type
 * option and whether an output name is written, then append_options adds the rest. The same pieces
 * serve two readers: Command::text joins them as they stand, while arguments strips one trailing
 * blank from each. The dialect rules find pieces by role and compare their exact text, so flags
 * and blanks matter.
 */
#include "trace/command.h"

#include <utility>

#include "persist/items.h"

namespace orv::trace {
namespace {

// The empty test is needed because front() on an empty view is undefined; an empty value adds
// nothing to the option.
std::string first_char(std::string_view value) {
  return value.empty() ? std::string() : std::string(1, value.front());
}

// "+x" + value + " ", the form of every option that carries a value.
Piece option(Role role, std::string_view flag, std::string_view value) {
  std::string text(flag);
  text += value;
  text += ' ';
  return {role, std::move(text)};
}

Piece toggle(Role role, bool on, std::string_view on_text, std::string_view off_text) {
  return {role, std::string(on ? on_text : off_text)};
}

// Antialias, jitter and bounding boxes are switched off by the exact value
// "Off"; any other text, an empty one too, is passed on as the value.
Piece off_or_value(Role role, std::string_view value, std::string_view on_flag,
                   std::string_view off_text) {
  if (value == "Off") return {role, std::string(off_text)};
  return option(role, on_flag, value);
}

// The output name drops the last four characters of the work file (the
// dot and a three-letter extension); a shorter name is kept whole.
Piece output_piece(std::string_view work_file, std::string_view extension) {
  std::string_view stem = work_file;
  // Four characters are cut by count, without looking for a dot: "b.pov" with ".tga" gives
  // "b.tga".
  if (stem.size() >= 4) stem.remove_suffix(4);
  std::string name(stem);
  name += extension;
  return option(Role::Output, "+o", name);
}

Piece display_piece(const PanelValues& v) {
  if (!v.vis) return {Role::Display, "-d "};
  // Only the first character of each label counts, so "G" and "3" give "+dG3 ".
  return option(Role::Display, "+d", first_char(v.dis_card) + first_char(v.pal_type));
}

// The order here is the order of both the text and the arguments. An empty value still yields its
// bare flag, such as "+w "; the POV-Ray 3 rules drop those that need a value.
void append_options(std::vector<Piece>& out, const PanelValues& v) {
  out.push_back(display_piece(v));
  out.push_back(option(Role::Width, "+w", v.tr_wid));
  out.push_back(option(Role::Height, "+h", v.tr_hgt));
  out.push_back(toggle(Role::Continue, v.con, "+c ", "-c "));
  out.push_back(toggle(Role::Pause, v.pause, "+p ", "-p "));
  out.push_back(toggle(Role::Halt, v.halt, "+x ", "-x "));
  out.push_back(toggle(Role::Compatibility, v.ray1, "+mv1.0 ", "+mv2.0 "));
  out.push_back(toggle(Role::Verbose, v.verb, "+v ", "-v "));
  out.push_back(option(Role::Quality, "+q", v.qual));
  out.push_back(option(Role::Buffer, "+b", v.buf));
  out.push_back(option(Role::StartRow, "+sr", v.st_row));
  out.push_back(option(Role::EndRow, "+er", v.end_row));
  out.push_back(off_or_value(Role::Antialias, v.aa, "+a", "-a "));
  out.push_back(off_or_value(Role::Jitter, v.jit, "+j", "-j "));
  out.push_back(option(Role::Rays, "+r", v.rays));
  out.push_back(off_or_value(Role::Bounding, v.bound, "+mb", "-mb "));
  out.push_back(option(Role::Clock, "+k", v.clk));
}

}  // namespace

std::string Command::text() const {
  std::string out;
  for (const Piece& piece : pieces) out += piece.text;
  return out;
}

std::string label_value(std::string_view caption) {
  return std::string(persist::trim_leading_blanks(caption));
}

const OutputType& output_type(std::string_view out_fmt) {
  // This check must come before the loop, which reads front(). The row returned is a
  // namespace-scope constant, so callers may keep the reference.
  if (out_fmt.empty()) return kNoOutputFile;
  for (const OutputType& row : kOutputTypes) {
    if (row.letter == out_fmt.front()) return row;
  }
  return kNoOutputFile;
}

Command full_trace_command(const PanelValues& values, std::string_view work_file) {
  const OutputType& type = output_type(values.out_fmt);
  Command command;
  command.pieces.push_back({Role::Program, "povray "});
  command.pieces.push_back(option(Role::Input, "+i", work_file));
  if (!type.extension.empty()) {
    command.pieces.push_back(output_piece(work_file, type.extension));
  }
  // Added even when there is no output file, as "-f ". The text must equal the table's option,
  // blank included, because extension_of in the dialect rules looks the row up by it.
  command.pieces.push_back({Role::FileType, std::string(type.option)});
  append_options(command.pieces, values);
  return command;
}

Command quick_trace_command(std::string_view slot0) {
  return {{
      {Role::Program, "povray "},
      option(Role::Input, "+i", slot0),
      {Role::Display, "+d03 "},
      {Role::Width, "+w80 "},
      {Role::Height, "+h60 "},
      {Role::FileType, "+f "},
      {Role::Quality, "+q0 "},
      {Role::Antialias, "-a "},
      {Role::Jitter, "-j "},
      {Role::Buffer, "+b30"},
  }};
}

// The flag must stay two characters long, like "+i" and "+o": quote_names and refused_name cut the
// name off with substr(2).
Piece library_option(std::string_view dir) { return option(Role::LibraryPath, "+l", dir); }

// The view points into the piece's own text, so it is valid only while that piece lives unchanged.
// One blank at most is removed, so a blank that ends the value itself survives.
std::string_view argument_text(const Piece& piece) {
  std::string_view text = piece.text;
  if (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::vector<std::string> arguments(const Command& command) {
  std::vector<std::string> out;
  out.reserve(command.pieces.size());
  for (const Piece& piece : command.pieces) out.emplace_back(argument_text(piece));
  return out;
}

}  // namespace orv::trace
