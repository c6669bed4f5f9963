#include "cluster/watch.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "cluster/band_costs.h"
#include "cluster/frame_tasks.h"
#include "cluster/stitch.h"
#include "persist/atomic_file.h"
#include "persist/private_files.h"
#include "trace/picture_size.h"
#include "trace/pty_relay.h"
#include "trace/terminal_text.h"

namespace orv::cluster {
namespace {

namespace fs = std::filesystem;
using trace::TraceRecord;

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

// The picture the counted attempt of task t wrote.
std::string counted_part(const Watch& w, std::size_t t) {
  return attempt_picture(w.plan.tasks[t].part, w.plan.tag, w.tasks[t].attempt);
}

// Every attempt's picture and state file, the counted one's and any older one's a host cut
// off may have gone on writing.
void remove_parts(const Watch& w, const ScenePlan& scene) {
  std::error_code ec;
  for (const std::size_t t : scene.tasks) {
    const std::string& part = w.plan.tasks[t].part;
    if (part.empty()) continue;
    for (int a = 0; a <= w.tasks[t].attempt; ++a) {
      const std::string name = attempt_picture(part, w.plan.tag, a);
      fs::remove(name, ec);
      fs::remove(state_file(trace::profile(w.plan.dialect).bands, name), ec);
    }
  }
}

// "band 2/3", for the user.
std::string band_words(const ScenePlan& scene, std::size_t k) {
  return "band " + std::to_string(k + 1) + "/" + std::to_string(scene.tasks.size());
}

bool giving_up(const std::function<bool()>& give_up) { return give_up && give_up(); }

constexpr std::string_view kAskedToEnd = "the program was asked to end";

// The scene's picture from its bands: empty when it was written, else what kept it from
// being written, to follow "the bands completed, but". The older picture stays in every case
// but success.
std::string write_picture(const Watch& w, std::size_t j, const std::function<bool()>& give_up,
                          bool* written) {
  const RunPlan& plan = w.plan;
  const ScenePlan& scene = plan.scenes[j];
  *written = false;
  if (PictureGather* g = j < w.gathers.size() ? w.gathers[j].get() : nullptr; g && g->whole()) {
    bool counted = true;
    for (std::size_t k = 0; k < scene.tasks.size(); ++k)
      counted = counted && g->taken(k, w.tasks[scene.tasks[k]].attempt);
    if (counted) {
      if (giving_up(give_up)) return std::string(kAskedToEnd);
      bool gave_up = false;
      std::string why, error;
      const std::optional<std::string> picture = g->picture(give_up, &gave_up, &why);
      if (gave_up || giving_up(give_up)) return std::string(kAskedToEnd);
      if (picture) {
        if (!persist::replace_file(scene.picture, *picture, &error))
          return "the picture could not be written: " + error;
        *written = true;
        return {};
      }
      // Otherwise the bands' files are stitched as a whole, which says what is wrong.
    }
  }
  const std::size_t most = largest_picture_bytes(scene.extension, scene.width, scene.height);
  std::vector<BandPicture> bands;
  std::optional<std::size_t> first_missing;
  for (std::size_t k = 0; k < scene.tasks.size(); ++k) {
    if (giving_up(give_up)) return std::string(kAskedToEnd);
    const BandTask& task = plan.tasks[scene.tasks[k]];
    const std::string part = counted_part(w, scene.tasks[k]);
    // One open and one read: the same bytes are checked and stitched.
    persist::OwnFileRead file = persist::read_own_file_once(part, most);
    using Fault = persist::OwnFileRead::Fault;
    if (file.fault == Fault::Missing) {
      if (!first_missing) first_missing = k;
      continue;
    }
    if (file.fault == Fault::Refused)
      return band_words(scene, k) + "'s picture is refused: " + file.why;
    if (file.fault == Fault::TooLarge)
      return band_words(scene, k) + "'s picture is larger than its type can be (" +
             std::to_string(file.size) + " bytes)";
    if (file.fault != Fault::None)
      return band_words(scene, k) + "'s picture could not be read: " + file.why;
    if (const std::string wrong =
            check_band(file.bytes, scene.extension, scene.width, scene.height);
        !wrong.empty())
      return band_words(scene, k) + "'s picture " + wrong;
    bands.push_back({std::move(file.bytes), task.rows});
  }
  // A program standing in for the tracer may write no picture at all, as it would here; a
  // tracer that always writes one and wrote none most likely wrote it where the panel does
  // not look.
  if (bands.empty() && !trace::profile(plan.dialect).always_writes_picture) return {};
  if (first_missing)
    return band_words(scene, *first_missing) +
           " wrote no picture: do the nodes share the working directory?";
  std::string why, error;
  std::optional<std::string> picture =
      bands.size() == 1 ? std::optional<std::string>(std::move(bands.front().bytes))
                        : stitch_in_child(std::move(bands), most, give_up, &why);
  if (giving_up(give_up)) return std::string(kAskedToEnd);
  if (!picture) return "the picture could not be stitched: " + why;
  if (!persist::replace_file(scene.picture, *picture, &error))
    return "the picture could not be written: " + error;
  *written = true;
  return {};
}

// A task the scheduler no longer knows, judged by the end file its job script wrote, when
// it wrote one in the attempt the watch counts: the tracer's exit status (a signal as the
// shell tells it, 128 and its number). Without one the task stays lost.
void judge_by_end_file(Watch& w, std::size_t i) {
  Watched& t = w.tasks[i];
  const std::optional<TaskEnd> end = w.executor.task_end(i);
  if (!end || end->attempt < t.status.restarts) return;
  TaskStatus& st = t.status;
  st.restarts = end->attempt;
  st.reason.clear();
  st.exit_status = end->exit_status;
  st.signal = 0;
  if (end->exit_status == 0) {
    st.state = TaskState::Completed;
    st.name = "COMPLETED";
  } else {
    st.state = TaskState::Failed;
    st.name = "FAILED";
    if (end->exit_status > 128) {
      st.signal = end->exit_status - 128;
      st.exit_status = 0;
    }
  }
  t.attempt = end->attempt;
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

// Scene j's record from its tasks' states and logs; the lines its warning gets go into
// `warning_lines`, and each completed band's render CPU seconds its log tells into `cpu`.
TraceRecord scene_record(const Watch& w, std::size_t j,
                         std::chrono::system_clock::time_point started,
                         const std::function<bool()>& give_up,
                         std::vector<std::string>* warning_lines, std::vector<double>* cpu) {
  const ScenePlan& scene = w.plan.scenes[j];
  const trace::Dialect dialect = w.plan.dialect;
  const std::size_t lines_before = warning_lines->size();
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
    if (scene.tasks.size() > 1 && !band.renders_frames())
      r.output += ", rows " + std::to_string(band.rows.first_row) + "-" +
                  std::to_string(band.rows.last_row);
    if (!task.status.node.empty()) r.output += ", on " + task.status.node;
    r.output += ": " + (task.status.name.empty() ? std::string("PENDING") : task.status.name) +
                " ---\n" + log;
    if (!log.empty() && log.back() != '\n') r.output += '\n';
    longest = std::max(longest, task.status.run_time);
    if (task.status.state == TaskState::Completed) {
      if (!band.renders_frames())
        (*cpu)[t] = render_cpu(trace::profile(dialect).bands, log).value_or(-1);
      continue;
    }
    all_completed = false;
    const std::string outcome = task_outcome(task, log, dialect);
    // A frame task is named by its frames, each a line of its own.
    const auto same = band.renders_frames()
                          ? failures.end()
                          : std::find_if(failures.begin(), failures.end(), [&](const auto& f) {
                              return !f.second.empty() && f.first == outcome;
                            });
    if (band.renders_frames())
      failures.push_back({band_name(scene, band) + ": " + outcome, {}});
    else if (same == failures.end())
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
    // An animation's frames are written whole by their tasks under their own names: nothing
    // to stitch, and each frame is judged below.
    const std::string why = scene.frames ? std::string() : write_picture(w, j, give_up, &written);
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
      std::string line = bands.empty() ? outcome : bands_name(scene, bands) + ": " + outcome;
      r.error += (r.error.empty() ? "" : "; ") + line;
      warning_lines->push_back(std::move(line));
    }
  }
  if (!scene.note.empty()) r.output = "(not split in bands: " + scene.note + ")\n" + r.output;
  remove_parts(w, scene);
  r.output_before = w.pictures_before[j];
  trace::record_picture(r);
  if (scene.frames) {
    // An animation's frames, each told by the task that rendered it, as a run here tells
    // them: the warning names the frames not written, a line for each way they failed.
    r.frames = frames_after(w, j);
    remove_frame_states(*r.frames, dialect, started);
    if (std::vector<std::string> lines = trace::failed_frame_lines(r); !lines.empty()) {
      warning_lines->resize(lines_before);
      for (std::string& line : lines) warning_lines->push_back(std::move(line));
    }
  }
  return r;
}

// Each scene's gather of its bands' picture as they arrive, for the scenes in bands.
void start_gathers(Watch& w) {
  const RunPlan& plan = w.plan;
  for (const ScenePlan& scene : plan.scenes) {
    std::vector<Band> rows;
    for (const std::size_t t : scene.tasks) rows.push_back(plan.tasks[t].rows);
    // An animation's frames are not stitched; nor is a scene in one band.
    w.gathers.push_back(
        scene.frames || scene.tasks.size() < 2 || plan.tasks[scene.tasks.front()].part.empty()
            ? nullptr
            : std::make_shared<PictureGather>(
                  scene.extension, scene.width, scene.height, std::move(rows),
                  largest_picture_bytes(scene.extension, scene.width, scene.height)));
  }
}

}  // namespace

