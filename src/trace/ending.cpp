/*
 * Words the ending of a trace from its record and rounds its duration. ending_words takes the
 * outcome from the kind of ending and the detail from the record's error, the profile's error
 * summary or its tables of meanings; how_it_ended joins the two, and interrupted consults the same
 * tables.
 */
#include "trace/ending.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "trace/profile.h"

namespace orv::trace {
namespace {

// value / unit rounded to the nearest whole number, a half to the even one (value >= 0).
long rounded(long value, long unit) {
  const long quotient = value / unit, rest = value % unit;
  // Doubling the rest avoids fractions: 250 by 100 is 2 rest 50, a tie on an even 2, so 2; 350
  // ties on an odd 3, so 4.
  return quotient + ((2 * rest > unit || (2 * rest == unit && quotient % 2 != 0)) ? 1 : 0);
}

}  // namespace

std::string EndingWords::text() const {
  return detail.empty() ? outcome : outcome + " - " + detail;
}

EndingWords ending_words(const TraceRecord& record) {
  const TracerProfile& tracer = profile(record.dialect);
  EndingWords words;
  const EndingMeaning* meant = nullptr;  // what the status or signal means, when it says
  switch (record.ending) {
    case Ending::NotStarted:
      return {"not started", record.error};
    case Ending::NoPicture:
      return {record.end_state.empty() ? std::string("no picture") : record.end_state,
              record.error};
    case Ending::Signalled:
      words.outcome = "killed by signal " + std::to_string(record.signal);
      meant = meaning(tracer.signals, record.signal);
      break;
    case Ending::Exited:
      if (record.exit_status == 0) {
        // Returns before the Ctrl-C check below, so a trace that still finished reads "done"
        // though interrupted() says true for it.
        words.outcome = "done";
        return words;
      }
      words.outcome = std::string(tracer.exit_status_words) + std::to_string(record.exit_status);
      // An error found in the output outranks the status's meaning. Leaving meant null then also
      // keeps the Ctrl-C wording from replacing it.
      words.detail = tracer.error_summary(record.output);
      if (!words.detail.empty())
        meant = nullptr;
      else
        meant = meaning(tracer.exit_statuses, record.exit_status);
      break;
  }
  if (meant != nullptr) words.detail = meant->words;
  // Ctrl-C typed says more than the ending's own meaning, but never hides an error found.
  if (record.interrupt_typed && (words.detail.empty() || meant != nullptr))
    words.detail = "stopped by Ctrl-C";
  return words;
}

std::string how_it_ended(const TraceRecord& record) { return ending_words(record).text(); }

bool interrupted(const TraceRecord& record) {
  if (record.interrupt_typed) return true;
  const TracerProfile& tracer = profile(record.dialect);
  const EndingMeaning* m = nullptr;
  if (record.ending == Ending::Exited) m = meaning(tracer.exit_statuses, record.exit_status);
  if (record.ending == Ending::Signalled) m = meaning(tracer.signals, record.signal);
  return m != nullptr && m->interrupted;
}

std::string duration_text(std::chrono::milliseconds duration) {
  const long ms = std::max<long>(0, static_cast<long>(duration.count()));
  char text[32];
  // The rounded tenths decide the form: 59,960 ms is 600 tenths and goes on to "1:00", never "60.0
  // s".
  if (const long tenths = rounded(ms, 100); tenths < 600) {
    std::snprintf(text, sizeof text, "%ld.%ld s", tenths / 10, tenths % 10);
    return text;
  }
  const long s = rounded(ms, 1000);
  // Here too the rounded value decides: 3,599,500 ms ties up to 3600 s and shows as "1:00:00".
  if (s < 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  }
  return text;
}

}  // namespace orv::trace
