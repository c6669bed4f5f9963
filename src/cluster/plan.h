// A RAYTRACE turned into the tasks of a cluster run: for each work file the arguments a run
// on this machine uses (composed, then adapted to the tracer's dialect) with the display
// off and the tracer's threads set to the CPUs of a task; a scene split into bands gets each
// band's rows and a picture name of its own per band.
#pragma once

#include <functional>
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
  std::string command;  // the composed command, as the records show it
  std::string picture;  // what a run here would write; empty when none (-f)
  int width = 0,
      height = 0;         // the picture's size the run asks for; 0 when the command does not say
  std::string extension;  // of the picture type it writes (".tga"); empty when none
  int first_row = 1, last_row = 0;  // the rows the bands cover
  std::vector<std::size_t> tasks;   // its bands' tasks, in row order
  std::string note;  // why it is not split though bands were asked for; empty otherwise
  // When its rows take fewer bands than were asked for, how many and why; empty otherwise.
  std::string fewer_bands;
  std::optional<trace::FrameList> frames;  // an animation's frames, named, not looked at yet
  // For "auto" bands, what the costs of its rows are kept under (band_costs.h), and the cost
  // of each piece between block edges its cut was made by; empty otherwise.
  std::string cost_key;
  std::vector<double> piece_costs;
};

struct RunPlan {
  trace::Dialect dialect = trace::Dialect::Other;  // the tracer's, whose habits the tasks follow
  std::string tag;                                 // in every band's picture name
  std::vector<ScenePlan> scenes;
  std::vector<BandTask> tasks;
};

// What "auto" bands need of the run: the tasks the cluster runs at once, and the timing of
// a scene's quick pass (time_strips in quick_pass.h, or a stand-in), which answers nothing
// when the pass could not be run: the scene is then cut evenly.
struct AutoBands {
  int tasks = 1;
  // The run folder whose costs of an earlier run cut a scene traced again (band_costs.h);
  // empty for none, and every scene gets a quick pass.
  std::string costs_folder;
  std::string work_dir;  // where the scene files are looked for, before the library paths
  std::function<std::optional<std::vector<double>>(const std::vector<std::vector<std::string>>&)>
      time_strips;
};

// The quick pass's size against the picture, each way, and its most strips.
inline constexpr int kQuickPassScale = 16;
inline constexpr int kQuickPassStrips = 15;
// Below this much CPU in all, a quick pass says nothing: the scene is cut evenly.
inline constexpr double kLeastPassSeconds = 0.05;

// The tasks of the run, in scene order and within a scene in row order.
RunPlan plan_run(const trace::Request& request, const persist::ClusterSettings& settings,
                 const std::string& tag, const AutoBands& automatic = {});

}  // namespace orv::cluster