std::string run_tag() {
  // Eight letters and digits from the kernel's random source: no one can name a run's files
  // before it is submitted.
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[8] = {};
  std::size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = getrandom(random + got, sizeof random - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
    if (n < 0 && errno != EINTR) break;
  }
  std::string tag = "orv";
  for (const unsigned char r : random) tag += kLetters[r % (sizeof kLetters - 1)];
  return tag;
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
  start_gathers(w);
  return w;
}

Watch resume(const RunPlan& plan, Executor& executor,
             std::vector<trace::FileIdentity> pictures_before,
             std::chrono::system_clock::time_point submitted,
             std::vector<std::optional<trace::FrameList>> frames_before) {
  Watch w{plan, executor, std::vector<Watched>(plan.tasks.size())};
  // The steady clock of another process cannot be carried over: the time since then is.
  const auto since = std::chrono::system_clock::now() - submitted;
  w.submitted = Clock::now() - std::chrono::duration_cast<Clock::duration>(
                                   std::max(since, std::chrono::system_clock::duration::zero()));
  w.pictures_before = std::move(pictures_before);
  w.pictures_before.resize(plan.scenes.size());
  w.frames_before = std::move(frames_before);
  w.frames_before.resize(plan.scenes.size());
  start_gathers(w);
  return w;
}

