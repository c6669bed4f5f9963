#include "shell/cluster_run.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "cluster/balance.h"
#include "cluster/band_costs.h"
#include "cluster/engines.h"
#include "cluster/frame_tasks.h"
#include "cluster/quick_pass.h"
#include "cluster/run_record.h"
#include "cluster/watch.h"
#include "screen/cells.h"
#include "screen/defs/forms.h"
#include "shell/messages.h"
#include "shell/ray.h"
#include "shell/trace_warning.h"
#include "trace/terminal_text.h"

namespace orv::shell {
namespace {

using cluster::Clock;
using cluster::ScenePlan;
using cluster::TaskState;
using cluster::TaskStatus;
using cluster::Watch;
using cluster::Watched;
using screen::Form;
using screen::On;

// The engine's name as a record's settings give it.
std::string engine_word(const persist::ClusterSettings& settings) {
  return settings.engine == persist::Engine::Slurm ? "Slurm" : "The engine's";
}

// Set by the view's Esc and CANCEL RUN; the watch loop asks and clears it.
bool g_cancel_asked = false;

std::string clock_text(std::chrono::seconds d) {
  const long s = static_cast<long>(d.count());
  char text[32];
  if (s < 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

std::string scene_row(const Watch& w, const ScenePlan& scene) {
  int pending = 0, running = 0, done = 0, failed = 0;
  long px = 0, of = 0;
  std::chrono::seconds elapsed{0};
  for (const std::size_t t : scene.tasks) {
    const Watched& task = w.tasks[t];
    switch (task.status.state) {
      case TaskState::Pending:
        ++pending;
        break;
      case TaskState::Running:
        ++running;
        break;
      case TaskState::Completed:
        ++done;
        break;
      default:
        ++failed;
        break;
    }
    if (const auto n = cluster::task_progress(w.plan, w.plan.tasks[t], task)) {
      px += n->first;
      of += n->second;
    }
    // The bands run side by side: the scene has run as long as its longest band.
    elapsed = std::max(elapsed, cluster::running_time(task));
  }
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%7d %7d %5d %6d  %7s  ", pending, running, done, failed,
                clock_text(elapsed).c_str());
  std::string row =
      " " + screen::cut_to_cells(trace::printable(scene.scene), 15, {}, true) + numbers;
  if (of > 0) row += std::to_string(px * 100 / of) + "%";
  return row;
}

std::string band_row(const Watch& w, const ScenePlan& scene, std::size_t t) {
  const cluster::BandTask& task = w.plan.tasks[t];
  const TaskStatus& st = w.tasks[t].status;
  // Compact, so the progress line fits the list's width beside the rest.
  std::string row = " " + std::string(screen::fit_cells(trace::printable(scene.scene), 16));
  if (task.renders_frames())
    row = " " + std::string(screen::fit_cells(cluster::frame_task_name(scene, task), 24));
  else if (scene.tasks.size() > 1)
    row += " " + std::to_string(task.band + 1) + "/" + std::to_string(scene.tasks.size()) +
           " rows " + std::to_string(task.rows.first_row) + "-" +
           std::to_string(task.rows.last_row);
  row += " " + (st.name.empty() ? std::string("PENDING") : st.name);
  if (!st.node.empty() && st.state != TaskState::Pending) row += " " + st.node;
  if (st.restarts > 0) row += " requeued " + std::to_string(st.restarts) + "x";
  if (st.state == TaskState::Pending && !st.reason.empty()) row += " (" + st.reason + ")";
  if (!w.tasks[t].progress.empty()) row += "  " + w.tasks[t].progress;
  return row;
}

// A caption given its text; marked to be drawn again only when the text changed.
void set_caption(screen::Label& label, std::string text) {
  if (label.caption == text) return;
  label.caption = std::move(text);
  label.changed();
}

}  // namespace

void show_watch(const Watch& w, Form& view) {
  for (std::size_t i = 0; i < 5; ++i)
    set_caption(view.label("Row" + std::to_string(i) + "_Lbl"),
                i < w.plan.scenes.size() ? scene_row(w, w.plan.scenes[i]) : "");
  set_caption(
      view.label("Job_Lbl"),
      " " + w.executor.describe() + ", " +
          clock_text(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - w.submitted)) +
          " since it was submitted");
  std::vector<std::string> bands;
  for (const ScenePlan& scene : w.plan.scenes)
    for (const std::size_t t : scene.tasks)
      bands.push_back(trace::printable(band_row(w, scene, t)));
  screen::ListBox& list = view.list("Band_Lst");
  if (static_cast<std::size_t>(list.count()) == bands.size()) {
    // The run keeps its tasks: only the rows whose text changed are drawn again.
    for (std::size_t i = 0; i < bands.size(); ++i)
      list.set_entry(static_cast<int>(i), std::move(bands[i]));
  } else {
    const int index = list.index();
    list.clear();
    for (std::string& band : bands) list.add(std::move(band));
    if (index >= 0 && index < list.count()) list.set_index(index);
    list.changed();
  }
  std::string note;
  if (!w.trouble.empty()) {
    note = w.executor.name() + " does not answer: " + w.trouble;
  } else if (w.cancelled) {
    note = "Cancelled: waiting for " + w.executor.name() + " to end the tasks.";
  } else if (w.cancel_asked) {
    note = "Cancelling: asking " + w.executor.name() + " to end the tasks.";
  } else {
    for (const Watched& t : w.tasks)
      if (t.status.state == TaskState::Pending && !t.status.reason.empty()) {
        note = "Waiting: " + t.status.reason;
        break;
      }
  }
  // Otherwise the line says where RAYTRACE goes, as F7 chose.
  if (note.empty()) note = std::string(msg::kRaytraceGoesTo) + w.executor.name() + ".";
  set_caption(view.label("Slurm_Lbl"), " " + trace::printable(note));
}

namespace {

// Esc, Ctrl-C or CANCEL RUN: asks whether to cancel the run (true), leave it running to be
// taken up later, or go on watching. Under the question the watch goes on (`tick`).
bool cancel_wanted(Session& s, Watch& w, const std::function<void()>& tick) {
  if (w.cancelled || w.cancel_asked) return false;
  s.ui.beep();
  const std::vector<std::string> buttons = {std::string(msg::kCancelRunButton),
                                            std::string(msg::kLeaveRunButton),
                                            std::string(msg::kWatchRunButton)};
  const int answer =
      s.ui.choicebox(std::string(msg::kCancelClusterRun) + "\r\n" + std::string(msg::kLeaveOrWatch),
                     buttons, msg::kWarning, 2, 2, tick);
  if (answer == 1) w.left_running = true;
  return answer == 0;
}

// The terminal's interrupt character, which the panel reads as a key.
bool is_interrupt(const screen::Event& e) {
  const auto* k = std::get_if<screen::KeyEvent>(&e);
  return k && k->key == screen::Key::Other && k->ch == U'\x03';
}

template <class T>
bool ready(const std::future<T>& f) {
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// How often the view looks whether a command beside it has answered, and redraws its clock.
constexpr std::chrono::milliseconds kAnswerLook{100};
constexpr std::chrono::milliseconds kRedrawEvery{1000};

// The watch: the executor's commands run beside the view, one ask and one cancel at a time,
// so the clock and the keys answer while a command is out; the scheduler is asked on
// cluster::poll_delay's schedule (every second for a minute, then every ten seconds, later
// and later while it does not answer), and the tasks' end files are looked at here between
// its answers, which tell of their ends within a fraction of a second.
void watch(Session& s, Watch& w, bool cancel_first = false) {
  s.ui.hide(screen::defs::form::kOrvalis2);
  Form& view = s.ui.show(screen::defs::form::kClusterRun);
  g_cancel_asked = false;
  std::optional<Clock::time_point> cancelled_at;
  std::future<cluster::PollAnswer> asking;
  std::future<std::pair<bool, std::string>> cancelling;
  std::string cancel_refused;
  auto next_poll = Clock::now();
  auto next_draw = Clock::now();
  auto next_look = Clock::now() + cluster::kLookForEndsEvery;
  const auto start_cancel = [&] {
    w.cancel_asked = true;
    cancelling = std::async(std::launch::async, [&executor = w.executor] {
      std::string why;
      const bool done = executor.cancel(&why);
      return std::make_pair(done, why);
    });
  };
  if (cancel_first) start_cancel();
  // One step that never waits: an ask started when one is due, the answers that came taken,
  // the end files looked at when due, the view redrawn when they changed it and once a
  // second for its clock.
  const auto tick = [&] {
    bool changed = false;
    if (ready(asking)) {
      cluster::take(w, asking.get());
      next_poll = Clock::now() + cluster::poll_delay(w);
      changed = true;
    }
    if (Clock::now() >= next_look) {
      next_look = Clock::now() + cluster::kLookForEndsEvery;
      if (cluster::look_for_ends(w)) changed = true;
    }
    if (ready(cancelling)) {
      auto [done, why] = cancelling.get();
      w.cancel_asked = false;
      if (done)
        w.cancelled = true;
      else
        cancel_refused = why;
      changed = true;
    }
    if (!asking.valid() && Clock::now() >= next_poll && !w.left_running)
      asking = std::async(std::launch::async, cluster::ask, std::ref(w.executor), std::cref(w.plan),
                          cluster::states_of(w));
    if (changed || Clock::now() >= next_draw) {
      show_watch(w, view);
      next_draw = Clock::now() + kRedrawEvery;
    }
  };
  for (;;) {
    tick();
    // Every task ended, by the scheduler's word or its end file: an ask still out is given up.
    if (cluster::all_ended(w) && !cancelling.valid()) break;
    if (w.cancelled && !cancelled_at) cancelled_at = Clock::now();
    if (cluster::watch_over(w, cancelled_at) && !cancelling.valid()) break;
    if (w.left_running) break;
    if (s.ui.end_requested()) {
      // The program ends (the terminal hung up, or it was told to end): the tasks go on, and
      // the run's record lets the next panel take them up.
      w.left_running = true;
      break;
    }
    if (!cancel_refused.empty()) {
      // The engine could not cancel: the user may stop watching, leaving the tasks to it.
      s.ui.beep();
      const int stop = s.ui.choicebox(
          fitted(std::exchange(cancel_refused, {})) + "\r\n" + std::string(msg::kStopWatching),
          {"OK", "Cancel"}, msg::kWarning, 1, 1, tick);
      if (stop == 0) w.gave_up = true;
      continue;
    }
    s.ui.render_changes();
    // Asleep until the next redraw, the next look at the end files, the next ask, or, while a
    // command is out, the next look at its answer.
    auto until = std::min(next_draw, next_look);
    if (!asking.valid()) until = std::min(until, next_poll);
    if (asking.valid() || cancelling.valid()) until = std::min(until, Clock::now() + kAnswerLook);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (std::optional<screen::Event> e =
            s.ui.next_event_within(std::max(left, std::chrono::milliseconds(1)))) {
      if (is_interrupt(*e))
        g_cancel_asked = true;
      else
        s.ui.dispatch(*e);
    }
    if (g_cancel_asked) {
      g_cancel_asked = false;
      if (cancel_wanted(s, w, tick)) start_cancel();
      show_watch(w, view);
    }
  }
  // A command still out is told to give up, and waited for (within a tenth of a second).
  if (asking.valid() || cancelling.valid()) {
    w.executor.interrupt();
    if (asking.valid()) asking.wait();
    if (cancelling.valid()) cancelling.wait();
  }
  s.ui.unload(screen::defs::form::kClusterRun);
  s.ui.show(screen::defs::form::kOrvalis2);
}

// After the watch: the run collected, stitched and reported, or, left running, what is left.
void finish(Session& s, Watch& w, std::chrono::system_clock::time_point started) {
  cluster::Executor& executor = w.executor;
  if (w.left_running && !cluster::all_ended(w)) {
    trace::TraceRun run;
    for (const ScenePlan& scene : w.plan.scenes) {
      trace::TraceRecord r;
      r.scene = scene.scene;
      r.command = scene.command;
      r.dialect = w.plan.dialect;
      r.started = started;
      r.ending = trace::Ending::NotStarted;
      r.error = std::string(msg::kRunLeftNote) + executor.describe();
      r.output_file = scene.picture;
      run.records.push_back(std::move(r));
    }
    s.last_run = std::move(run);
    if (!s.ui.end_requested())
      warn(s.ui, std::string(msg::kRunLeft) + "\r\n" + fitted(executor.describe()), msg::kAdvice);
    return;
  }
  cluster::RunOutcome outcome = cluster::collect(w, started, [&s] { return s.ui.end_requested(); });
  // A run that completed tells what its bands cost, for the next cut of the same scenes.
  if (outcome.failed_scenes == 0 && !w.cancelled && !w.gave_up)
    cluster::keep_learned_costs(w.plan, outcome.render_cpu,
                                std::filesystem::path(executor.folder()).parent_path().string());
  s.last_run = std::move(outcome.run);
  if (Form* panel = s.ui.loaded(screen::defs::form::kOrvalis2); panel && outcome.traced > 0)
    panel->label("TrNum_Lbl").caption = number_text(outcome.traced);
  if (s.ui.end_requested()) return;
  std::vector<std::string>& lines = outcome.failure_lines;
  if (w.gave_up && !cluster::all_ended(w))
    lines.insert(lines.begin(), executor.name() + " did not end every task; some may still run.");
  if (outcome.failed_scenes > 0 || w.cancelled || w.gave_up)
    warn(s.ui,
         failure_warning(
             w.cancelled ? std::string(msg::kClusterCancelled)
                         : failed_heading(outcome.failed_scenes, w.plan.scenes.size(),
                                          msg::kOneClusterTraceFailed, msg::kClusterTracesFailed),
             lines, 2),
         msg::kWarning);
}

// A run's record that cannot be taken up, advised and left as it is.
void advise_record_left(Session& s, const std::string& file, const std::string& why) {
  warn(s.ui,
       std::string(msg::kDamagedRunRecord) + "\r\n" + fitted(trace::printable(file)) + "\r\n" +
           fitted("(" + trace::printable(why) + ")"),
       msg::kAdvice);
}

// A run taken up from its record (in `file`), its files in the run's own folder the record
// names, watched (cancelled first when `cancel`) and finished.
void take_up(Session& s, const std::string& file, const cluster::RunRecord& record, bool cancel) {
  const std::unique_ptr<cluster::Executor> executor =
      cluster::make_executor(record.settings, record.work_dir, record.tag);
  if (!executor) return;
  if (std::string why;
      !executor->attach(record.job, record.plan.tasks.size(), record.folder, &why)) {
    advise_record_left(s, file, why);
    return;
  }
  Watch w = cluster::resume(record.plan, *executor, record.pictures_before, record.submitted,
                            record.frames_before);
  watch(s, w, cancel);
  finish(s, w, record.submitted);
}

// Every scene's record when nothing could run, and the warning that says why.
void not_submitted(Session& s, const trace::Request& request, const std::string& engine,
                   const std::string& why) {
  trace::TraceRun run;
  for (const trace::Job& job : request.jobs)
    run.records.push_back(trace::not_started(job, request, "not submitted - " + why));
  s.last_run = std::move(run);
  warn(s.ui,
       std::string(msg::kNotSubmittedTo) + engine + ":\r\n" + wrapped(trace::printable(why)) +
           "\r\n" + std::string(msg::kNothingWasTraced),
       msg::kWarning);
}

}  // namespace

void define_cluster_run(Session& s) {
  // The view's handlers only raise the flag the watch loop reads.
  s.ui.define(screen::defs::cluster_run(),
              {
                  {"Cancel_Cmd", On::Click, [](Form&) { g_cancel_asked = true; }},
                  {"Esc", On::Key, [](Form&) { g_cancel_asked = true; }},
              });
}

bool run_if_chosen(Session& s, screen::Form& panel, const trace::Request& request) {
  std::string error;
  const persist::ClusterSettings settings =
      persist::read_cluster(persist::kClusterFileName, &error);
  if (!error.empty())
    warn(s.ui, fitted(error) + "\r\n" + std::string(msg::kTracesRunHere), msg::kAdvice);
  if (settings.engine == persist::Engine::Local) return false;
  run_on_cluster(s, panel, request, settings);
  return true;
}

void run_on_cluster(Session& s, screen::Form&, const trace::Request& request,
                    const persist::ClusterSettings& settings) {
  if (refuse_unusable_names(s, request, false)) return;
  if (request.jobs.empty()) return;
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  const std::string tag = cluster::run_tag();
  const std::unique_ptr<cluster::Executor> executor = cluster::make_executor(settings, cwd, tag);
  if (!executor) return;
  cluster::AutoBands automatic;
  if (settings.bands == persist::kAutoBands) {
    // The engine is asked only when it answers at all; submitting says why it does not.
    if (executor->ready().empty())
      automatic.tasks = cluster::tasks_at_once(executor->node_cpus(), settings.cpus);
    automatic.costs_folder = settings.run_folder;
    automatic.work_dir = cwd;
    automatic.time_strips = [&request](const std::vector<std::vector<std::string>>& argvs) {
      return cluster::time_strips(argvs, trace::profile(request.dialect).bands.render_over);
    };
  }
  cluster::RunPlan plan = cluster::plan_run(request, settings, tag, automatic);
  cluster::plan_frame_tasks(plan, request, settings, *executor);
  // A band count the picture cannot take is said before anything is submitted.
  std::string fewer;
  for (const ScenePlan& scene : plan.scenes)
    if (!scene.fewer_bands.empty())
      fewer += "\r\n" + fitted(trace::printable(scene.scene) + ": " + scene.fewer_bands);
  if (!fewer.empty()) warn(s.ui, std::string(msg::kFewerBands) + fewer, msg::kAdvice);
  const auto started = std::chrono::system_clock::now();
  std::string why;
  std::optional<Watch> w = cluster::submit(plan, *executor, &why);
  if (!w) {
    not_submitted(s, request, executor->name(), why);
    return;
  }
  cluster::RunRecord record{.settings = settings,
                            .work_dir = cwd,
                            .tag = tag,
                            .folder = executor->folder(),
                            .job = executor->job(),
                            .submitted = started,
                            .plan = plan,
                            .pictures_before = w->pictures_before,
                            .frames_before = w->frames_before};
  record.settings.run_folder =
      std::filesystem::absolute(settings.run_folder, ec).lexically_normal().string();
  // A record the next panel could not read back (a frame's picture outside the working
  // directory) is not kept: it would only be told as damaged.
  const std::string composed = cluster::compose_record(record);
  if (!cluster::parse_record(composed, &why) || !executor->keep_record(composed, &why))
    warn(s.ui, fitted(why) + "\r\n" + std::string(msg::kRecordNotKept), msg::kAdvice);
  watch(s, *w);
  finish(s, *w, started);
}

void offer_unfinished_runs(Session& s) {
  std::string error;
  const persist::ClusterSettings settings =
      persist::read_cluster(persist::kClusterFileName, &error);
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  const std::string folder =
      std::filesystem::absolute(settings.run_folder, ec).lexically_normal().string();
  std::vector<std::pair<std::string, cluster::RunRecord>> runs;  // each with its file
  // Held until the runs have been taken up: a panel started meanwhile leaves them alone.
  std::vector<cluster::RecordLock> locks;
  for (const std::string& file : cluster::find_records(folder)) {
    std::string why;
    // A run another panel watches holds its record's lock: it is that panel's.
    std::optional<cluster::RecordLock> lock;
    if (const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        fd >= 0) {
      lock = cluster::RecordLock::take(fd);
      if (!lock) continue;
    }
    std::optional<cluster::RunRecord> record = cluster::read_record(file, &why);
    if (record && record->settings.engine == persist::Engine::Local) {
      record.reset();
      why = "it names no engine";
    }
    if (!record) {
      advise_record_left(s, file, why);
      continue;
    }
    // Another working directory's run is that directory's panel's to take up.
    if (record->work_dir != cwd) continue;
    runs.emplace_back(file, std::move(*record));
    if (lock) locks.push_back(std::move(*lock));
  }
  if (runs.empty()) return;
  std::string text(msg::kUnfinishedRuns);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i == 4 && runs.size() > 5) {
      text += "\r\nand " + std::to_string(runs.size() - i) + std::string(msg::kAndMore);
      break;
    }
    std::string scenes;
    const cluster::RunRecord& run = runs[i].second;
    for (const ScenePlan& scene : run.plan.scenes)
      scenes += (scenes.empty() ? "" : ", ") + trace::printable(scene.scene);
    text += "\r\n" + fitted(engine_word(run.settings) + " job " + run.job + ": " + scenes);
  }
  text += "\r\n" + std::string(msg::kWatchOrCancelRuns);
  s.ui.beep();
  const int answer =
      s.ui.choicebox(text,
                     {std::string(msg::kWatchRunButton), std::string(msg::kCancelRunButton),
                      std::string(msg::kLaterButton)},
                     msg::kWarning, 0, 2);
  if (answer == 2) return;
  for (const auto& [file, record] : runs) {
    if (s.ui.end_requested()) return;
    take_up(s, file, record, answer == 1);
  }
}

}  // namespace orv::shell
