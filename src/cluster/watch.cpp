#include "cluster/watch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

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

// "A.POV band 2/7", "A.POV bands 1-7/7", "A.POV bands 1-3,5/7" (bands from 0, in order), or
// the scene alone when it is not split.
std::string bands_name(const ScenePlan& scene, const std::vector<int>& bands) {
  const std::string name = trace::printable(scene.scene);
  if (scene.tasks.size() == 1) return name;
  const std::string of = "/" + std::to_string(scene.tasks.size());
  if (bands.size() == 1) return name + " band " + std::to_string(bands.front() + 1) + of;
  std::string list;
  for (std::size_t i = 0; i < bands.size();) {
    std::size_t k = i;
    while (k + 1 < bands.size() && bands[k + 1] == bands[k] + 1) ++k;
    list += (list.empty() ? "" : ",") + std::to_string(bands[i] + 1);
    if (k > i) list += "-" + std::to_string(bands[k] + 1);
    i = k + 1;
  }
  return name + " bands " + list + of;
}

TraceRecord scene_record(const Watch& w, std::size_t j,
                         std::chrono::system_clock::time_point started,
                         std::vector<std::string>* warning_lines) {
  const ScenePlan& scene = w.plan.scenes[j];
  const trace::Dialect dialect = w.plan.dialect;
  TraceRecord r;
  r.scene = scene.scene;
  r.command = scene.command;
  r.dialect = dialect;
  r.argv = w.plan.tasks[scene.tasks.front()].argv;
  r.library_dirs = trace::library_dirs(r.argv, dialect);
  r.started = started;
  r.output_file = scene.picture;
  std::chrono::seconds longest{0};
  bool all_completed = true;
  const std::size_t cap = trace::kOutputCap / std::max<std::size_t>(1, w.tasks.size());
  // The bands that did not complete, by how they ended, in the order first seen.
  std::vector<std::pair<std::string, std::vector<int>>> failures;
  const TaskStatus* first_bad = nullptr;
  std::string first_bad_log;
  for (const std::size_t t : scene.tasks) {
    const Watched& task = w.tasks[t];
    const BandTask& band = w.plan.tasks[t];
    const std::string log = w.executor.output(t, cap);
    r.output += "--- " + band_name(scene, band);
    if (scene.tasks.size() > 1)
      r.output += ", rows " + std::to_string(band.rows.first_row) + "-" +
                  std::to_string(band.rows.last_row);
    if (!task.status.node.empty()) r.output += ", on " + task.status.node;
    r.output += ": " + (task.status.name.empty() ? std::string("PENDING") : task.status.name) +
                " ---\n" + log;
    if (!log.empty() && log.back() != '\n') r.output += '\n';
    longest = std::max(longest, task.status.run_time);
    if (task.status.state == TaskState::Completed) continue;
    all_completed = false;
    const std::string outcome = task_outcome(task, log, dialect);
    const auto same = std::find_if(failures.begin(), failures.end(),
                                   [&](const auto& f) { return f.first == outcome; });
    if (same == failures.end())
      failures.push_back({outcome, {band.band}});
    else
      same->second.push_back(band.band);
    // The scene's ending is told by its first band that did not complete, one that ran
    // before one that never did.
    if (!first_bad || (first_bad->node.empty() && !task.status.node.empty())) {
      first_bad = &task.status;
      first_bad_log = log;
    }
  }
  // The scene's time is its bands' running time, as the engine counts it on the nodes: the
  // longest band's (they run side by side), not the time since submission.
  r.duration = std::chrono::duration_cast<std::chrono::milliseconds>(longest);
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
      // no picture, and the bands' states say why; the first names its outcome.
      r.ending = trace::Ending::NoPicture;
      r.end_state = first_bad->name;
    } else {
      r.ending = trace::Ending::NotStarted;
    }
    // Bands that ended the same way are one line: "A.POV bands 1-7/7: FAILED, ...".
    for (const auto& [outcome, bands] : failures) {
      std::string line = bands_name(scene, bands) + ": " + outcome;
      r.error += (r.error.empty() ? "" : "; ") + line;
      warning_lines->push_back(std::move(line));
    }
  }
  if (!scene.note.empty()) r.output = "(not split in bands: " + scene.note + ")\n" + r.output;
  remove_parts(w.plan, scene);
  r.output_before = w.pictures_before[j];
  trace::record_picture(r);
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
  if (!executor.submit(tasks, why)) {
    executor.clean_up();
    return std::nullopt;
  }
  Watch w{plan, executor, std::vector<Watched>(plan.tasks.size())};
  w.pictures_before = std::move(pictures_before);
  return w;
}