void gather_bands(const Watch& w) {
  for (std::size_t j = 0; j < w.gathers.size() && j < w.plan.scenes.size(); ++j) {
    PictureGather* g = w.gathers[j].get();
    if (!g) continue;
    const ScenePlan& scene = w.plan.scenes[j];
    for (std::size_t k = 0; k < scene.tasks.size(); ++k) {
      const std::size_t t = scene.tasks[k];
      const Watched& task = w.tasks[t];
      if (task.status.state != TaskState::Completed || g->taken(k, task.attempt) ||
          g->tried(k, task.attempt))
        continue;
      g->take(k, counted_part(w, t), task.attempt);
    }
  }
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

std::chrono::milliseconds poll_interval(std::chrono::steady_clock::duration since) {
  return since < kPollEveryFor ? kPollEvery : kPollLater;
}

bool look_for_ends(Watch& w) {
  bool any = false;
  const auto now = Clock::now();
  for (std::size_t i = 0; i < w.tasks.size(); ++i) {
    Watched& t = w.tasks[i];
    if (finished(t.status.state)) continue;
    const std::optional<TaskEnd> end = w.executor.task_end(i);
    // An older attempt's end says nothing of the one the scheduler runs now.
    if (!end || end->exit_status != 0 || end->attempt < t.status.restarts) continue;
    const std::string part = w.plan.tasks[i].part.empty()
                                 ? std::string()
                                 : attempt_picture(w.plan.tasks[i].part, w.plan.tag, end->attempt);
    std::string unusable;
    if (!part.empty()) {
      const std::optional<std::size_t> size = persist::own_file_size(part, &unusable);
      if (!size || *size == 0) continue;
    }
    t.status.state = TaskState::Completed;
    t.status.name = "COMPLETED";
    t.status.exit_status = 0;
    t.status.signal = 0;
    t.status.reason.clear();
    t.ended = now;
    t.ended_by_file = true;
    t.attempt = end->attempt;
    any = true;
  }
  if (any) gather_bands(w);
  return any;
}

std::vector<TaskStatus> states_of(const Watch& w) {
  std::vector<TaskStatus> states;
  for (const Watched& t : w.tasks) states.push_back(t.status);
  return states;
}

PollAnswer ask(Executor& executor, const RunPlan&, std::vector<TaskStatus> states) {
  PollAnswer a;
  a.answered = executor.poll(states, &a.why);
  if (!a.answered) return a;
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
    // Its end file told of its end before the scheduler did: the scheduler's "still running"
    // (COMPLETING) changes nothing, a requeue or an end of its own does; nor does its
    // forgetting the task (judged by the end file again below).
    const TaskStatus& now_state = answer.states[i];
    if (t.ended_by_file) {
      if ((now_state.state == TaskState::Running || now_state.state == TaskState::Lost) &&
          now_state.restarts <= t.status.restarts) {
        if (!now_state.node.empty()) t.status.node = now_state.node;
        t.seen = now;
        continue;
      }
      t.ended_by_file = false;
    }
    // A requeued task writes its log anew.
    if (now_state.restarts != t.status.restarts) {
      t.log_tail.clear();
      t.log_read = 0;
    }
    t.status = now_state;
    t.attempt = t.status.restarts;
    // A task the scheduler no longer knows (a run taken up after it forgot the job) ended as
    // its end file says, where it wrote one.
    if (t.status.state == TaskState::Lost) judge_by_end_file(w, i);
    // A requeued task goes back to pending and runs again: its end is taken afresh.
    if (!finished(t.status.state)) t.ended.reset();
    if (finished(t.status.state) && !t.ended) t.ended = now;
    t.seen = now;
    // Its log is read while it runs only (a pending one has none, an ended one no more), and
    // only what was added since the last read: a look at a file, here in the view's loop.
    if (t.status.state == TaskState::Running) {
      bool anew = false;
      const std::string added = w.executor.output_since(i, &t.log_read, kLogTail, &anew);
      if (anew) t.log_tail.clear();
      if (added.empty()) continue;
      t.log_tail += added;
      if (t.log_tail.size() > kLogTail) t.log_tail.erase(0, t.log_tail.size() - kLogTail);
      const trace::TracerProfile& tracer = trace::profile(w.plan.dialect);
      const std::string p = w.plan.tasks[i].renders_frames()
                                ? frame_task_progress(tracer, t.log_tail)
                                : last_progress(tracer.bands, t.log_tail);
      if (!p.empty()) t.progress = p;
    }
  }
  gather_bands(w);
}

