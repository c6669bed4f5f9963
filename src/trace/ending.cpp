#include "trace/ending.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string_view>

#include "trace/error_line.h"

namespace orv::trace {
namespace {

// "Parse Error at line 2" from POV-Ray's "File 'B.POV' line 2: Parse Error: ...", or its
// first plain "Parse Error: ..." line; empty when the output names none.
std::string parse_error(std::string_view output) {
  std::string_view first_plain;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find("Parse Error") != std::string_view::npos) {
      const std::optional<SceneLine> at = scene_line(line);
      if (at && at->text.find("Parse Error") != std::string::npos)
        return "Parse Error at line " + std::to_string(at->line);
      if (first_plain.empty() && line.starts_with("Parse Error")) first_plain = line;
    }
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return std::string(first_plain.substr(0, 120));
}

// value / unit rounded to the nearest whole number, a half to the even one (value >= 0).
long rounded(long value, long unit) {
  const long quotient = value / unit, rest = value % unit;
  return quotient + ((2 * rest > unit || (2 * rest == unit && quotient % 2 != 0)) ? 1 : 0);
}

}  // namespace

std::string EndingWords::text() const {
  return detail.empty() ? outcome : outcome + " - " + detail;
}

EndingWords ending_words(const TraceRecord& record) {
  EndingWords words;
  switch (record.ending) {
    case Ending::NotStarted:
      return {"not started", record.error};
    case Ending::NoPicture:
      return {"no picture", record.error};
    case Ending::Signalled:
      words.outcome = "killed by signal " + std::to_string(record.signal);
      if (record.signal == SIGINT) words.detail = "interrupted";
      break;
    case Ending::Exited:
      if (record.exit_status == 0) {
        words.outcome = "done";
        return words;
      }
      words.outcome = "povray exit status " + std::to_string(record.exit_status);
      words.detail = parse_error(record.output);
      if (words.detail.empty() && record.exit_status == 2) words.detail = "interrupted";
      break;
  }
  if (record.interrupt_typed && (words.detail.empty() || words.detail == "interrupted"))
    words.detail = "stopped by Ctrl-C";
  return words;
}

std::string how_it_ended(const TraceRecord& record) { return ending_words(record).text(); }

bool interrupted(const TraceRecord& record) {
  return record.interrupt_typed || (record.ending == Ending::Exited && record.exit_status == 2) ||
         (record.ending == Ending::Signalled && record.signal == SIGINT);
}

std::string duration_text(std::chrono::milliseconds duration) {
  const long ms = std::max<long>(0, static_cast<long>(duration.count()));
  char text[32];
  if (const long tenths = rounded(ms, 100); tenths < 600) {
    std::snprintf(text, sizeof text, "%ld.%ld s", tenths / 10, tenths % 10);
    return text;
  }
  const long s = rounded(ms, 1000);
  if (s < 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  }
  return text;
}

}  // namespace orv::trace
