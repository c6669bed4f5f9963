// A RAYTRACE turned into the tasks of a cluster run: for each work file the arguments a run
// on this machine uses (composed, then adapted to the tracer's dialect) with the display
// off and the tracer's threads set to the CPUs of a task; a scene split into bands gets each
// band's rows and a picture name of its own per band.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cluster/bands.h"
#include "persist/cluster_cfg.h"
#include "trace/launcher.h"

namespace orv::cluster {

struct BandTask {
  std::size_t scene = 0;  // the index of its job in the request
  int band = 0;           // from 0
  Band rows;
  std::string part;                       // the picture the task writes; empty when none
  std::vector<std::string> argv;          // what it runs
  int first_frame = -1, last_frame = -1;  // an animation's frames it renders; -1 for a still
  bool renders_frames() const { return last_frame >= 0; }
};

struct ScenePlan {
  std::string scene;
  std::string picture;              // what a run here would write; empty when none (-f)
  int height = 0;                   // rows of the picture, 0 when the command does not say
  int first_row = 1, last_row = 0;  // the rows the bands cover
  std::vector<std::size_t> tasks;   // its bands' tasks, in row order
  std::string note;  // why it is not split though bands were asked for; empty otherwise
  std::optional<trace::FrameList> frames;  // an animation's frames, named, not looked at yet
};

struct RunPlan {
  trace::Dialect dialect = trace::Dialect::Other;  // the tracer's, whose habits the tasks follow
  std::vector<ScenePlan> scenes;
  std::vector<BandTask> tasks;
};

// The tasks of the run, in scene order and within a scene in row order.
RunPlan plan_run(const trace::Request& request, const persist::ClusterSettings& settings,
                 const std::string& tag);

}  // namespace orv::cluster