std::chrono::seconds running_time(const Watched& task) {
  std::chrono::seconds time = task.status.run_time;
  if (task.status.state == TaskState::Running)
    time += std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - task.seen);
  return time;
}

std::chrono::milliseconds poll_delay(const Watch& w) {
  const std::chrono::milliseconds every = poll_interval(Clock::now() - w.submitted);
  std::chrono::milliseconds d = every;
  for (int i = 0; i < w.unanswered && d < kMostPollEvery; ++i) d *= 2;
  return std::min(d, std::max(every, kMostPollEvery));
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
                   std::chrono::system_clock::time_point started,
                   const std::function<bool()>& give_up) {
  return collect(w, started, give_up);
}

RunOutcome collect(const Watch& w, std::chrono::system_clock::time_point started,
                   const std::function<bool()>& give_up) {
  RunOutcome out;
  gather_bands(w);
  out.render_cpu.assign(w.tasks.size(), -1);
  // Each failing scene's first line comes before any scene's second, so a warning too small
  // for every line still names every scene that failed.
  std::vector<std::vector<std::string>> lines(w.plan.scenes.size());
  for (std::size_t j = 0; j < w.plan.scenes.size(); ++j) {
    out.run.records.push_back(scene_record(w, j, started, give_up, &lines[j], &out.render_cpu));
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
