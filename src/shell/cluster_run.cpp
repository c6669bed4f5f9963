#include "shell/cluster_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "cluster/balance.h"
#include "cluster/engines.h"
#include "cluster/frame_tasks.h"
#include "cluster/quick_pass.h"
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
  std::optional<Clock::time_point> last_end;
  bool every_ended = true;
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
    if (!task.ended) every_ended = false;
    if (task.ended && (!last_end || *task.ended > *last_end)) last_end = task.ended;
  }
  const auto until = every_ended && last_end ? *last_end : Clock::now();
  char numbers[64];
  std::snprintf(
      numbers, sizeof numbers, "%7d %7d %5d %6d  %7s  ", pending, running, done, failed,
      clock_text(std::chrono::duration_cast<std::chrono::seconds>(until - w.submitted)).c_str());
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

void show_watch(const Watch& w, Form& view) {
  for (std::size_t i = 0; i < 5; ++i) {
    std::string& caption = view.label("Row" + std::to_string(i) + "_Lbl").caption;
    caption = i < w.plan.scenes.size() ? scene_row(w, w.plan.scenes[i]) : "";
  }
  view.label("Job_Lbl").caption =
      " " + w.executor.describe() + ", " +
      clock_text(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - w.submitted)) +
      " since it was submitted";
  screen::ListBox& list = view.list("Band_Lst");
  const int index = list.index();
  list.clear();
  for (const ScenePlan& scene : w.plan.scenes)
    for (const std::size_t t : scene.tasks) list.add(trace::printable(band_row(w, scene, t)));
  if (index >= 0 && index < list.count()) list.set_index(index);
  std::string note;
  if (!w.trouble.empty()) {
    note = w.executor.name() + " does not answer: " + w.trouble;
  } else if (w.cancelled) {
    note = "Cancelled: waiting for " + w.executor.name() + " to end the tasks.";
  } else {
    for (const Watched& t : w.tasks)
      if (t.status.state == TaskState::Pending && !t.status.reason.empty()) {
        note = "Waiting: " + t.status.reason;
        break;
      }
  }
  view.label("Slurm_Lbl").caption = " " + trace::printable(note);
  view.ui().damage(view.rect());
}

// Esc or CANCEL RUN: asks, then cancels every task. When the engine cannot cancel, the user
// may stop watching; the tasks are then left to the cluster.
void on_cancel_asked(Session& s, Watch& w) {
  if (w.cancelled) return;
  const float answer = BeepBox(s.ui, msg::kCancelClusterRun,
                               screen::kOkCancel | screen::kSecondButtonFirst, msg::kWarning);
  if (round_half_even(answer) != 1) return;
  std::string why;
  if (cluster::cancel(w, &why)) return;
  const float stop = BeepBox(s.ui, fitted(why) + "\r\n" + std::string(msg::kStopWatching),
                             screen::kOkCancel | screen::kSecondButtonFirst, msg::kWarning);
  if (round_half_even(stop) == 1) w.gave_up = true;
}

void watch(Session& s, Watch& w) {
  s.ui.hide(screen::defs::form::kOrvalis2);
  Form& view = s.ui.show(screen::defs::form::kClusterRun);
  g_cancel_asked = false;
  std::optional<Clock::time_point> cancelled_at;
  auto next_poll = Clock::now();
  auto next_look = Clock::now() + cluster::kLookForEndsEvery;
  for (;;) {
    if (Clock::now() >= next_poll) {
      cluster::poll_once(w);
      next_poll = Clock::now() + cluster::poll_interval(Clock::now() - w.submitted);
      show_watch(w, view);
      if (cluster::all_ended(w)) break;
    }
    // Between the scheduler's answers, the tasks' end files tell of their ends within a
    // fraction of a second.
    if (Clock::now() >= next_look) {
      next_look = Clock::now() + cluster::kLookForEndsEvery;
      if (cluster::look_for_ends(w)) {
        show_watch(w, view);
        if (cluster::all_ended(w)) break;
      }
    }
    if (w.cancelled && !cancelled_at) cancelled_at = Clock::now();
    if (cluster::watch_over(w, cancelled_at)) break;
    if (s.ui.end_requested()) {
      // The program ends: the run goes with it rather than run on unwatched.
      std::string why;
      cluster::cancel(w, &why);
      w.gave_up = true;
      break;
    }
    s.ui.render_changes();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::min(next_poll, next_look) - Clock::now());
    if (std::optional<screen::Event> e =
            s.ui.next_event_within(std::max(left, std::chrono::milliseconds(1))))
      s.ui.dispatch(*e);
    if (g_cancel_asked) {
      g_cancel_asked = false;
      on_cancel_asked(s, w);
      show_watch(w, view);
    }
  }
  s.ui.unload(screen::defs::form::kClusterRun);
  s.ui.show(screen::defs::form::kOrvalis2);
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

void run_on_cluster(Session& s, screen::Form& panel, const trace::Request& request,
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
    automatic.time_strips = [&request](const std::vector<std::vector<std::string>>& argvs) {
      return cluster::time_strips(argvs, trace::profile(request.dialect).bands.render_over);
    };
  }
  cluster::RunPlan plan = cluster::plan_run(request, settings, tag, automatic);
  cluster::plan_frame_tasks(plan, request, settings, *executor);
  const auto started = std::chrono::system_clock::now();
  std::string why;
  std::optional<Watch> w = cluster::submit(plan, *executor, &why);
  if (!w) {
    not_submitted(s, request, executor->name(), why);
    return;
  }
  watch(s, *w);

  cluster::RunOutcome outcome =
      cluster::collect(*w, request, started, [&s] { return s.ui.end_requested(); });
  s.last_run = std::move(outcome.run);
  if (outcome.traced > 0) panel.label("TrNum_Lbl").caption = number_text(outcome.traced);
  if (s.ui.end_requested()) return;
  std::vector<std::string>& lines = outcome.failure_lines;
  if (w->gave_up && !cluster::all_ended(*w))
    lines.insert(lines.begin(), executor->name() + " did not end every task; some may still run.");
  if (outcome.failed_scenes > 0 || w->cancelled || w->gave_up)
    warn(s.ui,
         failure_warning(
             w->cancelled ? std::string(msg::kClusterCancelled)
                          : failed_heading(outcome.failed_scenes, plan.scenes.size(),
                                           msg::kOneClusterTraceFailed, msg::kClusterTracesFailed),
             lines, 2),
         msg::kWarning);
}

}  // namespace orv::shell