Watch resume(const RunPlan& plan, Executor& executor,
             std::vector<trace::FileIdentity> pictures_before,
             std::chrono::system_clock::time_point submitted) {
  Watch w{plan, executor, std::vector<Watched>(plan.tasks.size())};
  // The steady clock of another process cannot be carried over: the time since then is.
  const auto since = std::chrono::system_clock::now() - submitted;
  w.submitted = Clock::now() - std::chrono::duration_cast<Clock::duration>(
                                   std::max(since, std::chrono::system_clock::duration::zero()));
  w.pictures_before = std::move(pictures_before);
  w.pictures_before.resize(plan.scenes.size());
  return w;
}

bool all_ended(const Watch& w) {
  return std::all_of(w.tasks.begin(), w.tasks.end(),
                     [](const Watched& t) { return finished(t.status.state); });
}

std::string band_name(const ScenePlan& scene, const BandTask& task) {
  if (scene.tasks.size() == 1) return trace::printable(scene.scene);
  return trace::printable(scene.scene) + " band " + std::to_string(task.band + 1) + "/" +
         std::to_string(scene.tasks.size());
}

std::vector<TaskStatus> states_of(const Watch& w) {
  std::vector<TaskStatus> states;
  for (const Watched& t : w.tasks) states.push_back(t.status);
  return states;
}

PollAnswer ask(Executor& executor, const RunPlan& plan, std::vector<TaskStatus> states) {
  PollAnswer a;
  a.answered = executor.poll(states, &a.why);
  if (!a.answered) return a;
  a.progress.resize(states.size());
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].state != TaskState::Pending)
      a.progress[i] =
          last_progress(trace::profile(plan.dialect).bands, executor.output(i, kLogTail));
  a.states = std::move(states);
  return a;
}

void take(Watch& w, PollAnswer answer) {
  if (!answer.answered) {
    w.trouble = answer.why;
    ++w.unanswered;
    return;
  }
  w.trouble.clear();
  w.unanswered = 0;
  const auto now = Clock::now();
  for (std::size_t i = 0; i < w.tasks.size() && i < answer.states.size(); ++i) {
    Watched& t = w.tasks[i];
    t.status = answer.states[i];
    // A requeued task goes back to pending and runs again: its end is taken afresh.
    if (!finished(t.status.state)) t.ended.reset();
    if (finished(t.status.state) && !t.ended) t.ended = now;
    if (i < answer.progress.size() && !answer.progress[i].empty()) t.progress = answer.progress[i];
    t.seen = now;
  }
}

std::chrono::seconds running_time(const Watched& task) {
  std::chrono::seconds time = task.status.run_time;
  if (task.status.state == TaskState::Running)
    time += std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - task.seen);
  return time;
}

std::chrono::milliseconds poll_delay(const Watch& w) {
  std::chrono::milliseconds d = kPollEvery;
  for (int i = 0; i < w.unanswered && d < kMostPollEvery; ++i) d *= 2;
  return std::min(d, kMostPollEvery);
}

void poll_once(Watch& w) { take(w, ask(w.executor, w.plan, states_of(w))); }

bool cancel(Watch& w, std::string* why) {
  if (w.executor.cancel(why)) w.cancelled = true;
  return w.cancelled;
}

bool watch_over(Watch& w, std::optional<Clock::time_point> cancelled_at) {
  if (cancelled_at && Clock::now() - *cancelled_at > kCancelGrace) w.gave_up = true;
  return w.gave_up || all_ended(w);
}

RunOutcome collect(const Watch& w, const trace::Request&,
                   std::chrono::system_clock::time_point started) {
  return collect(w, started);
}

RunOutcome collect(const Watch& w, std::chrono::system_clock::time_point started) {
  RunOutcome out;
  // Each failing scene's first line comes before any scene's second, so a warning too small
  // for every line still names every scene that failed.
  std::vector<std::vector<std::string>> lines(w.plan.scenes.size());
  for (std::size_t j = 0; j < w.plan.scenes.size(); ++j) {
    out.run.records.push_back(scene_record(w, j, started, &lines[j]));
    if (!out.run.records.back().succeeded()) ++out.failed_scenes;
    if (out.run.records.back().ending == trace::Ending::Exited) ++out.traced;
  }
  for (std::size_t k = 0;; ++k) {
    bool any = false;
    for (const std::vector<std::string>& scene : lines)
      if (k < scene.size()) {
        out.failure_lines.push_back(scene[k]);
        any = true;
      }
    if (!any) break;
  }
  w.executor.clean_up();
  return out;
}

}  // namespace orv::cluster
