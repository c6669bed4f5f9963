// RAYTRACE on a Slurm cluster: the run planned (plan.h), checked with Slurm, submitted as
// one job array, watched in the CLUSTER RUN view until every task has ended or the user has
// cancelled it, each scene's bands stitched into its picture, and the run kept as the same
// record a run on this machine leaves, so the failure warning, TRACE RESULTS and the
// preview work alike.
#pragma once

#include <chrono>

#include "persist/cluster_cfg.h"
#include "screen/form.h"
#include "shell/session.h"
#include "trace/launcher.h"

namespace orv::shell {

// Defines the CLUSTER RUN view.
void define_cluster_run(shell::Session& s);

// With the cluster chosen in CLUSTER.CFG, runs the request there and answers true; answers
// false, having done nothing, when traces run on this machine. A damaged settings file gets
// an ADVICE and the traces run here.
bool run_if_chosen(shell::Session& s, screen::Form& panel, const trace::Request& request);

// Runs the request on the cluster the settings name.
void run_on_cluster(shell::Session& s, screen::Form& panel, const trace::Request& request,
                    const persist::ClusterSettings& settings);

// How often the watch asks Slurm.
inline constexpr std::chrono::milliseconds kPollEvery{1000};

}  // namespace orv::shell
