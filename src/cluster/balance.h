// How "auto" cuts a scene so that its bands end together.
//
// Rows of a picture cost very different amounts of work (a reflective floor at the bottom,
// sky at the top: 2 to 10 times between the lightest and the heaviest quarter of Debian's
// sample scenes), so bands of equal height end far apart and a run lasts as long as its
// heaviest band. "auto" makes one band per task the cluster runs at once and cuts them where
// a quick pass says the work balances: the scene rendered small (a sixteenth of the width and
// of the height, same options) in strips, one tracer each, all at once; each strip's CPU time
// is its rows' cost. A scene traced again is cut by what its bands took the last time instead
// (band_costs.h). The cuts stay on the tracer's block edges, so the picture is the same.
//
// Measured on four hosts of three CPUs (bench/README.md), against the alternatives:
// - many small bands taken in turn by a few workers from the run's folder need several
//   tracers going per worker to hide the tracer's fixed second of starting and ending, and
//   then end as far apart as those tracers' bands weigh: no better than equal bands;
// - more bands than tasks wait for Slurm between waves and pay the fixed second each.
#pragma once

#include <vector>

#include "cluster/bands.h"
#include "trace/profile.h"

namespace orv::cluster {

// The tasks the cluster runs at once: for each node, its CPUs over the CPUs of a task.
int tasks_at_once(const std::vector<int>& node_cpus, int cpus_per_task);

// The quick pass over rows first..last of a picture width x height: the small picture's size,
// and its strips, in the small picture's rows, and the rows of the big one each stands for.
struct QuickPass {
  int width = 0, height = 0;
  struct Strip {
    Band small;  // its rows in the small picture
    Band rows;   // the rows of the picture it stands for
  };
  std::vector<Strip> strips;
};

// A pass `scale` times smaller each way (at least 8 rows and columns) in at most `strips`
// strips of two small rows or more; none when the picture cannot be made smaller.
QuickPass quick_pass(int width, int height, int first_row, int last_row, int scale, int strips);

// Rows first..last in the pieces between the tracer's block edges, in row order: the cuts a
// band may have.
std::vector<Band> block_pieces(const trace::BandHabits& tracer, int first_row, int last_row);

// The cost of each of those pieces by the quick pass's strips, each strip's cost spread
// evenly over its rows, rows no strip covers at the average row's; empty when no strip cost
// anything.
std::vector<double> piece_costs(const trace::BandHabits& tracer, int first_row, int last_row,
                                const std::vector<QuickPass::Strip>& strips,
                                const std::vector<double>& costs);

// Rows first..last in `bands` bands of whole pieces whose heaviest band, by each piece's
// cost, is as light as it can be; the blocks shared out evenly (split_rows) when the costs
// are not one for each piece or all zero.
std::vector<Band> balanced_cuts(const trace::BandHabits& tracer, int first_row, int last_row,
                                int bands, const std::vector<double>& costs);

// Rows first..last in `bands` bands with every inner edge on a block edge, so that the
// heaviest band is as light as it can be, each strip's cost spread evenly over its rows.
// Rows no strip covers cost as much as the average row. Without costs (none, or all zero):
// the blocks shared out evenly, as split_rows does.
std::vector<Band> balanced_rows(const trace::BandHabits& tracer, int first_row, int last_row,
                                int bands, const std::vector<QuickPass::Strip>& strips,
                                const std::vector<double>& costs);

}  // namespace orv::cluster
