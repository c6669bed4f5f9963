/*
 * Lays out the warnings about traces that failed or were refused. A failure warning is a heading,
 * the failures wrapped or cut to the row width, a count in place of those that do not fit, and a
 * closing row. A refusal also replaces the session's last run with not-started records and tells
 * the caller to stop.
 */
#include "shell/trace_warning.h"

#include <algorithm>

#include "screen/cells.h"
#include "shell/messages.h"
#include "shell/ray.h"
#include "trace/terminal_text.h"

namespace orv::shell {
namespace {

constexpr int kRowWidth = screen::kCols - 4;

}  // namespace

std::string fitted(std::string_view row) { return screen::cut_to_cells(row, kRowWidth, "..."); }

// Breaks the text at blanks, measuring in screen cells but advancing in bytes. Row number `most`
// takes all that is left, cut by fitted; a `most` of 0 is never reached, so the rows are then
// unlimited.
std::string wrapped(std::string_view text, std::size_t most) {
  std::string out;
  for (std::size_t row = 0; !text.empty(); ++row) {
    if (row + 1 == most) return out + fitted(std::string(text));
    std::string_view line = screen::fit_cells(text, kRowWidth);
    if (line.size() < text.size()) {
      const std::size_t blank = line.rfind(' ');
      // A word wider than the row has no blank to break at and is split at the edge. A blank at
      // position 0 is passed over, as breaking there would give an empty row.
      if (blank != std::string_view::npos && blank > 0) line = line.substr(0, blank);
    }
    out += std::string(line) + "\r\n";
    text.remove_prefix(line.size());
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  if (out.size() >= 2) out.resize(out.size() - 2);
  return out;
}

std::string failed_heading(std::size_t failed, std::size_t of, std::string_view one,
                           std::string_view many) {
  return failed == 1 ? std::string(one)
                     : std::to_string(failed) + " of " + std::to_string(of) + std::string(many);
}

std::string failure_warning(std::string heading, const std::vector<std::string>& lines,
                            std::size_t rows_per_line) {
  std::string text = std::move(heading);
  // A line too long for its rows is cut; the last row left is kept for "and N more" while
  // lines remain. When the lines in their rows would not all fit, each takes one row, so
  // that as many as can be are named (the first lines name every scene that failed).
  std::size_t all_rows = 0;
  for (const std::string& line : lines) {
    const std::string w = wrapped(line, rows_per_line);
    all_rows += 1 + static_cast<std::size_t>(std::count(w.begin(), w.end(), '\n'));
  }
  if (all_rows > kMostFailureRows) rows_per_line = 1;
  std::size_t rows = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = wrapped(lines[i], rows_per_line);
    const std::size_t height =
        1 + static_cast<std::size_t>(std::count(line.begin(), line.end(), '\n'));
    // The last line needs no row held back. With a limit of 8, eight one-row lines all show; of
    // ten, seven show, then "and 3 more".
    const std::size_t room = kMostFailureRows - (i + 1 < lines.size() ? 1 : 0);
    if (rows + height > room) {
      text += "\r\nand " + std::to_string(lines.size() - i) + std::string(msg::kAndMore);
      break;
    }
    text += "\r\n" + line;
    rows += height;
  }
  text += "\r\n";
  text += msg::kTraceMessagesOnF5;
  return text;
}

bool refuse_unusable_names(Session& s, const trace::Request& request, bool quick) {
  const auto refusal = trace::refused_name(request);
  if (!refusal) return false;
  const std::string tracer(trace::profile(request.dialect).name);
  trace::TraceRun run;
  run.quick = quick;
  // Every job gets the same refusal, those with usable names too, since none of them is run.
  for (const trace::Job& job : request.jobs)
    run.records.push_back(
        trace::not_started(job, request, trace::refusal_text(*refusal, request.dialect)));
  s.last_run = std::move(run);
  // Each part is cut on its own, so a long name cannot push the reason out of the box.
  warn(s.ui,
       fitted(tracer + std::string(msg::kCannotReadName)) + "\r\n" +
           fitted(trace::printable(refusal->name)) + "\r\n" + fitted("(" + refusal->reason + ")") +
           "\r\n" + std::string(msg::kNothingWasTraced),
       msg::kWarning);
  return true;
}

}  // namespace orv::shell
