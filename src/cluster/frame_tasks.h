// An animation on a batch engine: its frames split across tasks, each task a contiguous run
// of frames rendered in one run of the tracer with the profile's subset options (+SF, +EF)
// beside the whole range (+KFI, +KFF, +KI, +KF), so every frame gets the clock it gets in a
// run here and is written by its task directly under the name a run here gives it. The
// frames are shared out as evenly as they go over as many tasks as the engine runs at once
// (or one per frame, when there are fewer). Each frame's outcome comes from the task that
// rendered it: its picture looked at before the run was submitted and after the task ended,
// and, when not written, the task's ending in words ("povray exit status 1 - Parse Error at
// line 9", "TIMEOUT - TimeLimit").
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cluster/executor.h"
#include "cluster/plan.h"
#include "persist/cluster_cfg.h"
#include "trace/launcher.h"

namespace orv::cluster {

struct Watch;
struct Watched;

// Frames first to last, both included.
struct FrameRun {
  int first = 0, last = 0;
  bool operator==(const FrameRun&) const = default;
};

// The most tasks a run gives one scene's frames (Slurm's default array limit is 1001).
inline constexpr int kMostFrameTasks = 1000;

// Frames first..last in at most `tasks` contiguous runs whose lengths differ by one at most;
// fewer runs when there are fewer frames.
std::vector<FrameRun> split_frames(int first, int last, int tasks);

// How many tasks `frames` frames get when the engine runs `at_once` tasks at once (0: it
// cannot tell, and each frame gets a task of its own), never more than kMostFrameTasks.
int frame_task_count(int frames, int at_once);

// The arguments of the task rendering `run` of the job's animation: the job's command with
// the subset options for the run in place of any the user gave, the display off, adapted to
// the tracer's dialect, and the threads set to the CPUs of a task.
std::vector<std::string> frame_task_arguments(const trace::Job& job, const trace::Request& request,
                                              const persist::ClusterSettings& settings,
                                              FrameRun run);

// Gives each animated scene of the plan its frame tasks in place of what plan_run gave it,
// asking the executor how many tasks it runs at once only when there is an animation and
// the executor is ready to take work. A scene asked to be split in bands is not (its note
// says why): frames are split across tasks instead.
void plan_frame_tasks(RunPlan& plan, const trace::Request& request,
                      const persist::ClusterSettings& settings, Executor& executor);

// Each scene's frames as they are now: the watch keeps them from before the run.
std::vector<std::optional<trace::FrameList>> frames_before(const RunPlan& plan);

// The ending of a task that did not complete, as its frames tell it.
std::string frame_task_why(const TaskStatus& status, const std::string& log,
                           trace::Dialect dialect);

// The scene's frames after the run: each task's frames looked at again, those it did not
// write given its ending in words ("not written" for a task that completed).
trace::FrameList frames_after(const Watch& w, std::size_t scene);

// Removes the state files a frame task leaves when it is ended inside a frame
// ("spin02.pov-state", named after the frame's picture) for the frames not written, those
// made or changed since the run started only: an older one is the user's.
void remove_frame_states(const trace::FrameList& frames, trace::Dialect dialect,
                         std::chrono::system_clock::time_point started);

// "spin.pov frames 1-3", the name of a frame task in the view, the logs and the warning.
std::string frame_task_name(const ScenePlan& scene, const BandTask& task);

// A task's progress in pixels rendered of the pixels it renders in all, from its last
// progress line and, for a frame task, the frame it is on ("frame 2 of 3, Rendered 1024 of
// 3072 pixels (33%)"); nothing when its log tells none yet.
std::optional<std::pair<long, long>> task_progress(const RunPlan& plan, const BandTask& task,
                                                   const Watched& watched);

// What a frame task's log tells of where it stands: "frame 2 of 3" and the last pixels line;
// empty when it tells nothing yet.
std::string frame_task_progress(const trace::TracerProfile& tracer, std::string_view log);

}  // namespace orv::cluster
