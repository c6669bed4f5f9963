// A run on a batch engine, below any screen: the plan submitted through an Executor, each
// poll's states kept with when each task was first seen ended and its last progress line,
// and once every task has ended (or the watch was given up) each scene's bands stitched into
// its picture and the run kept as the same record a run on this machine leaves. The view
// that shows it and the questions it asks live above, in the shell.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cluster/executor.h"
#include "cluster/plan.h"
#include "trace/launcher.h"
#include "trace/record.h"

namespace orv::cluster {

using Clock = std::chrono::steady_clock;

class PictureGather;

// How often the watch asks the scheduler: every second in the run's first minute, then every
// ten seconds (shared controllers suffer from watchers asking every second for hours), and
// how often it looks for the tasks' end files meanwhile. After asks it did not answer, twice
// as long for each, up to kMostPollEvery.
inline constexpr std::chrono::milliseconds kPollEvery{1000};
inline constexpr std::chrono::milliseconds kPollLater{10000};
inline constexpr std::chrono::seconds kPollEveryFor{60};
inline constexpr std::chrono::milliseconds kMostPollEvery{30000};
// Ten looks a second: a stat of each running task's end file, and the picture within 0.2 s of
// the last band's end, stitch included.
inline constexpr std::chrono::milliseconds kLookForEndsEvery{100};
// The wait before the next question to the scheduler, `since` the run was submitted.
std::chrono::milliseconds poll_interval(std::chrono::steady_clock::duration since);
// After a cancel, how long the watch waits for the executor to end the tasks.
inline constexpr std::chrono::seconds kCancelGrace{60};
// What the watch keeps of a running task's log, the last of it, where its progress stands.
inline constexpr std::size_t kLogTail = 8192;

// What the watch keeps of each task.
struct Watched {
  TaskStatus status;
  std::optional<Clock::time_point> ended;  // when it was first seen ended
  std::string progress;                    // the last progress line of its log
  bool ended_by_file = false;              // its end file said so before the scheduler did
  int attempt = 0;  // the attempt whose picture counts: the scheduler's requeues, or its end's
  Clock::time_point seen = Clock::now();  // when its status was last taken
  std::string log_tail;                   // the last kLogTail bytes of its log read so far
  std::size_t log_read = 0;               // how far its log was read
};

// How long the task has run, as the engine counts it on its node: its last running time,
// and for one still running the time since that was taken.
std::chrono::seconds running_time(const Watched& task);

struct Watch {
  const RunPlan& plan;
  Executor& executor;
  std::vector<Watched> tasks;
  Clock::time_point submitted = Clock::now();
  std::string trouble;  // the last time the executor could not be asked, why
  bool cancelled = false;
  bool gave_up = false;       // stopped watching with tasks the executor did not end
  bool left_running = false;  // stopped watching to let the tasks run on, to be taken up later
  bool cancel_asked = false;  // a cancel is out with the executor
  int unanswered = 0;         // asks in a row the executor did not answer
  // Each scene's picture as it was before the run was submitted: the stitched picture is
  // this run's only when it is not that file.
  std::vector<trace::FileIdentity> pictures_before;
  // Each animated scene's frames as they were before the run was submitted.
  std::vector<std::optional<trace::FrameList>> frames_before;
  // Each scene's picture as its bands arrive (stitch.h), for the scenes in bands.
  std::vector<std::shared_ptr<PictureGather>> gathers;
};

// Checks that the executor can take work, then submits the plan's tasks through it; the
// watch of the submitted run, or nullopt with the reason in `*why` (the executor's files
// removed again).
std::optional<Watch> submit(const RunPlan& plan, Executor& executor, std::string* why);

// What one ask of the executor brought: every task's state.
struct PollAnswer {
  bool answered = false;
  std::string why;  // when it did not answer
  std::vector<TaskStatus> states;
};

// The states the watch holds, to ask with.
std::vector<TaskStatus> states_of(const Watch& w);
// Asks the executor for every task's state. It touches nothing of the watch, so it may run
// beside the view while the view goes on.
PollAnswer ask(Executor& executor, const RunPlan& plan, std::vector<TaskStatus> states);
// Takes an answer into the watch. A task its end file completed stays so whatever the
// scheduler still says of it; a task the scheduler no longer knows is judged by its end file
// where there is one (a run taken up after the scheduler forgot its job). The logs of the
// tasks that run are read where they grew, and the bands that completed gathered.
void take(Watch& w, PollAnswer answer);
// How long after an ask the next one comes (poll_interval, backing off while unanswered).
std::chrono::milliseconds poll_delay(const Watch& w);

// Asks the executor once and takes its answer.
void poll_once(Watch& w);

// Looks at the end files of the tasks that have not ended: a task whose tracer exited 0 in
// its latest attempt and whose picture is there has completed, whatever the scheduler still
// says of it (COMPLETING, while a node's daemon is slow to tell). True when one has.
bool look_for_ends(Watch& w);

// Takes the picture of every band that completed since the last call into its scene's
// picture, so that at the last band's end only its own rows are left to place. poll_once and
// look_for_ends call it; collect takes whatever is left.
void gather_bands(const Watch& w);

bool all_ended(const Watch& w);

// Cancels every task that has not ended; false with the executor's reason.
bool cancel(Watch& w, std::string* why);

// How far the watch has come: every task ended, or it waited long enough after a cancel.
bool watch_over(Watch& w, std::optional<Clock::time_point> cancelled_at);

// "A.POV band 2/3", or the scene alone when it is not split.
std::string band_name(const ScenePlan& scene, const BandTask& task);

// What the finished run leaves: each scene's record (its picture stitched from its bands when
// every band completed), a line for each band or scene that failed, and the counts.
struct RunOutcome {
  trace::TraceRun run;
  std::vector<std::string> failure_lines;
  std::size_t failed_scenes = 0;
  long traced = 0;  // scenes whose tracer ended
  // Each task's render, the CPU seconds its log tells (band_costs.h's render_cpu); -1 when
  // it did not complete or its log does not tell.
  std::vector<double> render_cpu;
};

// Every scene's record; the band pictures and the executor's files are removed. The plan
// holds all it needs (a run taken up again from its record has no request). Each band's
// picture is taken only when it is a regular file the user owns, no larger than its type can
// be at the size the run asked for, with a header of that type and size. A scene whose bands
// were all gathered as they arrived is written from that; any other is stitched from its
// bands' files in a limited child. `give_up` is asked between bands and while a stitch runs:
// once it answers true (the program is to end) no picture is written any more.
RunOutcome collect(const Watch& w, std::chrono::system_clock::time_point started,
                   const std::function<bool()>& give_up = {});
RunOutcome collect(const Watch& w, const trace::Request& request,
                   std::chrono::system_clock::time_point started,
                   const std::function<bool()>& give_up = {});

// The watch of a run submitted earlier, from its record, through an executor that has taken
// it up (Executor::attach): each scene's picture and an animation's frames as they were
// before the run, so that no older picture or frame is told as this run's.
Watch resume(const RunPlan& plan, Executor& executor,
             std::vector<trace::FileIdentity> pictures_before,
             std::chrono::system_clock::time_point submitted,
             std::vector<std::optional<trace::FrameList>> frames_before = {});

// A name for a run's files, unique among the runs of this machine.
std::string run_tag();

}  // namespace orv::cluster
