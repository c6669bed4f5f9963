// What a cluster run knows of POV-Ray 3.7, in one place: how a picture is split into bands
// of rows and how each band is asked for, what a band leaves behind, and the progress lines
// of its log. Measured with Debian's POV-Ray 3.7.0.10:
// - a partial render (+SR/+ER) writes a full-size picture with the other rows black, in
//   every output type;
// - the tracer renders in blocks of 32 rows; bands whose edges fall on those blocks stitch
//   to a picture identical to one whole render (antialiasing and jitter included), bands of
//   equal height do not;
// - a row value of 1 means 100 % (fractions are read as parts of the height), so a band
//   never starts or ends on row 1 explicitly: the first band keeps the composed start row,
//   the last the composed end row;
// - a render ended by a signal leaves NAME.pov-state beside its picture NAME.ext;
// - with the display off and no terminal, progress goes to its log as
//   "Rendered N of M pixels (P%)", lines ended by carriage returns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::cluster::povray {

inline constexpr int kBlockRows = 32;

// Rows first to last, counted from 1, both included.
struct Band {
  int first_row = 1, last_row = 1;
  bool operator==(const Band&) const = default;
};

// Rows first..last of a picture split into at most `bands` bands of whole blocks: every
// inner edge on a multiple of kBlockRows, the blocks shared out as evenly as they go. Fewer
// bands come back when there are fewer blocks.
std::vector<Band> split_rows(int first_row, int last_row, int bands);

// A row number as an option holds it: a whole number above 1; nullopt for anything else (an
// empty value, a fraction, 1 which means 100 %).
std::optional<int> whole_row(std::string_view value);

// The options of a band, and of the threads a task renders with.
std::string start_row_option(int row);  // "+SR33"
std::string end_row_option(int row);    // "+ER64"
std::string threads_option(int cpus);   // "+WT4"
// The display option every task runs with: a node has no screen.
inline constexpr std::string_view kDisplayOff = "-d ";

// The picture a band writes: the scene's picture name with ".<tag>-<band>" before its
// four-character extension (".tga", ".ppm"), so the type stays what the user chose.
std::string band_picture(std::string_view picture, std::string_view tag, int band);

// The state file an interrupted render of that picture leaves.
std::string state_file(std::string_view picture);

// The last "Rendered N of M pixels" line of a log, as it stands; empty when there is none.
std::string last_progress(std::string_view log);

}  // namespace orv::cluster::povray
