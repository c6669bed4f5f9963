#include "cluster/watch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "cluster/frame_tasks.h"
#include "cluster/stitch.h"
#include "persist/atomic_file.h"
#include "trace/picture_size.h"
#include "trace/pty_relay.h"
#include "trace/terminal_text.h"

namespace orv::cluster {
namespace {

namespace fs = std::filesystem;
using trace::TraceRecord;

constexpr std::size_t kMostPictureBytes = std::size_t{1} << 31;

// How a task that did not complete ended, for the user.
std::string task_outcome(const Watched& t, const std::string& log, trace::Dialect dialect) {
  const TaskStatus& st = t.status;
  if (st.state == TaskState::Failed && st.signal == 0) {
    TraceRecord r;
    r.dialect = dialect;
    r.ending = trace::Ending::Exited;
    r.exit_status = st.exit_status;
    r.output = log;
    return "FAILED, " + trace::how_it_ended(r);
  }
  std::string text = st.name.empty() ? std::string("UNKNOWN") : st.name;
  if (st.signal != 0) text += ", signal " + std::to_string(st.signal);
  if (!st.reason.empty() && st.reason != st.name) text += " - " + st.reason;
  return text;
}

void remove_parts(const RunPlan& plan, const ScenePlan& scene) {
  std::error_code ec;
  for (const std::size_t t : scene.tasks) {
    const std::string& part = plan.tasks[t].part;
    if (part.empty()) continue;
    fs::remove(part, ec);
    fs::remove(state_file(trace::profile(plan.dialect).bands, part), ec);
  }
}

// The scene's picture from its bands: empty when it was written, else what kept it from
// being written, to follow "the bands completed, but".
std::string write_picture(const RunPlan& plan, const ScenePlan& scene, bool* written) {
  *written = false;
  std::vector<BandPicture> bands;
  int missing = 0;
  for (const std::size_t t : scene.tasks) {
    const BandTask& task = plan.tasks[t];
    std::error_code ec;
    if (!fs::exists(task.part, ec)) {
      ++missing;
      continue;
    }
    std::string error;
    std::optional<std::string> bytes = persist::read_file(task.part, &error, kMostPictureBytes);
    if (!bytes) return "a band's picture could not be read: " + error;
    bands.push_back({std::move(*bytes), task.rows});
  }
  // A tracer that writes no picture (one standing in for POV-Ray) leaves none to stitch, as
  // it would here.
  if (bands.empty()) return {};
  if (missing > 0)
    return std::to_string(missing) + " of " + std::to_string(scene.tasks.size()) +
           " left no picture";
  std::string why, error;
  std::optional<std::string> picture =
      bands.size() == 1 ? std::optional<std::string>(std::move(bands.front().bytes))
                        : stitch(std::move(bands), &why);
  if (!picture) return "the picture could not be stitched: " + why;
  if (!persist::replace_file(scene.picture, *picture, &error))
    return "the picture could not be written: " + error;
  *written = true;
  return {};
}

TraceRecord scene_record(const Watch& w, const trace::Request& request, std::size_t j,
                         std::chrono::system_clock::time_point started,
                         std::vector<std::string>* warning_lines) {
  const ScenePlan& scene = w.plan.scenes[j];
  const trace::Job& job = request.jobs[j];
  const std::size_t lines_before = warning_lines->size();
  TraceRecord r;
  r.scene = job.scene;
  r.command = job.command.text();
  r.dialect = request.dialect;
  r.argv = w.plan.tasks[scene.tasks.front()].argv;
  r.library_dirs = trace::library_dirs(r.argv, request.dialect);
  r.started = started;
  r.output_file = scene.picture;
  std::optional<Clock::time_point> last_end;
  bool all_completed = true;
  const std::size_t cap = trace::kOutputCap / std::max<std::size_t>(1, w.tasks.size());
  std::vector<std::string> failures;
  const TaskStatus* first_bad = nullptr;
  std::string first_bad_log;
  for (const std::size_t t : scene.tasks) {
    const Watched& task = w.tasks[t];
    const BandTask& band = w.plan.tasks[t];
    const std::string log = w.executor.output(t, cap);
    r.output += "--- " + band_name(scene, band);
    if (scene.tasks.size() > 1 && !band.renders_frames())
      r.output += ", rows " + std::to_string(band.rows.first_row) + "-" +
                  std::to_string(band.rows.last_row);
    if (!task.status.node.empty()) r.output += ", on " + task.status.node;
    r.output += ": " + (task.status.name.empty() ? std::string("PENDING") : task.status.name) +
                " ---\n" + log;
    if (!log.empty() && log.back() != '\n') r.output += '\n';
    if (task.ended && (!last_end || *task.ended > *last_end)) last_end = task.ended;
    if (task.status.state == TaskState::Completed) continue;
    all_completed = false;
    const std::string outcome = task_outcome(task, log, request.dialect);
    failures.push_back(band_name(scene, band) + ": " + outcome);
    // The scene's ending is told by its first band that did not complete, one that ran
    // before one that never did.
    if (!first_bad || (first_bad->node.empty() && !task.status.node.empty())) {
      first_bad = &task.status;
      first_bad_log = log;
    }
  }
  r.duration = std::chrono::duration_cast<std::chrono::milliseconds>(
      (last_end ? *last_end : Clock::now()) - w.submitted);
  if (all_completed) {
    bool written = false;
    const std::string why = write_picture(w.plan, scene, &written);
    if (why.empty()) {
      r.ending = trace::Ending::Exited;
      r.exit_status = 0;
    } else {
      r.ending = trace::Ending::NoPicture;
      r.error =
          (scene.tasks.size() > 1 ? "the bands completed, but " : "the trace completed, but ") +
          why;
      warning_lines->push_back(trace::printable(scene.scene) + ": " + trace::how_it_ended(r));
    }
  } else {
    if (first_bad->state == TaskState::Failed && first_bad->signal == 0) {
      r.ending = trace::Ending::Exited;
      r.exit_status = first_bad->exit_status;
    } else if (first_bad->signal != 0) {
      r.ending = trace::Ending::Signalled;
      r.signal = first_bad->signal;
    } else if (!first_bad->node.empty()) {
      // It ran and the scheduler ended it (CANCELLED, TIMEOUT, NODE_FAIL...): the scene has
      // no picture, and the bands' states say why.
      r.ending = trace::Ending::NoPicture;
    } else {
      r.ending = trace::Ending::NotStarted;
    }
    for (const std::string& f : failures) r.error += (r.error.empty() ? "" : "; ") + f;
    for (std::string& f : failures) warning_lines->push_back(std::move(f));
  }
  if (!scene.note.empty()) r.output = "(not split in bands: " + scene.note + ")\n" + r.output;
  remove_parts(w.plan, scene);
  r.output_before = w.pictures_before[j];
  trace::record_picture(r);
  if (scene.frames) {
    // An animation's frames, each told by the task that rendered it, as a run here tells
    // them: the warning names the frames not written, a line for each way they failed.
    r.frames = frames_after(w, j);
    remove_frame_states(*r.frames, request.dialect, started);
    if (std::vector<std::string> lines = trace::failed_frame_lines(r); !lines.empty()) {
      warning_lines->resize(lines_before);
      for (std::string& line : lines) warning_lines->push_back(std::move(line));
    }
  }
  return r;
}

}  // namespace

std::string run_tag() {
  char text[32];
  std::snprintf(text, sizeof text, "orv%lx%04x", static_cast<unsigned long>(std::time(nullptr)),
                static_cast<unsigned>(getpid()) & 0xffffu);
  return text;
}

std::optional<Watch> submit(const RunPlan& plan, Executor& executor, std::string* why) {
  if (std::string not_ready = executor.ready(); !not_ready.empty()) {
    *why = std::move(not_ready);
    return std::nullopt;
  }
  std::vector<TaskArguments> tasks;
  for (const BandTask& t : plan.tasks) tasks.push_back({t.argv});
  std::vector<trace::FileIdentity> pictures_before;
  for (const ScenePlan& scene : plan.scenes)
    pictures_before.push_back(trace::file_identity(scene.picture));
  std::vector<std::optional<trace::FrameList>> frames = frames_before(plan);
  if (!executor.submit(tasks, why)) {
    executor.clean_up();
    return std::nullopt;
  }
  Watch w{plan, executor, std::vector<Watched>(plan.tasks.size())};
  w.pictures_before = std::move(pictures_before);
  w.frames_before = std::move(frames);
  return w;
}

bool all_ended(const Watch& w) {
  return std::all_of(w.tasks.begin(), w.tasks.end(),
                     [](const Watched& t) { return finished(t.status.state); });
}

std::string band_name(const ScenePlan& scene, const BandTask& task) {
  if (task.renders_frames()) return frame_task_name(scene, task);
  if (scene.tasks.size() == 1) return trace::printable(scene.scene);
  return trace::printable(scene.scene) + " band " + std::to_string(task.band + 1) + "/" +
         std::to_string(scene.tasks.size());
}

void poll_once(Watch& w) {
  std::vector<TaskStatus> states;
  for (const Watched& t : w.tasks) states.push_back(t.status);
  std::string why;
  if (!w.executor.poll(states, &why)) {
    w.trouble = why;
    return;
  }
  w.trouble.clear();
  const auto now = Clock::now();
  for (std::size_t i = 0; i < w.tasks.size(); ++i) {
    Watched& t = w.tasks[i];
    t.status = states[i];
    // A requeued task goes back to pending and runs again: its end is taken afresh.
    if (!finished(t.status.state)) t.ended.reset();
    if (finished(t.status.state) && !t.ended) t.ended = now;
    if (t.status.state != TaskState::Pending) {
      const std::string log = w.executor.output(i, kLogTail);
      const trace::TracerProfile& tracer = trace::profile(w.plan.dialect);
      const std::string p = w.plan.tasks[i].renders_frames() ? frame_task_progress(tracer, log)
                                                             : last_progress(tracer.bands, log);
      if (!p.empty()) t.progress = p;
    }
  }
}

bool cancel(Watch& w, std::string* why) {
  if (w.executor.cancel(why)) w.cancelled = true;
  return w.cancelled;
}

bool watch_over(Watch& w, std::optional<Clock::time_point> cancelled_at) {
  if (cancelled_at && Clock::now() - *cancelled_at > kCancelGrace) w.gave_up = true;
  return w.gave_up || all_ended(w);
}

RunOutcome collect(const Watch& w, const trace::Request& request,
                   std::chrono::system_clock::time_point started) {
  RunOutcome out;
  for (std::size_t j = 0; j < w.plan.scenes.size(); ++j) {
    out.run.records.push_back(scene_record(w, request, j, started, &out.failure_lines));
    if (!out.run.records.back().succeeded()) ++out.failed_scenes;
    if (out.run.records.back().ending == trace::Ending::Exited) ++out.traced;
  }
  w.executor.clean_up();
  return out;
}

}  // namespace orv::cluster
