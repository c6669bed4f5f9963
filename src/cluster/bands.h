// How a cluster run splits a picture into bands of rows, asks for each band, and follows what
// a band leaves behind, in the terms of the tracer's profile (trace::BandHabits). Measured
// with Debian's POV-Ray 3.7.0.10, whose habits its profile holds:
// - a partial render (start and end rows) writes a full-size picture with the other rows
//   black, in every output type;
// - bands whose edges fall on the tracer's blocks of rows stitch to a picture identical to
//   one whole render (antialiasing and jitter included), bands of equal height do not;
// - a row value of 1 means 100 % (fractions are read as parts of the height), so a band
//   never starts or ends on row 1 explicitly: the first band keeps the composed start row,
//   the last the composed end row.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trace/profile.h"

namespace orv::cluster {

// Rows first to last, counted from 1, both included.
struct Band {
  int first_row = 1, last_row = 1;
  bool operator==(const Band&) const = default;
};

// Rows first..last of a picture split into at most `bands` bands of whole blocks: every
// inner edge on a multiple of the tracer's block rows, the blocks shared out as evenly as
// they go. Fewer bands come back when there are fewer blocks.
std::vector<Band> split_rows(const trace::BandHabits& tracer, int first_row, int last_row,
                             int bands);

// A row number as an option holds it: a whole number above 1; nullopt for anything else (an
// empty value, a fraction, 1 which means 100 %).
std::optional<int> whole_row(std::string_view value);

// The options of a band, and of the threads a task renders with: "+SR33", "+ER64", "+WT4".
std::string start_row_option(const trace::BandHabits& tracer, int row);
std::string end_row_option(const trace::BandHabits& tracer, int row);
std::string threads_option(const trace::BandHabits& tracer, int cpus);

// The picture a band writes: the scene's picture name with ".<tag>-<band>" before its
// four-character extension (".tga", ".ppm"), so the type stays what the user chose.
std::string band_picture(std::string_view picture, std::string_view tag, int band);

// The picture an attempt of a band writes: the job script puts the attempt (how often the
// scheduler had requeued the task) after the run's tag in every argument, so attempts never
// write over each other: "A.orv1f-0.tga" is "A.orv1fr2-0.tga" in the third attempt.
std::string attempt_picture(std::string_view part, std::string_view tag, int attempt);

// The state file an interrupted render of that picture leaves.
std::string state_file(const trace::BandHabits& tracer, std::string_view picture);

// The last progress line of a log ("Rendered N of M pixels"), as it stands; empty when
// there is none.
std::string last_progress(const trace::BandHabits& tracer, std::string_view log);

// The pixels rendered and the pixels in all of a progress line ("Rendered 1234 of 48000
// pixels"); nothing when the line is none.
std::optional<std::pair<long, long>> progress_numbers(const trace::BandHabits& tracer,
                                                      std::string_view line);

}  // namespace orv::cluster
