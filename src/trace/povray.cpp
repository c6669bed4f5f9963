// POV-Ray 3's own rules: which composed options it refuses and how it reads a name, and the
// first parse error its messages name.
#include "trace/povray.h"

#include <algorithm>
#include <cctype>

#include "trace/error_line.h"
#include "trace/profile.h"

namespace orv::trace {
namespace {

using Pieces = std::vector<Piece>;

std::string_view without_cr(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

struct LibraryDirs {
  std::string_view inc, pov;
};

// The characters after which POV-Ray 3 reads an unquoted name no further, or that it takes
// for the syntax of its options; each of these is fine inside double quotes. Every other
// control character (below 0x20, and DEL) is quoted as well.
constexpr char kNeedQuotes[] = {
    ' ',   // ends the option
    '\t',  // ends the option
    '\n',  // ends the line
    '\r',  // ends the line
    ';',   // begins a comment in an option line
    '#',   // the same
    '=',   // an option's value follows
    '\'',  // begins a quoted value, too
};

bool needs_quotes(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7f ||
           std::find(std::begin(kNeedQuotes), std::end(kNeedQuotes), ch) != std::end(kNeedQuotes);
  });
}

// Why POV-Ray 3 cannot take the name even quoted; empty when it can. Found with POV-Ray
// 3.7.0.10: a double quote ends the quoted name; a byte outside ASCII never matches the file;
// a leading blank is dropped; inside quotes a backslash starts an escape sequence.
std::string unusable_because(std::string_view value) {
  if (value.find('"') != std::string_view::npos) return "it holds a double quote";
  for (unsigned char c : value) {
    if (c >= 0x80) return "it holds a letter outside ASCII";
  }
  if (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
    return "it begins with a blank";
  if (needs_quotes(value) && value.find('\\') != std::string_view::npos)
    return "it holds a backslash and needs quotes";
  return {};
}

Pieces::iterator find_role(Pieces& pieces, Role role) {
  return std::find_if(pieces.begin(), pieces.end(),
                      [role](const Piece& piece) { return piece.role == role; });
}

// Rule 1. POV-Ray 3 has no buffer-size option (and a bare +b means
// something else), so the buffer piece goes, whatever it holds.
void drop_buffer(Pieces& pieces, const LibraryDirs&) {
  std::erase_if(pieces, [](const Piece& piece) { return piece.role == Role::Buffer; });
}

// Rule 2. Options POV-Ray 3 refuses without a value; left out, the
// tracer's own default applies.
struct ValueOption {
  Role role;
  std::string_view flag;
};
constexpr ValueOption kValueRequired[] = {
    {Role::Width, "+w"},   {Role::Height, "+h"},         {Role::Rays, "+r"},
    {Role::Quality, "+q"}, {Role::StartRow, "+sr"},      {Role::EndRow, "+er"},
    {Role::Clock, "+k"},   {Role::Compatibility, "+mv"},
};

bool lacks_required_value(const Piece& piece) {
  for (const ValueOption& option : kValueRequired) {
    if (option.role == piece.role) return argument_text(piece) == option.flag;
  }
  return false;
}

void drop_empty_values(Pieces& pieces, const LibraryDirs&) {
  std::erase_if(pieces, lacks_required_value);
}

// Rule 3. A type the tracer cannot write (POV-Ray 3 has no dump or raw format) becomes the
// one its profile writes instead, and the output file is named for it.
std::string_view extension_of(std::string_view type_option) {
  for (const OutputType& row : kOutputTypes) {
    if (row.option == type_option) return row.extension;
  }
  return {};
}

void rename_extension(Piece& piece, std::string_view from, std::string_view to) {
  std::string name(argument_text(piece));
  if (!from.empty() && name.ends_with(from))
    name.replace(name.size() - from.size(), from.size(), to);
  piece.text = name + " ";
}

void unwritten_types_replaced(Pieces& pieces, const LibraryDirs&) {
  const TracerProfile& tracer = profile(Dialect::PovRay3);
  auto type = find_role(pieces, Role::FileType);
  if (type == pieces.end()) return;
  const PictureType* row = picture_type(tracer, argument_text(*type));
  if (row == nullptr || row->option != argument_text(*type) || row->written_as.empty()) return;
  const PictureType* instead = picture_type(tracer, row->written_as);
  std::string_view old_extension = extension_of(type->text);
  type->text = std::string(row->written_as) + " ";
  auto output = find_role(pieces, Role::Output);
  if (output != pieces.end() && instead != nullptr)
    rename_extension(*output, old_extension, instead->extension);
}

// Rule 4. POV-Ray 3 never reads the defaults file, so the library
// directories go on the command line.
void append_library_paths(Pieces& pieces, const LibraryDirs& dirs) {
  for (std::string_view dir : {dirs.inc, dirs.pov}) {
    if (!dir.empty()) pieces.push_back(library_option(dir));
  }
}

// Rule 5. "+mv2.0" is the panel's value for no compatibility; POV-Ray 3 would parse every
// scene without #version in the 2.0 language. Left out, it reads its own; "+mv1.0" stays.
void drop_no_compatibility(Pieces& pieces, const LibraryDirs&) {
  std::erase_if(pieces, [](const Piece& piece) {
    return piece.role == Role::Compatibility && argument_text(piece) == "+mv2.0";
  });
}

// Rule 6. A name POV-Ray 3 would split or cut, unquoted, goes in double quotes.
void quote_names(Pieces& pieces, const LibraryDirs&) {
  const TracerProfile& tracer = profile(Dialect::PovRay3);
  for (Piece& piece : pieces) {
    const std::optional<std::string_view> value = named_file(tracer, piece);
    if (!value || !needs_quotes(*value)) continue;
    piece.text = file_option(tracer, piece.role, "\"" + std::string(*value) + "\"") + " ";
  }
}

struct Rule {
  void (*apply)(Pieces&, const LibraryDirs&);
};
// clang-format off
constexpr Rule kPovRay3Rules[] = {
    {drop_buffer},
    {drop_empty_values},
    {unwritten_types_replaced},
    {append_library_paths},
    {drop_no_compatibility},
    {quote_names},
};
// clang-format on

}  // namespace

namespace povray {

bool names_version_3(std::string_view line) {
  constexpr std::string_view kName = "POV-Ray 3";
  if (!line.starts_with(kName)) return false;
  // "POV-Ray 30" would be another tracer altogether.
  return line.size() == kName.size() ||
         !std::isdigit(static_cast<unsigned char>(line[kName.size()]));
}

std::vector<std::string> adapt_to_3(const Command& command, std::string_view inc_dir,
                                    std::string_view pov_dir) {
  Command adapted = command;
  const LibraryDirs dirs{inc_dir, pov_dir};
  for (const Rule& rule : kPovRay3Rules) rule.apply(adapted.pieces, dirs);
  return arguments(adapted);
}

std::string unusable_in_3(std::string_view name) { return unusable_because(name); }

std::string parse_error(std::string_view output) {
  std::vector<std::string_view> lines;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    lines.push_back(without_cr(output.substr(0, end)));
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  std::string_view first_plain;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<FoldedSceneLine> at = scene_line_at(lines, i);
    if (at && at->at.text.find("Parse Error") != std::string::npos)
      return "Parse Error at line " + std::to_string(at->at.line);
    if (first_plain.empty() && lines[i].starts_with("Parse Error")) first_plain = lines[i];
  }
  return std::string(first_plain.substr(0, 120));
}

}  // namespace povray

}  // namespace orv::trace
