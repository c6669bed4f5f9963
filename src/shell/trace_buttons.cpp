#include "shell/trace_buttons.h"

#include "persist/animate_cfg.h"
#include "persist/cluster_cfg.h"
#include "screen/cells.h"
#include "shell/cluster_run.h"
#include "shell/messages.h"
#include "shell/panel_values.h"
#include "shell/ray.h"
#include "shell/trace_warning.h"
#include "trace/command.h"
#include "trace/launcher.h"
#include "trace/terminal_text.h"

namespace orv::shell {
namespace {

using screen::Form;
using trace::PanelValues;
using trace::TraceRecord;

std::string value(const Form& panel, std::string_view label) {
  return trace::label_value(panel.label(label).caption);
}

bool on(const Form& panel, std::string_view check) { return panel.check(check).value == 1; }

PanelValues read_panel(const Form& p) {
  PanelValues v;
  for (const ValueRow& row : kValueRows) v.*row.feeds = value(p, row.label);
  for (const ToggleRow& row : kToggleRows) v.*row.feeds = on(p, row.check);
  return v;
}

bool input_selected(Session& s, const Form& panel) {
  if (panel.label("InpFil_Lbl").caption.size() >= 2) return true;
  warn(s.ui, msg::kNoInputFile, msg::kWarning);
  return false;
}

// What the pause after a trace says: the scene, how it ended, where the run stands, and the
// keys that go on or stop.
std::string pause_text(const TraceRecord& record, std::size_t index, std::size_t count) {
  const std::string how = trace::how_it_ended(record);
  std::string text = trace::printable(record.scene) + (how == "done" ? " done" : ": " + how);
  text += " (" + std::to_string(index + 1) + " of " + std::to_string(count) + "), " +
          trace::duration_text(record.duration) + " - ";
  const bool last = index + 1 == count || trace::interrupted(record);
  text += last ? "any key: back to the panel" : "any key: next scene, Esc: stop the run";
  return text;
}

// Runs the request's jobs in order, with the pause after each when "Error On" is ticked, and
// counts them on the panel (the full trace only). The run stops early when a tracer cannot
// start, when Ctrl-C was typed while it ran (whatever its exit status), at Esc or Ctrl-C in
// the pause, and when the program is asked to end; every scene gets its record, the ones
// never reached too.
void run_traces(Session& s, Form& panel, const trace::Request& request, bool quick) {
  trace::TraceRun run;
  run.quick = quick;
  if (refuse_unusable_names(s, request, quick)) return;
  const bool wait = on(panel, "Sleep_Chk");
  std::string stopped;  // why the rest of the run is not traced
  for (std::size_t i = 0; i < request.jobs.size(); ++i) {
    const trace::Job& job = request.jobs[i];
    if (stopped.empty() && s.ui.end_requested()) stopped = "the program was asked to end";
    if (!stopped.empty()) {
      run.records.push_back(trace::not_started(job, request, stopped));
      continue;
    }
    s.ui.hide(panel.name());
    s.ui.clear(panel.name());
    // Where the hand-over leaves an alternate screen the panel goes with it unseen; on any
    // other terminal it is seen to go.
    if (!s.ui.hand_over_hides_screen()) s.ui.render();
    bool esc = false;
    TraceRecord record = s.ui.with_terminal_released([&] {
      TraceRecord r = trace::run_job(job, request, s.runner);
      if (wait && r.ending != trace::Ending::NotStarted && !s.ui.end_requested()) {
        s.runner.announce(pause_text(r, i, request.jobs.size()));
        esc = s.ui.wait_key() == screen::Key::Esc;
      }
      return r;
    });
    s.ui.show(panel.name());
    const bool ran = record.ending != trace::Ending::NotStarted;
    if (!ran) {
      stopped = "the run ended when " + trace::printable(job.scene) + " could not start";
    } else if (trace::interrupted(record)) {
      stopped = "the run was stopped by Ctrl-C";
    } else if (esc) {
      stopped = "the run was stopped at the pause";
    } else if (s.ui.end_requested()) {
      stopped = "the program was asked to end";
    }
    run.records.push_back(std::move(record));
    if (ran && !quick) panel.label("TrNum_Lbl").caption = number_text(static_cast<long>(i) + 1);
  }
  s.last_run = std::move(run);
  if (s.ui.end_requested()) return;  // the program ends now, without another box
  if (const std::string text = failure_text(s.last_run); !text.empty())
    warn(s.ui, text, msg::kWarning);
}

// The tracer's version is asked only when there is something to trace.
trace::Request request_for(Session& s, std::vector<trace::Job> jobs) {
  trace::Request request;
  request.jobs = std::move(jobs);
  if (!request.jobs.empty()) request.dialect = s.tracer.dialect();
  request.inc_dir = s.settings.IncDir;
  request.pov_dir = s.settings.PovDir;
  return request;
}

}  // namespace

std::string failure_text(const trace::TraceRun& run) {
  std::vector<std::string> lines;
  std::size_t failed = 0;
  for (const TraceRecord& record : run.records) {
    if (record.succeeded()) continue;
    ++failed;
    // An animation's frames that were not written, as ranges, a line for each way they failed.
    std::vector<std::string> frames = trace::failed_frame_lines(record);
    if (frames.empty())
      frames = {trace::printable(record.scene) + ": " + trace::how_it_ended(record)};
    for (std::string& line : frames) lines.push_back(std::move(line));
  }
  if (lines.empty()) return {};
  return failure_warning(
      failed_heading(failed, run.records.size(), msg::kOneTraceFailed, msg::kTracesFailed), lines,
      1);
}

// The animation ANIMATE.CFG asks for; none for one picture per scene, and none, with an
// ADVICE, when the file is damaged.
std::optional<trace::Animation> animation_chosen(Session& s) {
  std::string error;
  const persist::AnimationSettings a = persist::read_animation(persist::kAnimateFileName, &error);
  if (!error.empty())
    warn(s.ui, error + "\r\n" + std::string(msg::kAnimationOffUntilSaved), msg::kAdvice);
  if (!a.on) return std::nullopt;
  trace::Animation animation{a.first_frame, a.last_frame, a.first_clock, a.last_clock, {}, {},
                             a.cyclic};
  if (!a.subset_first.empty()) {
    animation.subset_first = std::stoi(a.subset_first);
    animation.subset_last = std::stoi(a.subset_last);
  }
  return animation;
}

void full_trace(Session& s, Form& panel) {
  if (!input_selected(s, panel)) return;
  const PanelValues values = read_panel(panel);
  if (values.vis && values.verb) {
    warn(s.ui, msg::kDisplayAndVerbose, msg::kWarning);
    return;
  }
  std::vector<trace::Job> jobs;
  for (int i = 0; i < s.settings.WorkCount; ++i) {
    const std::string& file = s.settings.WorkFiles[i];
    jobs.push_back({file, trace::full_trace_command(values, file)});
  }
  const std::optional<trace::Animation> animation =
      jobs.empty() ? std::nullopt : animation_chosen(s);
  trace::Request request = request_for(s, std::move(jobs));
  if (animation) {
    // Each work file's command with the clock range in place of the Clock value.
    for (trace::Job& job : request.jobs) {
      job.command =
          trace::animated_command(job.command, *animation, trace::profile(request.dialect));
      job.animation = animation;
    }
  }
  if (run_if_chosen(s, panel, request)) return;  // CLUSTER.CFG chose a batch engine
  run_traces(s, panel, request, false);
}

void quick_trace(Session& s, Form& panel) {
  if (!input_selected(s, panel)) return;
  const std::string& file = s.settings.WorkFiles[0];
  run_traces(s, panel, request_for(s, {{file, trace::quick_trace_command(file)}}), true);
}

}  // namespace orv::shell
