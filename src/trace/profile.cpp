#include "trace/profile.h"

#include <algorithm>
#include <array>
#include <csignal>

#include "trace/povray.h"

namespace orv::trace {
namespace {

constexpr std::string_view kVersionArguments[] = {"--version"};

// POV-Ray names a picture by its type when the command names none. The bit-depth forms
// ("+fn8", "+fp16") are the same types. POV-Ray 3 has no dump or raw format: PPM is the
// nearest uncompressed one, which it writes instead.
// clang-format off
constexpr std::array kPovRay3Types = std::to_array<PictureType>({
    {"+f", ".png", ""},  {"+fn", ".png", ""}, {"+ft", ".tga", ""},    {"+fc", ".tga", ""},
    {"+fp", ".ppm", ""}, {"+fb", ".bmp", ""}, {"+fj", ".jpg", ""},    {"+fe", ".exr", ""},
    {"+fh", ".hdr", ""}, {"+fs", ".png", ""}, {"+fd", ".qrt", "+fp"}, {"+fr", ".raw", "+fp"},
});
// clang-format on
// The tracer the panel composes for writes every one of them itself.
constexpr auto every_type_written(std::array<PictureType, kPovRay3Types.size()> types) {
  for (PictureType& type : types) type.written_as = {};
  return types;
}
constexpr auto kPovRayTypes = every_type_written(kPovRay3Types);

// POV-Ray catches SIGINT and exits with status 2; a program standing in for it may simply
// die of SIGINT.
constexpr EndingMeaning kPovRayExits[] = {{2, "interrupted", true}};
constexpr EndingMeaning kPovRaySignals[] = {{SIGINT, "interrupted", true}};

// Measured with Debian's POV-Ray 3.7.0.10: it renders in blocks of 32 rows, a render ended
// by a signal leaves NAME.pov-state beside its picture NAME.ext, and with the display off
// and no terminal its log has "Rendered N of M pixels (P%)" lines ended by carriage returns,
// written only with +v (which changes no pixel of the picture).
constexpr BandHabits kPovRayBands{32,
                                  "+SR",
                                  "+ER",
                                  "+WT",
                                  "-d ",
                                  "+v ",
                                  ".pov-state",
                                  "Rendered ",
                                  " pixels",
                                  "Trace Time:",
                                  " CPU-seconds total"};

// Measured with Debian's POV-Ray 3.7.0.10: +KFI1 +KFF12 writes SCENE01.tga .. SCENE12.tga,
// +KFF9 SCENE1 .. SCENE9, +KFF100 SCENE001 ..; with +KC, +KFF9 pads to two digits. A subset
// (+SF5 +EF6) keeps the frames' numbers and is cut to the frames there are; its log counts
// the frames of the run ("Rendering frame 2 of 5", the second of those it renders).
constexpr AnimationHabits kPovRayAnimation{
    "+KFI", "+KFF", "+KI", "+KF", "+SF", "+EF", "+KC", true, "Rendering frame "};

bool names_no_dialect(std::string_view) { return false; }
std::string every_name_goes(std::string_view) { return {}; }
std::vector<std::string> as_composed(const Command& command, std::string_view, std::string_view) {
  return arguments(command);
}

constexpr TracerProfile kPovRay3{
    .dialect = Dialect::PovRay3,
    .name = "POV-Ray",
    .program = "povray",
    .version_arguments = kVersionArguments,
    .answers_version = povray::names_version_3,
    .adapt = povray::adapt_to_3,
    .unusable_name = povray::unusable_in_3,
    .exit_status_words = "povray exit status ",
    .exit_statuses = kPovRayExits,
    .signals = kPovRaySignals,
    .error_summary = povray::parse_error,
    .scene_line = scene_line_at,
    .scene_line_lead = kSceneLineLead,
    .folds = folded_into,
    .fold_columns = kFoldColumns,
    .input_flag = "+i",
    .output_flag = "+o",
    .library_flag = "+l",
    .no_picture_option = "-f",
    .default_type = "+f",
    .picture_types = kPovRay3Types,
    .always_writes_picture = true,
    .bands = kPovRayBands,
    .animation = kPovRayAnimation,
};

// The panel's own dialect: every habit of POV-Ray's but the argument rules and the types.
constexpr TracerProfile composed_for(TracerProfile tracer) {
  tracer.dialect = Dialect::Other;
  tracer.answers_version = names_no_dialect;  // whatever answer no other profile knows
  tracer.adapt = as_composed;
  tracer.unusable_name = every_name_goes;
  tracer.picture_types = kPovRayTypes;
  tracer.always_writes_picture = false;
  return tracer;
}

// The fallback, Other, comes last.
constexpr TracerProfile kProfiles[] = {kPovRay3, composed_for(kPovRay3)};

}  // namespace

const TracerProfile& profile(Dialect dialect) {
  for (const TracerProfile& p : kProfiles)
    if (p.dialect == dialect) return p;
  return kProfiles[std::size(kProfiles) - 1];
}

std::span<const TracerProfile> profiles() { return kProfiles; }

std::vector<std::string> version_question() {
  const TracerProfile& any = kProfiles[0];
  std::vector<std::string> question{std::string(any.program)};
  for (std::string_view arg : any.version_arguments) question.emplace_back(arg);
  return question;
}

const PictureType* picture_type(const TracerProfile& tracer, std::string_view option) {
  for (const PictureType& row : tracer.picture_types) {
    if (option == row.option) return &row;
    // A bit depth after a two-letter type: "+fn8", "+fp16".
    if (row.option.size() == 3 && option.size() > 3 && option.starts_with(row.option) &&
        option[3] >= '0' && option[3] <= '9')
      return &row;
  }
  return nullptr;
}

std::string_view file_flag(const TracerProfile& tracer, Role role) {
  switch (role) {
    case Role::Input:
      return tracer.input_flag;
    case Role::Output:
      return tracer.output_flag;
    case Role::LibraryPath:
      return tracer.library_flag;
    default:
      return {};
  }
}

std::optional<std::string_view> named_file(const TracerProfile& tracer, const Piece& piece) {
  const std::string_view flag = file_flag(tracer, piece.role);
  const std::string_view arg = argument_text(piece);
  if (flag.empty() || !arg.starts_with(flag)) return std::nullopt;
  return arg.substr(flag.size());
}

std::string file_option(const TracerProfile& tracer, Role role, std::string_view name) {
  return std::string(file_flag(tracer, role)) + std::string(name);
}

const EndingMeaning* meaning(std::span<const EndingMeaning> table, int value) {
  const auto it = std::find_if(table.begin(), table.end(),
                               [value](const EndingMeaning& m) { return m.value == value; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace orv::trace
