/*
 * Does the row splitting, option spelling, file naming and log reading of cluster/bands.cpp with
 * POV-Ray's own spellings fixed in the code instead of passed in. The two sets are separate code,
 * so a change to one does not reach the other.
 */
#include "cluster/povray_bands.h"

#include <algorithm>
#include <charconv>

namespace orv::cluster::povray {

std::vector<Band> split_rows(int first_row, int last_row, int bands) {
  if (last_row < first_row || bands < 1) return {};
  // The block edges strictly inside the rows: a cut after row 32k.
  std::vector<int> edges;
  // An edge on last_row itself is left out, as a cut there would leave an empty band behind it.
  for (int edge = (first_row / kBlockRows + 1) * kBlockRows; edge < last_row; edge += kBlockRows)
    edges.push_back(edge);
  const int pieces = static_cast<int>(edges.size()) + 1;
  const int count = std::min(bands, pieces);
  std::vector<Band> out;
  int start = first_row;
  for (int k = 1; k < count; ++k) {
    // Five pieces in two bands give index 1 * 5 / 2 - 1 = 1, so the first band takes two pieces
    // and the last three.
    const int cut = edges[static_cast<std::size_t>(k * pieces / count - 1)];
    out.push_back({start, cut});
    start = cut + 1;
  }
  out.push_back({start, last_row});
  return out;
}

std::optional<int> whole_row(std::string_view value) {
  int n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  // from_chars accepts a minus sign, so n <= 1 also refuses negative numbers.
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n <= 1)
    return std::nullopt;
  return n;
}

std::string start_row_option(int row) { return "+SR" + std::to_string(row); }
std::string end_row_option(int row) { return "+ER" + std::to_string(row); }
std::string threads_option(int cpus) { return "+WT" + std::to_string(cpus); }

std::string band_picture(std::string_view picture, std::string_view tag, int band) {
  const std::size_t cut = picture.size() >= 4 ? picture.size() - 4 : picture.size();
  std::string out(picture.substr(0, cut));
  out += '.';
  out += tag;
  out += '-';
  out += std::to_string(band);
  out += picture.substr(cut);
  return out;
}

std::string state_file(std::string_view picture) {
  std::string_view stem = picture;
  const std::size_t slash = stem.rfind('/');
  const std::size_t dot = stem.rfind('.');
  // "out.d/pic" has its only dot in the directory, so it keeps its whole name and becomes
  // "out.d/pic.pov-state".
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
    stem = stem.substr(0, dot);
  return std::string(stem) + ".pov-state";
}

std::string last_progress(std::string_view log) {
  constexpr std::string_view kRendered = "Rendered ";
  std::size_t at = log.rfind(kRendered);
  while (at != std::string_view::npos) {
    std::string_view line = log.substr(at);
    // With no line end after it, find_first_of gives npos and the rest of the log is taken.
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.find(" pixels") != std::string_view::npos) return std::string(line);
    if (at == 0) break;
    at = log.rfind(kRendered, at - 1);
  }
  return {};
}

}  // namespace orv::cluster::povray
