/*
 * Carries a trace request through a Slurm run from the first checks to the records the user sees.
 * run_on_cluster plans the request into band tasks, submits them together and hands a Watch to the
 * watch loop, which polls the executor, redraws the view and takes a cancel. After the loop,
 * scene_record turns the states and logs of a scene's tasks into one TraceRecord, putting the band
 * pictures together on the way, and the records become the session's last run. A task has the same
 * index in the plan, in the Watch and in the executor, so the order of the tasks must stay as
 * planned until the records are made.
 */
#include "cluster/run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "cluster/balance.h"
#include "cluster/plan.h"
#include "cluster/quick_pass.h"
#include "cluster/slurm_executor.h"
#include "cluster/slurm_nodes.h"
#include "cluster/stitch.h"
#include "persist/atomic_file.h"
#include "screen/cells.h"
#include "screen/defs/forms.h"
#include "shell/messages.h"
#include "shell/ray.h"
#include "trace/launcher.h"
#include "trace/picture_size.h"
#include "trace/terminal_text.h"

namespace orv::cluster {
namespace {

namespace fs = std::filesystem;
using screen::Form;
using screen::On;
using trace::TraceRecord;
using Clock = std::chrono::steady_clock;

constexpr int kRowWidth = screen::kCols - 4;  // the widest row of a message box
constexpr std::size_t kMostRows = 8;          // the most rows of band lines the warning has
constexpr std::size_t kLogTail = 8192;        // what the watch reads of a running task's log
constexpr std::size_t kMostPictureBytes = std::size_t{1} << 31;
// After a cancel, how long the watch waits for Slurm to end the tasks.
constexpr auto kCancelGrace = std::chrono::seconds(60);

// Set by the view's Esc and CANCEL RUN; the watch loop asks and clears it.
bool g_cancel_asked = false;

std::string fitted(std::string_view row) { return screen::cut_to_cells(row, kRowWidth, "..."); }

// A text in rows of a message box, broken at blanks where it can be: at most `most` rows,
// the last cut with "..." when the text goes on.
std::string wrapped(std::string_view text, std::size_t most = 4) {
  std::string out;
  for (std::size_t row = 0; !text.empty(); ++row) {
    // The last permitted row takes all the remaining text and leaves the cutting to fitted(), so
    // it is not broken at a blank.
    if (row + 1 == most) return out + fitted(std::string(text));
    std::string_view line = screen::fit_cells(text, kRowWidth);
    if (line.size() < text.size()) {
      // With rows of 10 cells, "render failed here" first fits as "render fai" and goes back to
      // the blank at 6, which gives the rows "render", "failed" and "here". A word wider than a
      // row has no blank to go back to and is broken where the row ends. A blank at position 0 is
      // passed over, as breaking there would make an empty row.
      const std::size_t blank = line.rfind(' ');
      if (blank != std::string_view::npos && blank > 0) line = line.substr(0, blank);
    }
    out += std::string(line) + "\r\n";
    text.remove_prefix(line.size());
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  // Each finished row brought its own line break; the one after the last row would show as an
  // empty row.
  if (out.size() >= 2) out.resize(out.size() - 2);
  return out;
}

std::string clock_text(std::chrono::seconds d) {
  const long s = static_cast<long>(d.count());
  char text[32];
  // Hours appear from 3600 seconds on: 3599 gives "59:59", 3725 gives "1:02:05".
  if (s < 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

// A name for this run's files, unique among the runs of this machine.
std::string run_tag() {
  char text[32];
  // The seconds since the epoch in hex, then the low 16 bits of the process id as four hex digits:
  // process 74565 (0x12345) ends its tag in "2345". The mask keeps that part at four digits
  // however large process ids grow.
  std::snprintf(text, sizeof text, "orv%lx%04x", static_cast<unsigned long>(std::time(nullptr)),
                static_cast<unsigned>(getpid()) & 0xffffu);
  return text;
}

// What the watch keeps of each task.
struct Watched {
  TaskStatus status;
  std::optional<Clock::time_point> ended;  // when it was first seen ended
  std::string progress;                    // the last progress line of its log
};

// The state of one run while it is watched and while its records are made. It holds references, so
// the plan and the executor must outlive it. Entry i of tasks belongs to plan.tasks[i] and to the
// executor's output(i); entry j of pictures_before belongs to plan.scenes[j].
struct Watch {
  const RunPlan& plan;
  SlurmExecutor& executor;
  std::vector<Watched> tasks;
  // Taken when the Watch is built, so it has to be built right after a successful submit: the
  // elapsed times shown and the durations recorded count from here, waiting in the queue included.
  Clock::time_point submitted = Clock::now();
  std::string slurm_trouble;  // the last time Slurm could not be asked, why
  bool cancelled = false;
  bool gave_up = false;  // stopped watching with tasks Slurm did not end
  // Each scene's picture as it was before the run was submitted: the stitched picture is
  // this run's only when it is not that file.
  std::vector<trace::FileIdentity> pictures_before;
};

// True for a run without tasks as well, so the watch would end after its first successful or
// failed poll.
bool all_ended(const Watch& w) {
  return std::all_of(w.tasks.begin(), w.tasks.end(),
                     [](const Watched& t) { return finished(t.status.state); });
}

// Bands count from 0 in the plan and from 1 for the user: band 0 of four reads "band 1/4". A scene
// with a single task goes by its name alone.
std::string band_name(const ScenePlan& scene, const BandTask& task) {
  if (scene.tasks.size() == 1) return trace::printable(scene.scene);
  return trace::printable(scene.scene) + " band " + std::to_string(task.band + 1) + "/" +
         std::to_string(scene.tasks.size());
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
      // Whatever is not pending, running or completed counts as failed, so a state without a case
      // of its own still shows up in the row.
      default:
        ++failed;
        break;
    }
    if (const auto n = progress_numbers(trace::profile(w.plan.dialect).bands, task.progress)) {
      // A completed task counts with all its pixels, because the last progress line read from its
      // log may be older than its end. With 3200 pixels each, one band completed and one at 800
      // give 4000 of 6400, shown as 62%. A task without a progress line adds to neither sum, so
      // the percentage speaks for the tasks that have reported.
      px += task.status.state == TaskState::Completed ? n->second : n->first;
      of += n->second;
    }
    if (!task.ended) every_ended = false;
    if (task.ended && (!last_end || *task.ended > *last_end)) last_end = task.ended;
  }
  // The scene's clock stops at the end of its last task once all of them have ended; until then it
  // runs on with the present time.
  const auto until = every_ended && last_end ? *last_end : Clock::now();
  char numbers[64];
  std::snprintf(
      numbers, sizeof numbers, "%7d %7d %5d %6d  %7s  ", pending, running, done, failed,
      clock_text(std::chrono::duration_cast<std::chrono::seconds>(until - w.submitted)).c_str());
  std::string row =
      " " + screen::cut_to_cells(trace::printable(scene.scene), 15, {}, true) + numbers;
  // No percentage until some task has reported its pixels, which also keeps the division from
  // having a zero divisor.
  if (of > 0) row += std::to_string(px * 100 / of) + "%";
  return row;
}

std::string band_row(const Watch& w, const ScenePlan& scene, std::size_t t) {
  const BandTask& task = w.plan.tasks[t];
  const TaskStatus& st = w.tasks[t].status;
  // Compact, so the progress line fits the list's width beside the rest.
  std::string row = " " + std::string(screen::fit_cells(trace::printable(scene.scene), 16));
  if (scene.tasks.size() > 1)
    row += " " + std::to_string(task.band + 1) + "/" + std::to_string(scene.tasks.size()) +
           " rows " + std::to_string(task.rows.first_row) + "-" +
           std::to_string(task.rows.last_row);
  row += " " + (st.name.empty() ? std::string("PENDING") : st.name);
  // A node is named once the task has left the queue, and the reason further down is shown just
  // while it waits there, so the two do not appear together.
  if (!st.node.empty() && st.state != TaskState::Pending) row += " " + st.node;
  if (st.restarts > 0) row += " requeued " + std::to_string(st.restarts) + "x";
  if (st.state == TaskState::Pending && !st.reason.empty()) row += " (" + st.reason + ")";
  if (!w.tasks[t].progress.empty()) row += "  " + w.tasks[t].progress;
  return row;
}

void show_watch(const Watch& w, Form& view) {
  // The view has five summary rows; rows without a scene are blanked. Scenes after the fifth have
  // no summary row, but their tasks still stand in the list below.
  for (std::size_t i = 0; i < 5; ++i) {
    std::string& caption = view.label("Row" + std::to_string(i) + "_Lbl").caption;
    caption = i < w.plan.scenes.size() ? scene_row(w, w.plan.scenes[i]) : "";
  }
  view.label("Job_Lbl").caption =
      " " + w.executor.describe() + ", " +
      clock_text(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - w.submitted)) +
      " since it was submitted";
  screen::ListBox& list = view.list("Band_Lst");
  // The list is emptied and filled anew at each refresh, so the selected row is remembered here
  // and set again afterwards; otherwise the user would lose their place at every poll.
  const int index = list.index();
  list.clear();
  for (const ScenePlan& scene : w.plan.scenes)
    for (const std::size_t t : scene.tasks) list.add(trace::printable(band_row(w, scene, t)));
  if (index >= 0 && index < list.count()) list.set_index(index);
  std::string note;
  // One line has room for one message, so the most pressing wins: Slurm not answering, then a
  // cancel under way, then the reason of the first pending task that has one.
  if (!w.slurm_trouble.empty()) {
    note = "Slurm does not answer: " + w.slurm_trouble;
  } else if (w.cancelled) {
    note = "Cancelled: waiting for Slurm to end the tasks.";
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

void poll_once(Watch& w) {
  // The poll works on a copy of the states. When it fails, the watch keeps the last known states
  // with the reason beside them, and the next poll tries again.
  std::vector<TaskStatus> states;
  for (const Watched& t : w.tasks) states.push_back(t.status);
  std::string why;
  if (!w.executor.poll(states, &why)) {
    w.slurm_trouble = why;
    return;
  }
  w.slurm_trouble.clear();
  // One time for the whole poll, so tasks found ended together get the same end.
  const auto now = Clock::now();
  for (std::size_t i = 0; i < w.tasks.size(); ++i) {
    Watched& t = w.tasks[i];
    t.status = states[i];
    // A requeued task goes back to pending and runs again: its end is taken afresh.
    if (!finished(t.status.state)) t.ended.reset();
    // Set at the first poll that sees the task ended and then left alone, so later polls do not
    // lengthen its time.
    if (finished(t.status.state) && !t.ended) t.ended = now;
    if (t.status.state != TaskState::Pending) {
      // Read for ended tasks too, so the last progress line written before the end is still picked
      // up. When this tail of the log holds no such line, the earlier one stays.
      const std::string p =
          last_progress(trace::profile(w.plan.dialect).bands, w.executor.output(i, kLogTail));
      if (!p.empty()) t.progress = p;
    }
  }
}

// Esc or CANCEL RUN: asks, then cancels every task. When Slurm cannot cancel, the user may
// stop watching; the tasks are then left to the cluster.
void on_cancel_asked(shell::Session& s, Watch& w) {
  // A second Esc while Slurm is already ending the tasks would have nothing to add, so it is not
  // asked about again.
  if (w.cancelled) return;
  const float answer =
      shell::BeepBox(s.ui, shell::msg::kCancelClusterRun,
                     screen::kOkCancel | screen::kSecondButtonFirst, shell::msg::kWarning);
  if (shell::round_half_even(answer) != 1) return;
  std::string why;
  if (w.executor.cancel(&why)) {
    // The cancel has been accepted, but the tasks have not ended yet: the loop goes on polling
    // until they have, or until kCancelGrace has passed.
    w.cancelled = true;
    return;
  }
  const float stop =
      shell::BeepBox(s.ui, fitted(why) + "\r\n" + std::string(shell::msg::kStopWatching),
                     screen::kOkCancel | screen::kSecondButtonFirst, shell::msg::kWarning);
  if (shell::round_half_even(stop) == 1) w.gave_up = true;
}

// Shows the run until its tasks have ended or watching is given up, then brings the main form
// back. Its results are left in w: the task states as last polled, cancelled and gave_up. Each
// turn polls when a poll is due, checks the reasons to stop, then waits for an event no longer
// than until the next poll.
void watch(shell::Session& s, Watch& w) {
  s.ui.hide(screen::defs::form::kOrvalis2);
  Form& view = s.ui.show(screen::defs::form::kClusterRun);
  // A request left from an earlier run must not cancel this one.
  g_cancel_asked = false;
  std::optional<Clock::time_point> cancelled_at;
  // Due at once, so the view is filled on the first turn instead of one poll interval later.
  auto next_poll = Clock::now();
  for (;;) {
    if (Clock::now() >= next_poll) {
      poll_once(w);
      next_poll = Clock::now() + kPollEvery;
      show_watch(w, view);
      if (all_ended(w)) break;
    }
    // The grace time starts at the first turn after the cancel was accepted and is not moved by
    // later turns.
    if (w.cancelled && !cancelled_at) cancelled_at = Clock::now();
    if (cancelled_at && Clock::now() - *cancelled_at > kCancelGrace) w.gave_up = true;
    if (w.gave_up) break;
    if (s.ui.end_requested()) {
      // The program ends: the run goes with it rather than run on unwatched.
      std::string why;
      // When this cancel fails, cancelled stays false; either way the loop ends now, without
      // waiting for Slurm to end the tasks.
      w.cancelled = w.executor.cancel(&why);
      w.gave_up = true;
      break;
    }
    s.ui.render_changes();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(next_poll - Clock::now());
    // The next poll may already be overdue, which makes the time left zero or negative; the wait
    // is then 1 ms, so events are still taken between polls.
    if (std::optional<screen::Event> e =
            s.ui.next_event_within(std::max(left, std::chrono::milliseconds(1))))
      s.ui.dispatch(*e);
    // Asked here, after the dispatch, so the question is put by the loop, which holds the Watch,
    // and not by the form's handler. The flag is cleared first, so a request raised while the box
    // is open is kept for the next turn.
    if (g_cancel_asked) {
      g_cancel_asked = false;
      on_cancel_asked(s, w);
      show_watch(w, view);
    }
  }
  s.ui.unload(screen::defs::form::kClusterRun);
  s.ui.show(screen::defs::form::kOrvalis2);
}

// How a task that did not complete ended, for the user.
std::string task_outcome(const Watched& t, const std::string& log, trace::Dialect dialect) {
  const TaskStatus& st = t.status;
  // A task that ended with an exit status of its own is put in a makeshift record, so
  // how_it_ended() words it as it does for a trace's record. Other endings are told in Slurm's
  // words: state, signal and reason.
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
  // A reason that just repeats the state's name is left out, so "TIMEOUT" does not read "TIMEOUT -
  // TIMEOUT".
  if (!st.reason.empty() && st.reason != st.name) text += " - " + st.reason;
  return text;
}

// Deletes the band pictures and the state files interrupted renders leave beside them. The errors
// are ignored on purpose, since a band that never ran has neither file. To be called after
// write_picture(), which reads the parts.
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
  // Filled in the order of the scene's tasks, which is row order, each picture with the rows its
  // band rendered.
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
    // At most 2 GiB (2^31 bytes) are read for a band. A band that cannot be read ends the attempt
    // before anything is written to the scene's picture.
    std::optional<std::string> bytes = persist::read_file(task.part, &error, kMostPictureBytes);
    if (!bytes) return "a band's picture could not be read: " + error;
    bands.push_back({std::move(*bytes), task.rows});
  }
  // A tracer that writes no picture (one standing in for POV-Ray) leaves none to stitch, as
  // it would here.
  if (bands.empty()) return {};
  // Some bands left a picture and some did not: reported, not stitched, as the picture would lack
  // the rows of the missing ones.
  if (missing > 0)
    return std::to_string(missing) + " of " + std::to_string(scene.tasks.size()) +
           " left no picture";
  std::string why, error;
  // A lone band's bytes are the whole picture and are written as they are; stitching starts at
  // two.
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
  // Jobs and planned scenes share the index j. The scene must have at least one task, as the
  // record shows the arguments of its first.
  const ScenePlan& scene = w.plan.scenes[j];
  const trace::Job& job = request.jobs[j];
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
  // The room for output is shared among all tasks of the run, not just this scene's: with 8 tasks
  // in the run, each log gets an eighth of kOutputCap.
  const std::size_t cap = trace::kOutputCap / std::max<std::size_t>(1, w.tasks.size());
  std::vector<std::string> failures;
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
  // Measured from the submission to the last end seen among the scene's tasks; when none was seen
  // to end, as after giving up, to the present.
  r.duration = std::chrono::duration_cast<std::chrono::milliseconds>(
      (last_end ? *last_end : Clock::now()) - w.submitted);
  // The picture is put together only when every band completed, so a failed run leaves the scene's
  // previous picture alone.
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
    // first_bad is set here, since at least one task did not complete. An exit status comes first,
    // then a signal, then a task that had a node but was ended by Slurm; a task without a node
    // counts as not started.
    if (first_bad->state == TaskState::Failed && first_bad->signal == 0) {
      r.ending = trace::Ending::Exited;
      r.exit_status = first_bad->exit_status;
    } else if (first_bad->signal != 0) {
      r.ending = trace::Ending::Signalled;
      r.signal = first_bad->signal;
    } else if (!first_bad->node.empty()) {
      // It ran and Slurm ended it (CANCELLED, TIMEOUT, NODE_FAIL...): the scene has no
      // picture, and the bands' states say why.
      r.ending = trace::Ending::NoPicture;
    } else {
      r.ending = trace::Ending::NotStarted;
    }
    for (const std::string& f : failures) r.error += (r.error.empty() ? "" : "; ") + f;
    // Moves the texts away, so the record's error has to be joined from them before this.
    for (std::string& f : failures) warning_lines->push_back(std::move(f));
  }
  if (!scene.note.empty()) r.output = "(not split in bands: " + scene.note + ")\n" + r.output;
  // The parts go whether or not the picture could be written; by now write_picture() has read what
  // it needed.
  remove_parts(w.plan, scene);
  r.output_before = w.pictures_before[j];
  trace::record_picture(r);
  return r;
}

std::string warning_text(const std::vector<std::string>& lines, std::size_t failed_scenes,
                         std::size_t scenes, bool cancelled) {
  std::string text = cancelled ? std::string(shell::msg::kClusterCancelled)
                     : failed_scenes == 1
                         ? std::string(shell::msg::kOneClusterTraceFailed)
                         : std::to_string(failed_scenes) + " of " + std::to_string(scenes) +
                               std::string(shell::msg::kClusterTracesFailed);
  // A line too long for a row goes on in a second one, so the reason at its end is read.
  std::size_t rows = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = wrapped(lines[i], 2);
    const std::size_t height = line.find("\r\n") == std::string::npos ? 1 : 2;
    // While more lines follow, one of the 8 rows is held back for "and N more". Ten lines of one
    // row each: seven are shown, then the eighth finds 7 + 1 > 7 and the text ends with "and 3
    // more". Eight such lines all fit, as the last may use the held row.
    const std::size_t room = kMostRows - (i + 1 < lines.size() ? 1 : 0);
    if (rows + height > room) {
      text += "\r\nand " + std::to_string(lines.size() - i) + std::string(shell::msg::kAndMore);
      break;
    }
    text += "\r\n" + line;
    rows += height;
  }
  text += "\r\n";
  text += shell::msg::kTraceMessagesOnF5;
  return text;
}

