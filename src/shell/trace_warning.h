// The warning that ends a run of traces, on this machine or on a batch engine, built in one
// way: a heading, one line for each scene or band that failed (a long one cut, or carried on
// in a second row where the caller allows it), "and N more" where the box has no room left,
// and where the tracer's messages are read. Also the refusal of a name the tracer cannot
// read, checked before anything runs anywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shell/session.h"
#include "trace/launcher.h"

namespace orv::shell {

// The widest row of a message box, and the most rows of failure lines a warning has.
inline constexpr std::size_t kMostFailureRows = 8;

// A row cut to the box's width, "..." marking the cut.
std::string fitted(std::string_view row);
// A text in rows of a message box, broken at blanks where it can: at most `most` rows, the
// last cut with "..." when the text goes on.
std::string wrapped(std::string_view text, std::size_t most = 4);

// "A trace did not succeed:" for one, "N of M traces did not succeed:" for more, with the
// texts given for either.
std::string failed_heading(std::size_t failed, std::size_t of, std::string_view one,
                           std::string_view many);

// The warning: the heading, each line in at most `rows_per_line` rows, as many as fit, and
// "F5 shows the tracer's messages.".
std::string failure_warning(std::string heading, const std::vector<std::string>& lines,
                            std::size_t rows_per_line);

// With a name of the request the tracer cannot read even quoted, keeps every scene's record
// as not started, says so in a warning and answers true; false when every name can go.
bool refuse_unusable_names(Session& s, const trace::Request& request, bool quick);

}  // namespace orv::shell
