#include "cluster/plan.h"

#include <algorithm>

#include "cluster/balance.h"
#include "cluster/band_costs.h"
#include "cluster/stitch.h"
#include "trace/arguments.h"

namespace orv::cluster {
namespace {

using trace::Command;
using trace::Piece;
using trace::Role;

// Returns a pointer into the command itself, so writing through it edits the command; null when no
// piece has the role.
Piece* find_piece(Command& command, Role role) {
  const auto it = std::find_if(command.pieces.begin(), command.pieces.end(),
                               [role](const Piece& p) { return p.role == role; });
  return it == command.pieces.end() ? nullptr : &*it;
}

// The value of an option piece ("+h480 " gives 480), when it is a row number.
std::optional<int> piece_row(const Command& command, Role role, std::size_t flag_length) {
  for (const Piece& p : command.pieces) {
    if (p.role != role) continue;
    const std::string_view arg = trace::argument_text(p);
    // The first piece of the role decides, and a bare flag without a value gives nullopt just as a
    // bad value does.
    return arg.size() > flag_length ? whole_row(arg.substr(flag_length)) : std::nullopt;
  }
  return std::nullopt;
}

// Tells an option left blank from one with a bad value, which piece_row cannot. A missing piece
// counts as blank too, and rows_to_split then keeps its default row.
bool piece_empty(const Command& command, Role role, std::size_t flag_length) {
  for (const Piece& p : command.pieces)
    if (p.role == role) return trace::argument_text(p).size() <= flag_length;
  return true;
}

// The rows the user's start and end rows leave; nullopt when either is not a row number.
std::optional<std::pair<int, int>> rows_to_split(const Command& command, int height,
                                                 std::string* note) {
  if (height <= 0) {
    *note = "the picture's height is not a whole number";
    return std::nullopt;
  }
  int first = 1, last = height;
  if (!piece_empty(command, Role::StartRow, 3)) {
    const auto row = piece_row(command, Role::StartRow, 3);
    if (!row) {
      *note = "the start row is not a row number";
      return std::nullopt;
    }
    first = *row;
  }
  if (!piece_empty(command, Role::EndRow, 3)) {
    const auto row = piece_row(command, Role::EndRow, 3);
    if (!row) {
      *note = "the end row is not a row number";
      return std::nullopt;
    }
    // An end row below the picture is cut to its height: 900 with a height of 480 gives 480. A
    // start row is not cut, so one past the end fails the next test.
    last = std::min(*row, height);
  }
  if (first > last) {
    *note = "the start row is past the end row";
    return std::nullopt;
  }
  return std::make_pair(first, last);
}

std::vector<std::string> task_arguments(Command command, const trace::Request& request,
                                        const persist::ClusterSettings& settings,
                                        const std::string& part, const Band* band, bool first,
                                        bool last) {
  const trace::BandHabits& tracer = trace::profile(request.dialect).bands;
  if (Piece* p = find_piece(command, Role::Display)) p->text = std::string(tracer.display_off);
  // The view reads each band's progress from its log, whatever the Verbose toggle says.
  if (Piece* p = find_piece(command, Role::Verbose)) p->text = std::string(tracer.progress_on);
  if (Piece* p = find_piece(command, Role::Output); p && !part.empty())
    p->text = trace::file_option(trace::profile(request.dialect), Role::Output, part) + " ";
  if (band) {
    if (Piece* p = find_piece(command, Role::StartRow); p && !first)
      p->text = start_row_option(tracer, band->first_row) + " ";
    if (Piece* p = find_piece(command, Role::EndRow); p && !last)
      p->text = end_row_option(tracer, band->last_row) + " ";
  }
  std::vector<std::string> argv =
      trace::adapt(command, request.dialect, request.inc_dir, request.pov_dir);
  argv.push_back(threads_option(tracer, settings.cpus));
  return argv;
}

// The arguments of one strip of a scene's quick pass: the scene as composed, small, only the
// strip's rows, no picture, no display, nothing that waits for a key, one thread.
std::vector<std::string> strip_arguments(Command command, const trace::Request& request,
                                         const QuickPass& pass, const Band& small) {
  const trace::TracerProfile& tracer = trace::profile(request.dialect);
  const trace::BandHabits& habits = tracer.bands;
  std::erase_if(command.pieces, [](const Piece& p) {
    return p.role == Role::Output || p.role == Role::StartRow || p.role == Role::EndRow;
  });
  for (Piece& p : command.pieces) {
    if (p.role == Role::Display) p.text = std::string(habits.display_off);
    if (p.role == Role::Width) p.text = "+w" + std::to_string(pass.width) + " ";
    if (p.role == Role::Height) p.text = "+h" + std::to_string(pass.height) + " ";
    if (p.role == Role::FileType) p.text = std::string(tracer.no_picture_option) + " ";
    if (p.role == Role::Continue) p.text = "-c ";
    if (p.role == Role::Pause) p.text = "-p ";
    if (p.role == Role::Halt) p.text = "-x ";
  }
  if (small.first_row > 1)
    command.pieces.push_back({Role::StartRow, start_row_option(habits, small.first_row) + " "});
  if (small.last_row < pass.height)
    command.pieces.push_back({Role::EndRow, end_row_option(habits, small.last_row) + " "});
  std::vector<std::string> argv =
      trace::adapt(command, request.dialect, request.inc_dir, request.pov_dir);
  argv.push_back(threads_option(habits, 1));
  return argv;
}

// The bands of an "auto" scene: a band per task the cluster runs at once, cut where the
// costs its rows had in an earlier run of the same command say their work balances, or else
// where a quick pass says so; the costs the cut was made by go into `scene`.
std::vector<Band> auto_bands(const trace::Job& job, const trace::Request& request, int first,
                             int last, const AutoBands& automatic, ScenePlan& scene) {
  const trace::BandHabits& habits = trace::profile(request.dialect).bands;
  const int bands = std::max(1, automatic.tasks);
  const std::vector<Band> even = split_rows(habits, first, last, bands);
  if (even.size() < 2) return even;
  const Band rows{first, last};
  if (!automatic.costs_folder.empty()) {
    scene.cost_key = cost_key(job, request, automatic.work_dir);
    if (auto known = known_costs(automatic.costs_folder, scene.cost_key, habits, rows)) {
      scene.piece_costs = std::move(*known);
      return balanced_cuts(habits, first, last, bands, scene.piece_costs);
    }
  }
  // Until a run tells better, each piece as costly as another.
  scene.piece_costs.assign(block_pieces(habits, first, last).size(), 1.0);
  if (!automatic.time_strips || scene.width <= 0) return even;
  const QuickPass pass =
      quick_pass(scene.width, scene.height, first, last, kQuickPassScale, kQuickPassStrips);
  if (pass.strips.empty()) return even;
  std::vector<std::vector<std::string>> argvs;
  for (const QuickPass::Strip& strip : pass.strips)
    argvs.push_back(strip_arguments(job.command, request, pass, strip.small));
  const std::optional<std::vector<double>> costs = automatic.time_strips(argvs);
  double total = 0;
  for (const double c : costs.value_or(std::vector<double>{})) total += c;
  // A pass that cost next to nothing tells nothing above the clock's noise.
  if (!costs || total < kLeastPassSeconds) return even;
  std::vector<double> pieces = piece_costs(habits, first, last, pass.strips, *costs);
  if (pieces.empty()) return even;
  scene.piece_costs = std::move(pieces);
  return balanced_cuts(habits, first, last, bands, scene.piece_costs);
}

}  // namespace

RunPlan plan_run(const trace::Request& request, const persist::ClusterSettings& settings,
                 const std::string& tag, const AutoBands& automatic) {
  const bool automatically = settings.bands == persist::kAutoBands;
  const int wanted = automatically ? std::max(1, automatic.tasks) : settings.bands;
  RunPlan plan;
  plan.dialect = request.dialect;
  plan.tag = tag;
  for (std::size_t j = 0; j < request.jobs.size(); ++j) {
    const trace::Job& job = request.jobs[j];
    ScenePlan scene;
    scene.scene = job.scene;
    scene.command = job.command.text();
    scene.picture = trace::picture_file(trace::job_arguments(job, request), request.dialect);
    const bool has_output = [&] {
      for (const Piece& p : job.command.pieces)
        if (p.role == Role::Output) return true;
      return false;
    }();
    if (!has_output) scene.picture.clear();
    scene.width = piece_row(job.command, Role::Width, 2).value_or(0);
    scene.height = piece_row(job.command, Role::Height, 2).value_or(0);
    std::vector<Band> bands;
    const trace::WrittenType type =
        trace::written_type(trace::job_arguments(job, request), request.dialect);
    if (has_output && type.row) scene.extension = type.row->extension;
    const std::string unstitched = why_not_stitched(type);
    if (wanted > 1 && !has_output) {
      scene.note = "it writes no picture";
    } else if (wanted > 1 && !unstitched.empty()) {
      // Asked before splitting: its bands could never be joined.
      scene.note = unstitched;
    } else if (wanted > 1) {
      if (const auto rows = rows_to_split(job.command, scene.height, &scene.note)) {
        scene.first_row = rows->first;
        scene.last_row = rows->second;
        const trace::BandHabits& tracer = trace::profile(request.dialect).bands;
        bands = automatically
                    ? auto_bands(job, request, rows->first, rows->second, automatic, scene)
                    : split_rows(tracer, rows->first, rows->second, wanted);
        // Said only of a count the user gave: auto bands are as many as the rows allow.
        if (!automatically && static_cast<int>(bands.size()) < wanted)
          scene.fewer_bands = std::to_string(rows->second - rows->first + 1) + " rows make " +
                              std::to_string(bands.size()) +
                              (bands.size() == 1 ? " band" : " bands") + " of whole " +
                              std::to_string(tracer.block_rows) + "-row blocks, not " +
                              std::to_string(wanted);
      }
    }
    // One band: the whole scene as composed, its picture under a name of its own until it
    // is complete, so a failed render never replaces the user's older picture.
    if (bands.empty()) bands.push_back({scene.first_row, scene.last_row});
    for (std::size_t k = 0; k < bands.size(); ++k) {
      BandTask task;
      task.scene = j;
      task.band = static_cast<int>(k);
      task.rows = bands[k];
      const bool split = bands.size() > 1;
      if (has_output) {
        // The composed output piece names the picture; the band's name keeps its extension.
        std::string composed;
        for (const Piece& p : job.command.pieces)
          if (const auto name = trace::named_file(trace::profile(request.dialect), p);
              name && p.role == Role::Output)
            composed = std::string(*name);
        task.part = band_picture(composed, tag, task.band);
      }
      task.argv = task_arguments(job.command, request, settings, task.part,
                                 split ? &bands[k] : nullptr, k == 0, k + 1 == bands.size());
      if (!task.part.empty()) task.part = trace::picture_file(task.argv, request.dialect);
      scene.tasks.push_back(plan.tasks.size());
      plan.tasks.push_back(std::move(task));
    }
    plan.scenes.push_back(std::move(scene));
  }
  return plan;
}

}  // namespace orv::cluster
