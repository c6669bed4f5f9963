/*
 * Spreads an animation's frames over batch tasks and later tells, frame by frame, what came of
 * them. plan_frame_tasks rewrites a finished plan, using the splitting and argument helpers to
 * give each task one contiguous run of frames. frames_before has to be taken before the tasks
 * start, because frames_after begins from that list and adds each task's ending to it. While tasks
 * run, frame_task_progress condenses a log to a short text, and task_progress turns such a text
 * into numbers.
 */
#include "cluster/frame_tasks.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cluster/balance.h"
#include "cluster/bands.h"
#include "cluster/watch.h"
#include "trace/ending.h"
#include "trace/picture_size.h"
#include "trace/terminal_text.h"

namespace orv::cluster {
namespace {

using trace::Piece;
using trace::Role;

// Units of a frame in a task's progress: a frame rendered is this many.
constexpr long kFrameUnits = 1000;

bool animated(const trace::Request& request) {
  return std::any_of(request.jobs.begin(), request.jobs.end(),
                     [](const trace::Job& job) { return job.animation.has_value(); });
}

}  // namespace

std::vector<FrameRun> split_frames(int first, int last, int tasks) {
  if (last < first || tasks < 1) return {};
  const long frames = static_cast<long>(last) - first + 1;
  const long count = std::min<long>(tasks, frames);
  std::vector<FrameRun> out;
  long start = first;
  for (long k = 1; k <= count; ++k) {
    // Each end is computed from the whole range, so rounding never accumulates and the last run
    // ends exactly at `last`. Frames 1 to 10 over 3 tasks end at 3, 6 and 10, giving runs of 3, 3
    // and 4 frames. As `count` is at most `frames`, no run is empty.
    const long end = first + k * frames / count - 1;
    out.push_back({static_cast<int>(start), static_cast<int>(end)});
    start = end + 1;
  }
  return out;
}

int frame_task_count(int frames, int at_once) {
  // With 12 frames, 5 tasks at once give 5, while 0 gives 12. The clamp also turns a frame count
  // of 0 into one task.
  const int wanted = at_once > 0 ? std::min(at_once, frames) : frames;
  return std::clamp(wanted, 1, kMostFrameTasks);
}

std::vector<std::string> frame_task_arguments(const trace::Job& job, const trace::Request& request,
                                              const persist::ClusterSettings& settings,
                                              FrameRun run) {
  const trace::TracerProfile& tracer = trace::profile(request.dialect);
  trace::Command command = job.command;
  // The old frame pieces go first, or a subset the user gave would stand beside the one for this
  // run. The job must have an animation, since it is dereferenced unchecked below;
  // plan_frame_tasks makes sure of that.
  std::erase_if(command.pieces, [](const Piece& p) { return p.role == Role::Frames; });
  trace::Animation animation = *job.animation;
  animation.subset_first = run.first;
  animation.subset_last = run.last;
  for (Piece& p : trace::frame_pieces(animation, tracer)) command.pieces.push_back(std::move(p));
  for (Piece& p : command.pieces)
    if (p.role == Role::Display) p.text = std::string(tracer.bands.display_off);
  std::vector<std::string> argv =
      trace::adapt(command, request.dialect, request.inc_dir, request.pov_dir);
  argv.push_back(threads_option(tracer.bands, settings.cpus));
  return argv;
}

void plan_frame_tasks(RunPlan& plan, const trace::Request& request,
                      const persist::ClusterSettings& settings, Executor& executor) {
  // Leaves before anything is moved out of `plan`, so a request of stills keeps its plan untouched
  // and the executor is not asked.
  if (!animated(request)) return;
  // Asked only of an executor that can take work: one that cannot says why when submitted.
  int at_once = 0;
  if (executor.ready().empty()) {
    const std::vector<int> nodes = executor.node_cpus();
    if (!nodes.empty()) at_once = tasks_at_once(nodes, settings.cpus);
  }
  const trace::TracerProfile& tracer = trace::profile(request.dialect);
  RunPlan out;
  out.dialect = plan.dialect;
  // Scenes and jobs are matched by index, so `request` must be the one the plan was made from, in
  // the same order.
  for (std::size_t j = 0; j < plan.scenes.size(); ++j) {
    ScenePlan scene = std::move(plan.scenes[j]);
    // These indices point into the old plan's task list. Tasks are numbered afresh in `out`,
    // because an earlier scene may have got more or fewer tasks than it had.
    const std::vector<std::size_t> planned = std::move(scene.tasks);
    scene.tasks.clear();
    const trace::Job& job = request.jobs[j];
    const int frames = job.animation ? job.animation->to() - job.animation->from() + 1 : 0;
    // A still, frames under no name of the command's (which could not be looked at), or a
    // subset outside the range (no frame at all): the tasks as planned.
    if (!job.animation || scene.picture.empty() || frames < 1) {
      for (const std::size_t t : planned) {
        // The index is taken before the push, so it is the place the task is about to get.
        scene.tasks.push_back(out.tasks.size());
        out.tasks.push_back(std::move(plan.tasks[t]));
      }
      out.scenes.push_back(std::move(scene));
      continue;
    }
    const trace::Animation& animation = *job.animation;
    scene.note = settings.bands > 1 ? "an animation's frames are split across tasks instead" : "";
    scene.frames = trace::plan_frames(animation, scene.picture, tracer);
    const std::vector<FrameRun> runs =
        split_frames(animation.from(), animation.to(), frame_task_count(frames, at_once));
    for (std::size_t k = 0; k < runs.size(); ++k) {
      BandTask task;
      task.scene = j;
      task.band = static_cast<int>(k);
      task.rows = {scene.first_row, scene.last_row};
      task.argv = frame_task_arguments(job, request, settings, runs[k]);
      task.first_frame = runs[k].first;
      task.last_frame = runs[k].last;
      scene.tasks.push_back(out.tasks.size());
      out.tasks.push_back(std::move(task));
    }
    out.scenes.push_back(std::move(scene));
  }
  plan = std::move(out);
}

std::vector<std::optional<trace::FrameList>> frames_before(const RunPlan& plan) {
  std::vector<std::optional<trace::FrameList>> out;
  for (const ScenePlan& scene : plan.scenes) {
    // A scene without frames still gets its empty entry, which keeps the list in step with the
    // scene numbers frames_after looks up.
    out.push_back(scene.frames);
    if (out.back()) trace::look_before(*out.back());
  }
  return out;
}

std::string frame_task_why(const TaskStatus& status, const std::string& log,
                           trace::Dialect dialect) {
  // A signal is looked at before the exit status and whatever the state, so a task killed by one
  // is described by the signal. Other endings use the scheduler's words, and a reason that merely
  // repeats the state's name is dropped.
  if (status.state == TaskState::Failed || status.signal != 0) {
    trace::TraceRecord r;
    r.dialect = dialect;
    r.output = log;
    if (status.signal != 0) {
      r.ending = trace::Ending::Signalled;
      r.signal = status.signal;
    } else {
      r.ending = trace::Ending::Exited;
      r.exit_status = status.exit_status;
    }
    return trace::how_it_ended(r);
  }
  std::string text = status.name.empty() ? std::string("UNKNOWN") : status.name;
  if (!status.reason.empty() && status.reason != status.name) text += " - " + status.reason;
  return text;
}

trace::FrameList frames_after(const Watch& w, std::size_t scene) {
  trace::FrameList list = w.frames_before.at(scene).value_or(trace::FrameList{});
  for (const std::size_t t : w.plan.scenes[scene].tasks) {
    const BandTask& task = w.plan.tasks[t];
    const TaskStatus& status = w.tasks[t].status;
    const std::string why =
        status.state == TaskState::Completed
            ? std::string("not written")
            : frame_task_why(status, w.executor.output(t, kLogTail), w.plan.dialect);
    // Only this task's own frames are given its ending, so one failed task does not colour the
    // frames of another.
    trace::look_after(list, why, task.first_frame, task.last_frame);
  }
  return list;
}

void remove_frame_states(const trace::FrameList& frames, trace::Dialect dialect,
                         std::chrono::system_clock::time_point started) {
  const trace::BandHabits& habits = trace::profile(dialect).bands;
  for (const trace::Frame& f : frames.frames) {
    if (f.written) continue;
    const std::string state = state_file(habits, f.file);
    const trace::FileIdentity now = trace::file_identity(state);
    std::error_code ec;
    // The time check spares a state file last changed before the run. A removal that fails is
    // passed over, and the remaining frames are still handled.
    if (now.exists && now.mtime() >= started) std::filesystem::remove(state, ec);
  }
}

std::string frame_task_name(const ScenePlan& scene, const BandTask& task) {
  std::string name = trace::printable(scene.scene);
  if (task.first_frame == task.last_frame)
    return name + " frame " + std::to_string(task.first_frame);
  return name + " frames " + std::to_string(task.first_frame) + "-" +
         std::to_string(task.last_frame);
}

std::string frame_task_progress(const trace::TracerProfile& tracer, std::string_view log) {
  const std::string_view mark = tracer.animation.frame_progress;
  if (mark.empty()) return last_progress(tracer.bands, log);
  // The last mark in the log counts, as the log holds one for each frame begun.
  const std::size_t at = log.rfind(mark);
  if (at == std::string_view::npos) return last_progress(tracer.bands, log);
  int k = 0, n = 0;
  // sscanf needs a terminated string, which a view into the log is not, so a short copy is made
  // instead of one of the whole rest of the log.
  const std::string numbers(log.substr(at + mark.size(), 32));
  if (std::sscanf(numbers.c_str(), "%d of %d", &k, &n) != 2 || k < 1 || n < k) return {};
  // task_progress parses this wording and the ", " before the pixels, so the two must change
  // together.
  std::string text = "frame " + std::to_string(k) + " of " + std::to_string(n);
  // The pixels of this frame only: a line before it was of an earlier frame.
  const std::string pixels = last_progress(tracer.bands, log.substr(at));
  if (!pixels.empty()) text += ", " + pixels;
  return text;
}

std::optional<std::pair<long, long>> task_progress(const RunPlan& plan, const BandTask& task,
                                                   const Watched& watched) {
  const trace::BandHabits& habits = trace::profile(plan.dialect).bands;
  const bool completed = watched.status.state == TaskState::Completed;
  if (!task.renders_frames()) {
    const auto n = progress_numbers(habits, watched.progress);
    if (!n) return std::nullopt;
    // A completed task counts as full even when its last progress line stopped short of the total.
    return std::make_pair(completed ? n->second : n->first, n->second);
  }
  const long frames = static_cast<long>(task.last_frame) - task.first_frame + 1;
  if (completed) return std::make_pair(frames * kFrameUnits, frames * kFrameUnits);
  int k = 0, n = 0;
  if (std::sscanf(watched.progress.c_str(), "frame %d of %d", &k, &n) != 2 || k < 1 || n < k)
    return std::nullopt;
  // Frame k is still being rendered, so only k - 1 count as done, plus the share of its pixels.
  // "frame 2 of 3" with 1024 of 3072 pixels gives 1000 + 333, so 1333 of 3000. Without a pixels
  // part it stays at 1000.
  long done = static_cast<long>(k - 1) * kFrameUnits;
  const std::size_t comma = watched.progress.find(", ");
  if (comma != std::string::npos)
    if (const auto px =
            progress_numbers(habits, std::string_view(watched.progress).substr(comma + 2)))
      done += px->first * kFrameUnits / px->second;
  return std::make_pair(done, static_cast<long>(n) * kFrameUnits);
}

}  // namespace orv::cluster
