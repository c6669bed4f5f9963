// What the panel knows of a tracer, as data: one profile per dialect, the way terminfo
// holds one entry per terminal. The launcher, the ending's wording, TRACE RESULTS, the
// error-line link and the cluster run ask the profile of the dialect a trace runs in; none
// of them knows a tracer itself. Another tracer, or another version of one, is one more
// profile in profile.cpp and its tests.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trace/command.h"
#include "trace/error_line.h"

namespace orv::trace {

// PovRay3: the `povray` installed today, POV-Ray 3, which refuses some options the panel
// composes. Other: the older tracer the panel composes for, and any program standing in for
// it: the command goes exactly as composed.
enum class Dialect { PovRay3, Other };

// A picture type the tracer knows by its file-type option ("+ft"; "+fn8" is "+fn" with a bit
// depth), the extension it names such a picture with when the command names none, and, for a
// type this dialect cannot write, the type written instead (empty: it writes it).
struct PictureType {
  std::string_view option;
  std::string_view extension;
  std::string_view written_as;
};

// What an ending means: an exit status or a signal, the words that say why ("interrupted"),
// and whether it stops the run as Ctrl-C does.
struct EndingMeaning {
  int value = 0;
  std::string_view words;
  bool interrupted = false;
};

// How a cluster run splits a picture into bands of rows and follows a band's render.
struct BandHabits {
  int block_rows = 0;                // the rows it renders at once; band edges fall on them
  std::string_view start_row_flag;   // "+SR": the first row of a band, as a whole number
  std::string_view end_row_flag;     // "+ER": its last row
  std::string_view threads_flag;     // "+WT": how many threads a task renders with
  std::string_view display_off;      // the display piece of a task: a node has no screen
  std::string_view progress_on;      // the verbose piece of a task: its log tells its progress
  std::string_view state_extension;  // what an interrupted render leaves beside its picture
  std::string_view progress_start;   // a progress line of its log begins so ("Rendered ")
  std::string_view progress_mark;    // and holds this (" pixels")
  // A line its log holds once the render is over, before the tracer's own slow end ("Trace
  // Time:"); empty when it prints none.
  std::string_view render_over;
  // What follows the CPU seconds of the render in the statistics after that line ("using 3
  // thread(s) with 41.250 CPU-seconds total"); empty when it prints none.
  std::string_view render_cpu_mark;
};

// How it renders an animation, a picture per frame over a clock range, in one run: the
// options that give the frames, the clock and a subset, and how it names each frame's
// picture (the number padded to the digits of the final frame before the extension).
struct AnimationHabits {
  std::string_view initial_frame, final_frame;  // "+KFI", "+KFF": whole numbers
  std::string_view initial_clock, final_clock;  // "+KI", "+KF": decimal numbers
  std::string_view subset_start, subset_end;    // "+SF", "+EF": the frames rendered
  std::string_view cyclic;                      // "+KC"
  // A cyclic animation numbers its frames as if one more came after the final one.
  bool cyclic_pads_one_more = false;
  // Its log's line for each frame it begins, "Rendering frame K of N", counted in the run.
  std::string_view frame_progress;
};

struct TracerProfile {
  Dialect dialect;
  std::string_view name;     // as messages name it: "POV-Ray cannot read the name ..."
  std::string_view program;  // what it is run as, looked up on PATH
  // The arguments that ask its version, and whether a line of the answer names this dialect.
  std::span<const std::string_view> version_arguments;
  bool (*answers_version)(std::string_view line);

  // The argument rules: the arguments to run for a composed command, and why a name (of a
  // file or a library directory) cannot be passed at all, even quoted; empty when it can.
  std::vector<std::string> (*adapt)(const Command& command, std::string_view inc_dir,
                                    std::string_view pov_dir);
  std::string (*unusable_name)(std::string_view name);

  // Its endings: the words before an exit status, what exit statuses and signals mean, and
  // the first error its output names ("Parse Error at line 2"), empty when it names none.
  std::string_view exit_status_words;
  std::span<const EndingMeaning> exit_statuses;
  std::span<const EndingMeaning> signals;
  std::string (*error_summary)(std::string_view output);

  // How its messages name a file and a line of a scene: the scene line that starts at one
  // of its message lines, and how many lines it takes where the tracer folded it.
  std::optional<FoldedSceneLine> (*scene_line)(std::span<const std::string_view> lines,
                                               std::size_t i);
  // What every such line begins with after its blanks, so other lines need not be asked.
  std::string_view scene_line_lead;
  // Where it folded a long message line into the next (both as the terminal showed them),
  // and the width it folds at: only a line of that width, or one followed by a line that
  // starts with a blank, can have been folded.
  bool (*folds)(std::string_view line, std::string_view next);
  std::size_t fold_columns;

  // Its options naming files: the input, the picture, a library directory; the option that
  // asks for no picture, and the type a command that names none writes.
  std::string_view input_flag, output_flag, library_flag;
  std::string_view no_picture_option, default_type;
  std::span<const PictureType> picture_types;
  // Whether a trace that ends well has always written the picture its command names: a
  // missing picture then says something went wrong around it (a program standing in for
  // the tracer may write none).
  bool always_writes_picture = false;

  BandHabits bands;
  AnimationHabits animation;
};

// The profile of a dialect, and every profile there is.
const TracerProfile& profile(Dialect dialect);
std::span<const TracerProfile> profiles();

// The question that tells the dialects apart: the program and the arguments that ask its
// version (every profile asks the same, and each knows its own answer).
std::vector<std::string> version_question();

// The row for a file-type option ("+ft", "+fn8"), or null when the profile has none.
const PictureType* picture_type(const TracerProfile& tracer, std::string_view option);

// The option letters of a piece that names a file (the input, the picture, a library
// directory); empty for any other role.
std::string_view file_flag(const TracerProfile& tracer, Role role);
// The name such a piece gives, read with the profile's letters; nullopt for any other piece.
std::optional<std::string_view> named_file(const TracerProfile& tracer, const Piece& piece);
// The argument that names a file in that role: "+o" and the name.
std::string file_option(const TracerProfile& tracer, Role role, std::string_view name);

// The meaning of an exit status or a signal; null when the profile gives it none.
const EndingMeaning* meaning(std::span<const EndingMeaning> table, int value);

}  // namespace orv::trace
