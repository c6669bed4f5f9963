// What a scene's rows cost when it was last traced in bands, kept in the run folder, so that
// the scene traced again ("auto" bands) is cut by what its bands really took rather than by a
// quick pass.
//
// A quick pass sees the scene a sixteenth of the size each way, and its antialiasing and
// reflections weigh differently there: on four hosts its cuts left the heaviest band of
// Debian's glasschess.pov 8 % and of wineglass.pov 11 to 25 % above the best cut
// (bench/README.md). Each band's log tells the CPU seconds its render took; spread over the
// band's blocks in the proportions the cut was made by, those are the costs the next cut is
// made by, and the quick pass is not run again.
//
// The costs belong to one composed command of one scene file as it was (its size and
// modification time): another command, or the scene changed, and the scene gets a quick pass
// again. Costs that are off only cut less well; the picture is the same, since every cut stays
// on the tracer's block edges.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/bands.h"
#include "cluster/plan.h"
#include "trace/launcher.h"
#include "trace/profile.h"

namespace orv::cluster {

// The most a costs file may hold; larger is refused.
inline constexpr std::size_t kMostCostsFile = 64 * 1024;

// What a scene's costs are kept under: its composed command and its scene file's identity
// (the file as the tracer finds it: in `work_dir`, a library directory it is given, or the
// scene and include directories of the request).
std::string cost_key(const trace::Job& job, const trace::Request& request,
                     const std::string& work_dir);

// The file in the run folder that keeps the costs of `key`: "costs-" and a hash of it.
std::string cost_file(const std::string& run_folder, const std::string& key);

// The text of a costs file, and its reading back: the cost of each of the pieces between the
// block edges of rows first..last (block_pieces), under the key it was made for. nullopt
// (with the reason) for another key, other rows or anything else than that text.
std::string compose_costs(const std::string& key, const Band& rows,
                          const std::vector<double>& costs);
std::optional<std::vector<double>> parse_costs(std::string_view text, const std::string& key,
                                               const trace::BandHabits& tracer, const Band& rows,
                                               std::string* why);
// The same, whatever key the file was made for (what a benchmark that cannot compose the
// panel's command reads the panel's costs with).
std::optional<std::vector<double>> parse_costs_of_any_key(std::string_view text,
                                                          const trace::BandHabits& tracer,
                                                          const Band& rows, std::string* why);

// The costs kept for `key` in the run folder, when there are some for these rows.
std::optional<std::vector<double>> known_costs(const std::string& run_folder,
                                               const std::string& key,
                                               const trace::BandHabits& tracer, const Band& rows);

// Keeps them: written to a new file beside it, then renamed over it. False with the reason;
// nothing is left half written.
bool keep_costs(const std::string& run_folder, const std::string& key, const Band& rows,
                const std::vector<double>& costs, std::string* why);

// The CPU seconds a band's render took by its log (the tracer's statistics after
// `render_over`: "using 3 thread(s) with 41.250 CPU-seconds total"); nullopt when the log
// does not tell.
std::optional<double> render_cpu(const trace::BandHabits& tracer, std::string_view log);

// The pieces' costs after a run: `before` (those the cut was made by) scaled within each band
// so that its pieces add up to what the band took (`took`, one for each band); a band whose
// pieces were thought to cost nothing gets its time spread evenly. Empty when the counts do
// not match or a band's time is unknown (negative).
std::vector<double> learned_costs(const trace::BandHabits& tracer, const Band& rows,
                                  const std::vector<Band>& bands, const std::vector<double>& before,
                                  const std::vector<double>& took);

// After a run that completed: the costs of every scene cut as "auto" bands (ScenePlan's
// cost_key and piece_costs), learned from the CPU seconds each of its tasks took (`took`, one
// for each of the plan's tasks, negative when unknown) and kept in the run folder.
void keep_learned_costs(const RunPlan& plan, const std::vector<double>& took,
                        const std::string& run_folder);

}  // namespace orv::cluster
