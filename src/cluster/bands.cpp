/*
 * Cuts rows into bands at the tracer's block edges, spells the options and file names a band's
 * render uses, and reads its progress back out of the log. The functions keep no state, and what
 * is particular to the tracer comes in through BandHabits. The file names build on each other:
 * attempt_picture looks for the tag that band_picture put in.
 */
#include "cluster/bands.h"

#include <algorithm>
#include <cstdio>

#include "base/numbers.h"

namespace orv::cluster {

std::vector<Band> split_rows(const trace::BandHabits& tracer, int first_row, int last_row,
                             int bands) {
  const int block = tracer.block_rows;
  if (last_row < first_row || bands < 1) return {};
  // The block edges strictly inside the rows: a cut after row 32k.
  std::vector<int> edges;
  // For rows 1 to 100 and blocks of 32 the edges are 32, 64 and 96. An edge equal to last_row is
  // left out, as it would leave an empty band behind it.
  for (int edge = (first_row / block + 1) * block; edge < last_row; edge += block)
    edges.push_back(edge);
  const int pieces = static_cast<int>(edges.size()) + 1;
  const int count = std::min(bands, pieces);
  std::vector<Band> out;
  int start = first_row;
  for (int k = 1; k < count; ++k) {
    // Five pieces in three bands: k = 1 gives 5 / 3 = 1 piece, k = 2 gives 10 / 3 = 3, so the
    // bands hold 1, 2 and 2 pieces. Since count never exceeds pieces, the index is never below 0
    // and the cuts always rise.
    const int cut = edges[static_cast<std::size_t>(k * pieces / count - 1)];
    out.push_back({start, cut});
    start = cut + 1;
  }
  out.push_back({start, last_row});
  return out;
}

std::optional<int> whole_row(std::string_view value) {
  const std::optional<int> n = base::number<int>(value);
  if (!n || *n <= 1) return std::nullopt;
  return n;
}

std::string start_row_option(const trace::BandHabits& tracer, int row) {
  return std::string(tracer.start_row_flag) + std::to_string(row);
}
std::string end_row_option(const trace::BandHabits& tracer, int row) {
  return std::string(tracer.end_row_flag) + std::to_string(row);
}
std::string threads_option(const trace::BandHabits& tracer, int cpus) {
  return std::string(tracer.threads_flag) + std::to_string(cpus);
}

std::string band_picture(std::string_view picture, std::string_view tag, int band) {
  // A name shorter than four characters has no extension to keep, so the addition goes at its end.
  const std::size_t cut = picture.size() >= 4 ? picture.size() - 4 : picture.size();
  std::string out(picture.substr(0, cut));
  out += '.';
  out += tag;
  out += '-';
  out += std::to_string(band);
  out += picture.substr(cut);
  return out;
}

std::string attempt_picture(std::string_view part, std::string_view tag, int attempt) {
  std::string out(part);
  const std::size_t at = tag.empty() ? std::string::npos : out.find(tag);
  if (at != std::string::npos) out.insert(at + tag.size(), "r" + std::to_string(attempt));
  return out;
}

std::string state_file(const trace::BandHabits& tracer, std::string_view picture) {
  std::string_view stem = picture;
  const std::size_t slash = stem.rfind('/');
  const std::size_t dot = stem.rfind('.');
  // A dot before the last slash belongs to a directory's name and must not cut the path there.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
    stem = stem.substr(0, dot);
  return std::string(stem) + std::string(tracer.state_extension);
}

std::string last_progress(const trace::BandHabits& tracer, std::string_view log) {
  const std::string_view kRendered = tracer.progress_start;
  std::size_t at = log.rfind(kRendered);
  // Walks back past text that starts like progress but lacks the mark, such as a last line still
  // being written.
  while (at != std::string_view::npos) {
    std::string_view line = log.substr(at);
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.find(tracer.progress_mark) != std::string_view::npos) return std::string(line);
    // At position 0, `at - 1` would wrap round and start the search from the end again.
    if (at == 0) break;
    at = log.rfind(kRendered, at - 1);
  }
  return {};
}

std::optional<std::pair<long, long>> progress_numbers(const trace::BandHabits& tracer,
                                                      std::string_view line) {
  if (!line.starts_with(tracer.progress_start)) return std::nullopt;
  const std::string numbers(line.substr(tracer.progress_start.size()));
  long done = 0, all = 0;
  // Requiring a total above zero lets a caller divide by it.
  if (std::sscanf(numbers.c_str(), "%ld of %ld", &done, &all) == 2 && all > 0)
    return std::make_pair(done, all);
  return std::nullopt;
}

}  // namespace orv::cluster
