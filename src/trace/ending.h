// How a trace ended, in words: the one wording and the one rounding of its time that the
// pause after a trace, the warning at the end of a run and TRACE RESULTS all show.
#pragma once

#include <chrono>
#include <string>

#include "trace/record.h"

namespace orv::trace {

// An ending as the user reads it, in the words of the record's tracer profile: the outcome
// ("done", "povray exit status 1", "killed by signal 9", "not started", "no picture"), and what
// is known of why ("Parse Error at line 2", "stopped by Ctrl-C", the reason it could not start),
// empty when nothing is.
struct EndingWords {
  std::string outcome;
  std::string detail;
  // The outcome, then " - " and the detail when there is one.
  std::string text() const;
};

EndingWords ending_words(const TraceRecord& record);

// ending_words(record).text(): "done", "povray exit status 1 - Parse Error at line 2",
// "killed by signal 9", "not started - why".
std::string how_it_ended(const TraceRecord& record);

// The user asked to stop: Ctrl-C was typed while the tracer ran, or the tracer ended as its
// profile says an interrupted one ends (an exit status or a signal meaning "interrupted").
bool interrupted(const TraceRecord& record);

// How long a trace took: tenths of a second below a minute ("12.3 s"), then minutes and
// seconds ("1:15"), then hours ("1:02:05"); each rounded to the nearest, a half going to
// the even neighbour.
std::string duration_text(std::chrono::milliseconds duration);

}  // namespace orv::trace