// Every scene's record when nothing could run, and the warning that says why.
void not_submitted(shell::Session& s, const trace::Request& request, const std::string& why) {
  // Each job gets a record with the full reason, while the box shows at most four rows of it.
  trace::TraceRun run;
  for (const trace::Job& job : request.jobs)
    run.records.push_back(trace::not_started(job, request, "not submitted - " + why));
  s.last_run = std::move(run);
  shell::warn(s.ui,
              std::string(shell::msg::kNotSubmitted) + "\r\n" + wrapped(trace::printable(why)) +
                  "\r\n" + std::string(shell::msg::kNothingWasTraced),
              shell::msg::kWarning);
}

}  // namespace

// Has to run before watch() can show this form. The handlers belong to no particular run, as no
// Watch exists yet when they are defined, which is why they speak through a flag of the file.
void define_cluster_run(shell::Session& s) {
  // The view's handlers only raise the flag the watch loop reads.
  s.ui.define(screen::defs::cluster_run(),
              {
                  {"Cancel_Cmd", On::Click, [](Form&) { g_cancel_asked = true; }},
                  {"Esc", On::Key, [](Form&) { g_cancel_asked = true; }},
              });
}

// True means the cluster path has dealt with the request, even when it ended in "not submitted";
// false leaves the tracing to the caller.
bool run_if_chosen(shell::Session& s, screen::Form& panel, const trace::Request& request) {
  std::string error;
  const persist::ClusterSettings settings =
      persist::read_cluster(persist::kClusterFileName, &error);
  if (!error.empty())
    shell::warn(s.ui, fitted(error) + "\r\n" + std::string(shell::msg::kTracesRunHere),
                shell::msg::kAdvice);
  if (!settings.on_cluster) return false;
  run_on_cluster(s, panel, request, settings);
  return true;
}

