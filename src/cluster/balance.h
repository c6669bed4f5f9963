// How a scene's rows are shared among the tasks of a cluster run so that they end together.
//
// Rows of a picture cost very different amounts of work (a reflective floor at the bottom,
// sky at the top: 4 to 5 times between the lightest and the heaviest quarter of Debian's
// sample scenes), so bands of equal height end far apart and a run lasts as long as its
// heaviest band. With "auto", a scene is cut into many small bands on the tracer's block
// edges, and a few workers, as many as the cluster runs at once, each take the next band
// nobody has taken yet until none is left: a worker on heavy rows simply takes fewer bands.
// Each worker keeps several tracers going at once, because a tracer spends a fixed part of a
// second starting and ending with its CPUs idle; the others use them meanwhile.
//
// Measured on four hosts of three CPUs (see bench/README.md): this ends within a band's time
// of the ideal, with no pass beforehand to estimate the rows' costs (such a pass at an
// eighth of the size cost as much as it saved, and its estimates were off by a fifth).
#pragma once

#include <vector>

#include "cluster/bands.h"
#include "trace/profile.h"

namespace orv::cluster {

// How the work of a run is handed out: `workers` tasks, each taking bands in their order
// and running up to `at_once` of them at a time with `threads` tracer threads each.
struct Sharing {
  int workers = 1;
  int at_once = 1;
  int threads = 1;
  bool operator==(const Sharing&) const = default;
};

// The tasks the cluster runs at once: its CPUs over the CPUs of a task, at least one.
int tasks_at_once(int cluster_cpus, int cpus_per_task);

// The rows first..last in bands of `blocks` whole blocks each (the last band may be
// shorter), every inner edge on a multiple of the tracer's block rows.
std::vector<Band> block_bands(const trace::BandHabits& tracer, int first_row, int last_row,
                              int blocks);

// The bands of an "auto" scene: bands of as few blocks as keep the count at most
// `most_bands`, so a run's heaviest band is short.
std::vector<Band> auto_bands(const trace::BandHabits& tracer, int first_row, int last_row,
                             int most_bands);

// How an "auto" run shares `bands` bands among a cluster that runs `slots` tasks of
// `cpus_per_task` CPUs at once: no more workers than bands, and per worker twice as many
// one-thread tracers as it has CPUs.
Sharing auto_sharing(int slots, int cpus_per_task, int bands);

// How a run with a fixed band count shares them: a worker per band, one tracer each with
// all of the task's CPUs, as a band was always run.
Sharing fixed_sharing(int cpus_per_task, int bands);

}  // namespace orv::cluster
