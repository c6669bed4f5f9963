/*
 * Carries what a scene's blocks of rows cost from one run to the next. After a run, the CPU
 * seconds of its bands are spread over their blocks in the proportions the cut was made by and
 * written to a small text file named by a hash of the scene's key. Before a later run the file is
 * read back under the same key and rows, and one that differs in key, rows or number of blocks
 * gives no costs at all. known_costs and keep_learned_costs drop the reason for a failure, since
 * costs only sharpen a cut.
 */
#include "cluster/band_costs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "base/numbers.h"
#include "cluster/balance.h"
#include "cluster/watch.h"
#include "persist/private_files.h"
#include "trace/arguments.h"
#include "trace/picture_size.h"

namespace orv::cluster {
namespace {

namespace fs = std::filesystem;

// Compared as a whole line, so a file written under any other heading is refused instead of
// misread.
constexpr std::string_view kHeading = "orvalis2 band costs 1";

// 64-bit FNV-1a; the product wraps modulo 2^64. Its results name the files in the run folder, so a
// change here makes the costs already kept there unfindable.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    // Without the cast, a byte above 127 would be sign-extended where char is signed, and the same
    // key would hash differently from platform to platform.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// Zero-padded to 16 digits, so 255 gives "00000000000000ff"; the 17th character of the buffer is
// the terminating NUL.
std::string hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// The key as the file's second line holds it: its hash, so the line stays short and plain
// whatever the command holds.
std::string key_line(const std::string& key) {
  // The first hash is also the one in the file's name, so it cannot tell apart two keys that share
  // a file. The second, taken over the key with a prefix, gives them another chance to differ.
  return "key " + hex(fnv1a(key)) + hex(fnv1a("orvalis2\n" + key));
}

// A cost or a CPU time: a finite number of seconds, not below zero.
std::optional<double> seconds(std::string_view text) {
  const std::optional<double> v = base::number<double>(text);
  // An infinity or NaN among the costs would spoil every sum made from them.
  if (!v || !std::isfinite(*v) || *v < 0) return std::nullopt;
  return v;
}

// The next line of `text` from `*at`, without its newline; nullopt when none is left.
std::optional<std::string_view> next_line(std::string_view text, std::size_t* at) {
  if (*at >= text.size()) return std::nullopt;
  const std::size_t end = text.find('\n', *at);
  // `*at` stays at the start of the unfinished line, which is how parse_costs_with tells a file
  // cut short from one read to its end.
  if (end == std::string_view::npos) return std::nullopt;  // every line ends with a newline
  const std::string_view line = text.substr(*at, end - *at);
  *at = end + 1;
  return line;
}

}  // namespace

// The key is the command's text and a newline, then the size, modification time and path of the
// scene file. When none of the places has the file, the command alone is the key. A scene that was
// edited gets another key and so another costs file.
std::string cost_key(const trace::Job& job, const trace::Request& request,
                     const std::string& work_dir) {
  std::string key = job.command.text() + "\n";
  // The scene file as the tracer finds it: in the working directory, else the first of its
  // library directories, then the request's scene and include directories, that has it.
  std::vector<std::string> places = {work_dir};
  // Joining an absolute directory to work_dir yields that directory itself, so only relative ones
  // are looked up from the working directory.
  for (const std::string& dir :
       trace::library_dirs(trace::job_arguments(job, request), request.dialect))
    places.push_back(fs::path(work_dir) / dir);
  for (const std::string& dir : {request.pov_dir, request.inc_dir})
    if (!dir.empty()) places.push_back(fs::path(work_dir) / dir);
  for (const std::string& place : places) {
    const std::string file = (fs::path(place) / job.scene).string();
    const trace::FileIdentity id = trace::file_identity(file);
    if (!id.exists) continue;
    // The dot merely joins two whole numbers and makes no decimal fraction: second 5 and
    // nanosecond 7 stand as "5.7". That is enough for a text that is only hashed.
    key += std::to_string(id.size) + " " + std::to_string(id.mtime_seconds) + "." +
           std::to_string(id.mtime_nanoseconds) + " " + file;
    // The first match ends the search: a scene of the same name in a later place must not change
    // the key.
    break;
  }
  return key;
}

// Only the key is in the name; the rows stand inside the file. Costs kept for other rows under the
// same key therefore replace the earlier ones.
std::string cost_file(const std::string& run_folder, const std::string& key) {
  return (fs::path(run_folder) / ("costs-" + hex(fnv1a(key)))).string();
}

std::string compose_costs(const std::string& key, const Band& rows,
                          const std::vector<double>& costs) {
  std::string out = std::string(kHeading) + "\n" + key_line(key) + "\nrows " +
                    std::to_string(rows.first_row) + " " + std::to_string(rows.last_row) + "\n";
  for (const double c : costs) {
    char text[32];
    // Six significant digits: 41.25 stays "41.25", and 1234.5678 becomes "1234.57".
    std::snprintf(text, sizeof text, "%.6g\n", c);
    out += text;
  }
  return out;
}

namespace {

// The file's costs; its key's line must be `wanted`, or any key's when that is empty.
std::optional<std::vector<double>> parse_costs_with(std::string_view text, std::string_view wanted,
                                                    const trace::BandHabits& tracer,
                                                    const Band& rows, std::string* why) {
  std::size_t at = 0;
  auto fail = [why](std::string reason) -> std::optional<std::vector<double>> {
    *why = std::move(reason);
    return std::nullopt;
  };
  // A missing line is nullopt, which differs from the heading too, so an empty text is refused
  // here.
  if (next_line(text, &at) != kHeading) return fail("it is not a file of band costs");
  const auto key = next_line(text, &at);
  if (!key || !key->starts_with("key ") || (!wanted.empty() && *key != wanted))
    return fail("it is another scene's or command's");
  const auto row_line = next_line(text, &at);
  if (!row_line || !row_line->starts_with("rows ")) return fail("it names no rows");
  const std::string_view pair = row_line->substr(5);
  const std::size_t blank = pair.find(' ');
  const auto first = base::number<int>(pair.substr(0, blank));
  const auto last =
      blank == std::string_view::npos ? std::nullopt : base::number<int>(pair.substr(blank + 1));
  if (!first || !last) return fail("its rows are not row numbers");
  if (*first != rows.first_row || *last != rows.last_row) return fail("it is for other rows");
  // The number of blocks follows from the tracer's block height, so costs made with another height
  // are refused whenever the count comes out different.
  const std::size_t pieces = block_pieces(tracer, rows.first_row, rows.last_row).size();
  std::vector<double> costs;
  while (const auto line = next_line(text, &at)) {
    const auto c = seconds(*line);
    if (!c) return fail("a cost is not a number of seconds");
    // Tested before the push, so the list never outgrows the pieces however many lines follow.
    if (costs.size() == pieces) return fail("it holds more costs than the rows have blocks");
    costs.push_back(*c);
  }
  if (at != text.size()) return fail("its last line is not ended");
  if (costs.size() != pieces) return fail("it holds fewer costs than the rows have blocks");
  return costs;
}

}  // namespace

std::optional<std::vector<double>> parse_costs(std::string_view text, const std::string& key,
                                               const trace::BandHabits& tracer, const Band& rows,
                                               std::string* why) {
  return parse_costs_with(text, key_line(key), tracer, rows, why);
}

std::optional<std::vector<double>> parse_costs_of_any_key(std::string_view text,
                                                          const trace::BandHabits& tracer,
                                                          const Band& rows, std::string* why) {
  return parse_costs_with(text, {}, tracer, rows, why);
}

std::optional<std::vector<double>> known_costs(const std::string& run_folder,
                                               const std::string& key,
                                               const trace::BandHabits& tracer, const Band& rows) {
  std::string why;
  // A folder that is refused, a file that is absent and a text that does not parse all look the
  // same to the caller: no costs are known.
  if (!persist::safe_folder(run_folder, &why)) return std::nullopt;
  const std::optional<std::string> text =
      persist::read_own_file(cost_file(run_folder, key), kMostCostsFile, &why);
  if (!text) return std::nullopt;
  return parse_costs(*text, key, tracer, rows, &why);
}

bool keep_costs(const std::string& run_folder, const std::string& key, const Band& rows,
                const std::vector<double>& costs, std::string* why) {
  const std::optional<std::string> folder = persist::safe_folder(run_folder, why);
  if (!folder) return false;
  const std::string target = cost_file(*folder, key);
  // A new file of the run's own beside it, renamed over it: a reader sees the old costs or
  // the new, never part of either, and nothing already there is written through.
  const std::string part = target + ".part-" + run_tag();
  if (!persist::create_new_file(part, compose_costs(key, rows, costs), why)) return false;
  // A rename replaces its target in one step only within one file system, which is why the new
  // file stands in the same folder.
  if (std::rename(part.c_str(), target.c_str()) != 0) {
    *why = "cannot replace " + target;
    std::remove(part.c_str());
    return false;
  }
  return true;
}

// If the log holds `render_over` several times, the last one counts. From the mark the search
// walks back to a blank or a line's start: in "with 41.250 CPU-seconds" it reads "41.250". The
// mark must include the blank after the number, or the walk would stop at once with nothing to
// read.
std::optional<double> render_cpu(const trace::BandHabits& tracer, std::string_view log) {
  if (tracer.render_over.empty() || tracer.render_cpu_mark.empty()) return std::nullopt;
  const std::size_t over = log.rfind(tracer.render_over);
  if (over == std::string_view::npos) return std::nullopt;
  const std::size_t mark = log.find(tracer.render_cpu_mark, over);
  if (mark == std::string_view::npos) return std::nullopt;
  // The number just before the mark, on the same line.
  std::size_t begin = mark;
  while (begin > over && log[begin - 1] != ' ' && log[begin - 1] != '\n') --begin;
  return seconds(log.substr(begin, mark - begin));
}

// Each piece gets its share of its band's time: pieces thought to cost 1, 1 and 2 in a band that
// took 8 seconds now cost 2, 2 and 4. If all three were thought to cost 0, a band of 6 seconds
// gives them 2 each. One mismatch anywhere discards the whole result, as partly learned costs
// would mix two scales.
std::vector<double> learned_costs(const trace::BandHabits& tracer, const Band& rows,
                                  const std::vector<Band>& bands, const std::vector<double>& before,
                                  const std::vector<double>& took) {
  const std::vector<Band> pieces = block_pieces(tracer, rows.first_row, rows.last_row);
  if (pieces.empty() || before.size() != pieces.size() || took.size() != bands.size()) return {};
  std::vector<double> out(pieces.size(), 0);
  std::size_t p = 0;
  for (std::size_t b = 0; b < bands.size(); ++b) {
    // Written as a negation so that NaN is refused along with negative times.
    if (!(took[b] >= 0)) return {};
    // The pieces of this band: a band is made of whole pieces, in row order.
    const std::size_t from = p;
    while (p < pieces.size() && pieces[p].last_row <= bands[b].last_row) ++p;
    // A band ending inside a piece leaves that piece untaken, so its last row does not match; a
    // gap, an overlap or bands out of order show up the same way.
    if (p == from || pieces[from].first_row != bands[b].first_row ||
        pieces[p - 1].last_row != bands[b].last_row)
      return {};
    double thought = 0;
    // With 0.0 as the first argument, std::max turns a NaN into 0 as well as a negative cost.
    for (std::size_t i = from; i < p; ++i) thought += std::max(0.0, before[i]);
    for (std::size_t i = from; i < p; ++i)
      out[i] = thought > 0 ? took[b] * std::max(0.0, before[i]) / thought
                           : took[b] / static_cast<double>(p - from);
  }
  // Pieces left after the last band were not rendered in this run and have no new cost.
  if (p != pieces.size()) return {};
  return out;
}

void keep_learned_costs(const RunPlan& plan, const std::vector<double>& took,
                        const std::string& run_folder) {
  const trace::BandHabits& tracer = trace::profile(plan.dialect).bands;
  for (const ScenePlan& scene : plan.scenes) {
    // With a single band every piece would be scaled by the same factor, which teaches the next
    // cut nothing.
    if (scene.cost_key.empty() || scene.tasks.size() < 2) continue;
    std::vector<Band> bands;
    std::vector<double> band_took;
    for (const std::size_t t : scene.tasks) {
      bands.push_back(plan.tasks[t].rows);
      // A task without a reported time counts as unknown; learned_costs then returns nothing, and
      // the scene's earlier file stays as it was.
      band_took.push_back(t < took.size() ? took[t] : -1);
    }
    const Band rows{scene.first_row, scene.last_row};
    const std::vector<double> costs =
        learned_costs(tracer, rows, bands, scene.piece_costs, band_took);
    std::string why;
    if (!costs.empty()) keep_costs(run_folder, scene.cost_key, rows, costs, &why);
  }
}

}  // namespace orv::cluster
