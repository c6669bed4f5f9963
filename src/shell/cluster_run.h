// RAYTRACE on a batch engine, as the panel shows it: the run planned and submitted by the
// cluster engine (cluster/watch.h), watched in the CLUSTER RUN view until every task has
// ended or the user has cancelled it, then the failure warning; the record the engine keeps
// is the same a run on this machine leaves, so TRACE RESULTS and the preview work alike.
#pragma once

#include "cluster/watch.h"
#include "persist/cluster_cfg.h"
#include "screen/form.h"
#include "shell/session.h"
#include "trace/launcher.h"

namespace orv::shell {

// Defines the CLUSTER RUN view.
void define_cluster_run(Session& s);

// Fills the CLUSTER RUN view from the watch: a row per scene, the job line with the time
// since it was submitted, a list row per task, the engine's last word. Only the rows whose
// text changed are marked to be drawn again, so a second in which only the clock moved
// draws only the job line (and the rows of scenes still running).
void show_watch(const cluster::Watch& w, screen::Form& view);

// With an engine chosen in CLUSTER.CFG, runs the request there and answers true; answers
// false, having done nothing, when traces run on this machine. A damaged settings file gets
// an ADVICE and the traces run here.
bool run_if_chosen(Session& s, screen::Form& panel, const trace::Request& request);

// Looks for runs on an engine that an earlier panel in this working directory left (it
// ended while they ran, or the user let them run on): says so once, in one box, and watches
// them again or cancels them, as the user chooses. A record that cannot be read gets an
// ADVICE and is left as it is.
void offer_unfinished_runs(Session& s);

// Runs the request on the engine the settings name.
void run_on_cluster(Session& s, screen::Form& panel, const trace::Request& request,
                    const persist::ClusterSettings& settings);

}  // namespace orv::shell