void run_on_cluster(shell::Session& s, screen::Form& panel, const trace::Request& request,
                    const persist::ClusterSettings& settings) {
  if (const auto refusal = trace::refused_name(request)) {
    not_submitted(s, request,
                  "POV-Ray cannot read the name " + refusal->name + " (" + refusal->reason + ")");
    return;
  }
  if (request.jobs.empty()) return;
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  // Made absolute so the folder means the same place to a process that starts in another
  // directory.
  const fs::path folder = fs::absolute(settings.run_folder, ec).lexically_normal();
  const std::string tag = run_tag();
  SlurmExecutor executor({.slurm_conf = settings.slurm_conf,
                          .partition = settings.partition,
                          .cpus = settings.cpus,
                          .time_limit = settings.time_limit,
                          .run_folder = folder.string(),
                          .work_dir = cwd.string(),
                          .tag = tag});
  // Asked before planning, because planning with "auto" bands may run a quick pass on this
  // machine, which would be wasted time if the cluster cannot take the run.
  if (const std::string why = executor.ready(); !why.empty()) {
    not_submitted(s, request, why);
    return;
  }
  AutoBands automatic;
  if (settings.bands == persist::kAutoBands) {
    automatic.tasks =
        tasks_at_once(slurm_node_cpus(settings.slurm_conf, settings.partition), settings.cpus);
    // A lambda, because time_strips has further parameters and default arguments are lost in a
    // std::function of one argument. The defaults apply: no render_over text, so each strip is
    // measured when it ends by itself, and 20 seconds for the whole pass.
    automatic.time_strips = [](const std::vector<std::vector<std::string>>& argvs) {
      return time_strips(argvs);
    };
  }
  const RunPlan plan = plan_run(request, settings, tag, automatic);
  std::vector<TaskArguments> tasks;
  // Handed over in plan order; the executor's task numbers used for the logs later rest on this.
  for (const BandTask& t : plan.tasks) tasks.push_back({t.argv});
  std::vector<trace::FileIdentity> pictures_before;
  // Taken before the submission, while no task of this run can have touched a picture yet.
  for (const ScenePlan& scene : plan.scenes)
    pictures_before.push_back(trace::file_identity(scene.picture));
  const auto started = std::chrono::system_clock::now();
  std::string why;
  if (!executor.submit(tasks, &why)) {
    executor.clean_up();
    not_submitted(s, request, why);
    return;
  }
  Watch w{plan, executor, std::vector<Watched>(plan.tasks.size())};
  w.pictures_before = std::move(pictures_before);
  watch(s, w);

  trace::TraceRun run;
  std::vector<std::string> lines;
  std::size_t failed = 0;
  long traced = 0;
  for (std::size_t j = 0; j < plan.scenes.size(); ++j) {
    run.records.push_back(scene_record(w, request, j, started, &lines));
    if (!run.records.back().succeeded()) ++failed;
    // Counts scenes whose tracer ended by itself, whatever its exit status, so a scene can count
    // both as traced and as failed.
    if (run.records.back().ending == trace::Ending::Exited) ++traced;
  }
  // Not before the loop above has finished: scene_record() still fetches each task's log from the
  // executor.
  executor.clean_up();
  s.last_run = std::move(run);
  if (traced > 0) panel.label("TrNum_Lbl").caption = shell::number_text(traced);
  // The records are kept, but a program that is closing opens no warning box to wait for an
  // answer.
  if (s.ui.end_requested()) return;
  // Judged by the states of the last poll, and put first so that the row limit of the warning
  // cannot drop it.
  if (w.gave_up && !all_ended(w))
    lines.insert(lines.begin(), "Slurm did not end every task; some may still run.");
  if (failed > 0 || w.cancelled || w.gave_up)
    shell::warn(s.ui, warning_text(lines, failed, plan.scenes.size(), w.cancelled),
                shell::msg::kWarning);
}

}  // namespace orv::cluster
