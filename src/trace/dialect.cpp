#include "trace/dialect.h"

#include <algorithm>
#include <cctype>

namespace orv::trace {
namespace {

using Pieces = std::vector<Piece>;

struct LibraryDirs {
  std::string_view inc, pov;
};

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

// Rule 3. POV-Ray 3 has no dump or raw format; PPM is the nearest
// uncompressed one, and the output file is named for it.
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

void dump_and_raw_to_ppm(Pieces& pieces, const LibraryDirs&) {
  auto type = find_role(pieces, Role::FileType);
  if (type == pieces.end()) return;
  std::string_view option = argument_text(*type);
  if (option != "+fd" && option != "+fr") return;
  std::string_view old_extension = extension_of(type->text);
  type->text = "+fp ";
  auto output = find_role(pieces, Role::Output);
  if (output != pieces.end()) rename_extension(*output, old_extension, ".ppm");
}

// Rule 4. POV-Ray 3 never reads the defaults file, so the library
// directories go on the command line.
void append_library_paths(Pieces& pieces, const LibraryDirs& dirs) {
  for (std::string_view dir : {dirs.inc, dirs.pov}) {
    if (!dir.empty()) pieces.push_back(library_option(dir));
  }
}

struct Rule {
  void (*apply)(Pieces&, const LibraryDirs&);
};
constexpr Rule kPovRay3Rules[] = {
    {drop_buffer},
    {drop_empty_values},
    {dump_and_raw_to_ppm},
    {append_library_paths},
};

bool names_pov_ray_3(std::string_view line) {
  constexpr std::string_view kName = "POV-Ray 3";
  if (!line.starts_with(kName)) return false;
  // "POV-Ray 30" would be another tracer altogether.
  return line.size() == kName.size() ||
         !std::isdigit(static_cast<unsigned char>(line[kName.size()]));
}

}  // namespace

Dialect classify_version_answer(std::string_view output) {
  while (!output.empty()) {
    std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (names_pov_ray_3(line)) return Dialect::PovRay3;
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return Dialect::Other;
}

std::vector<std::string> adapt(const Command& command, Dialect dialect, std::string_view inc_dir,
                               std::string_view pov_dir) {
  if (dialect != Dialect::PovRay3) return arguments(command);
  Command adapted = command;
  const LibraryDirs dirs{inc_dir, pov_dir};
  for (const Rule& rule : kPovRay3Rules) rule.apply(adapted.pieces, dirs);
  return arguments(adapted);
}

Dialect TracerProbe::dialect() {
  if (known_) return *known_;
  const std::string answer = runner_.version_answer();
  const Dialect dialect = classify_version_answer(answer);
  // No answer (no tracer yet, or one too slow to answer) is asked again at the next trace.
  if (!answer.empty()) known_ = dialect;
  return dialect;
}

}  // namespace orv::trace
