// The cluster engine above its seam, without root or a scheduler: a fake executor answers
// each poll from a script of states (pending, running, requeued back to pending, completed,
// failed, cancelled, lost, not answering), and the watch, the scene records, the stitch
// decisions and the failure warning are checked against what a run on it must leave.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cluster/executor.h"
#include "cluster/frame_tasks.h"
#include "cluster/plan.h"
#include "cluster/watch.h"
#include "persist/cluster_cfg.h"
#include "scratch_dir.h"
#include "shell/messages.h"
#include "shell/trace_warning.h"
#include "trace/command.h"
#include "trace/ending.h"
#include "trace/picture_size.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using cluster::TaskState;
using cluster::TaskStatus;

using WorkDir = ScratchDir;

TaskStatus status(TaskState state, std::string name, std::string node = {}, int exit_status = 0,
                  int signal = 0, int restarts = 0, std::string reason = {}) {
  TaskStatus s;
  s.state = state;
  s.name = std::move(name);
  s.node = std::move(node);
  s.exit_status = exit_status;
  s.signal = signal;
  s.restarts = restarts;
  s.reason = std::move(reason);
  return s;
}
const TaskStatus kPending = status(TaskState::Pending, "PENDING");
TaskStatus running(std::string node) { return status(TaskState::Running, "RUNNING", node); }
TaskStatus completed(std::string node) { return status(TaskState::Completed, "COMPLETED", node); }

// Answers each poll with the next states of its script, or fails it with the trouble given.
class FakeExecutor : public cluster::Executor {
 public:
  struct Answer {
    std::vector<TaskStatus> states;
    std::string trouble;  // not empty: the scheduler does not answer
  };
  std::deque<Answer> script;
  std::vector<std::string> logs;
  std::string not_ready;
  std::string cancel_refused;
  std::vector<cluster::TaskArguments> submitted;
  std::map<std::size_t, cluster::TaskEnd> ends;  // the end files the tasks wrote
  int cancels = 0, clean_ups = 0;
  int at_once = 0;           // nodes of one CPU each node_cpus answers; 0: it cannot tell
  bool asked_nodes = false;  // whether node_cpus was asked

  std::string ready() override { return not_ready; }
  bool submit(const std::vector<cluster::TaskArguments>& tasks, std::string*) override {
    submitted = tasks;
    logs.resize(tasks.size());
    return true;
  }
  bool poll(std::vector<TaskStatus>& states, std::string* why) override {
    if (script.empty()) return true;
    Answer a = script.front();
    script.pop_front();
    if (!a.trouble.empty()) {
      *why = a.trouble;
      return false;
    }
    states = a.states;
    return true;
  }
  bool cancel(std::string* why) override {
    ++cancels;
    if (cancel_refused.empty()) return true;
    *why = cancel_refused;
    return false;
  }
  std::string output(std::size_t task, std::size_t cap) const override {
    const std::string& log = logs.at(task);
    return log.size() > cap ? log.substr(log.size() - cap) : log;
  }
  void clean_up() override { ++clean_ups; }
  std::string describe() const override { return "Fake job 7"; }
  std::string name() const override { return "Fake"; }
  std::optional<cluster::TaskEnd> task_end(std::size_t task) const override {
    const auto it = ends.find(task);
    return it == ends.end() ? std::nullopt : std::optional<cluster::TaskEnd>(it->second);
  }
  std::vector<int> node_cpus() override {
    asked_nodes = true;
    return std::vector<int>(static_cast<std::size_t>(at_once), 1);
  }
};

// A Targa picture of w x 70 pixels whose rows first..last hold `fill`, the others black,
// as a band writes it.
std::string band_targa(int w, int first, int last, char fill) {
  constexpr int kH = 70;
  std::string b(18, '\0');
  b[2] = 2;
  b[12] = static_cast<char>(w);
  b[14] = kH;
  b[16] = 24;
  b[17] = 0x20;  // top-down
  for (int r = 1; r <= kH; ++r)
    b += std::string(static_cast<std::size_t>(w) * 3, r >= first && r <= last ? fill : '\0');
  return b;
}

trace::Request request_for(const char* scene, const char* height = "70") {
  trace::PanelValues v;
  v.out_fmt = "t  Targa";
  v.tr_wid = "4";
  v.tr_hgt = height;
  trace::Request request;
  request.jobs.push_back({scene, trace::full_trace_command(v, scene)});
  return request;
}

// A compressed Targa header that claims w x h pixels and holds almost nothing after it: stb
// would fill the missing stream with zeros, gigabytes of them.
std::string claiming_targa(int w, int h) {
  std::string b(18, '\0');
  b[2] = 10;
  b[12] = static_cast<char>(w & 0xff);
  b[13] = static_cast<char>(w >> 8);
  b[14] = static_cast<char>(h & 0xff);
  b[15] = static_cast<char>(h >> 8);
  b[16] = 24;
  b[17] = 0x20;
  return b + std::string("\x81\x10\x20\x30", 4);
}

trace::Request povray_request(const char* scene) {
  trace::Request request = request_for(scene);
  request.dialect = trace::Dialect::PovRay3;
  return request;
}

struct FakeRun {
  trace::Request request;
  cluster::RunPlan plan;
  FakeExecutor executor;
  std::optional<cluster::Watch> watch;

  FakeRun(trace::Request r, int bands, std::deque<FakeExecutor::Answer> script = {},
          int at_once = 0)
      : request(std::move(r)) {
    executor.script = std::move(script);
    executor.at_once = at_once;
    persist::ClusterSettings settings;
    settings.bands = bands;
    plan = cluster::plan_run(request, settings, "t");
    cluster::plan_frame_tasks(plan, request, settings, executor);
    std::string why;
    watch.emplace(*cluster::submit(plan, executor, &why));
  }
  cluster::RunOutcome collect(const std::function<bool()>& give_up = {}) {
    return cluster::collect(*watch, request, {}, give_up);
  }
  // Polls until the script is done, then collects.
  cluster::RunOutcome to_the_end() {
    while (!executor.script.empty()) cluster::poll_once(*watch);
    EXPECT_TRUE(cluster::all_ended(*watch));
    return collect();
  }
};

// Where a band's attempt writes its picture: the job script puts the attempt after the tag.
std::string written(const FakeRun& run, std::size_t k, int attempt = 0) {
  return cluster::attempt_picture(run.plan.tasks[k].part, run.plan.tag, attempt);
}

TEST(ClusterWatch, ARequeuedBandIsFollowedToItsEndAndTheBandsStitch) {
  WorkDir dir;
  FakeRun run(request_for("A.POV"), 2);
  ASSERT_TRUE(run.watch);
  ASSERT_EQ(run.executor.submitted.size(), 2u);
  EXPECT_EQ(run.executor.submitted[0].argv, run.plan.tasks[0].argv);
  run.executor.logs = {"\rRendered 40 of 128 pixels (31%)", ""};
  run.executor.script = {
      {{kPending, kPending}, {}},
      {{running("node1"), kPending}, {}},
      {{completed("node1"), running("node2")}, {}},
      // The node failed: the controller requeues the band, which runs again.
      {{status(TaskState::Pending, "PENDING", "", 0, 0, 1), running("node2")}, {}},
      {{completed("node1"), completed("node2")}, {}},
  };
  cluster::Watch& w = *run.watch;
  cluster::poll_once(w);
  EXPECT_FALSE(cluster::all_ended(w));
  cluster::poll_once(w);
  EXPECT_EQ(w.tasks[0].progress, "Rendered 40 of 128 pixels (31%)");
  cluster::poll_once(w);
  EXPECT_TRUE(w.tasks[0].ended.has_value());
  cluster::poll_once(w);
  EXPECT_FALSE(w.tasks[0].ended.has_value()) << "a requeued band's end is taken afresh";
  EXPECT_FALSE(cluster::all_ended(w));
  dir.write(written(run, 0), band_targa(4, 1, 32, 'a'));
  dir.write(written(run, 1), band_targa(4, 33, 70, 'b'));
  cluster::poll_once(w);
  ASSERT_TRUE(cluster::all_ended(w));

  const cluster::RunOutcome out = run.collect();
  ASSERT_EQ(out.run.records.size(), 1u);
  const trace::TraceRecord& r = out.run.records[0];
  EXPECT_TRUE(r.succeeded()) << trace::how_it_ended(r);
  EXPECT_TRUE(r.output_written);
  EXPECT_EQ(out.failed_scenes, 0u);
  EXPECT_EQ(out.traced, 1);
  EXPECT_TRUE(out.failure_lines.empty());
  EXPECT_NE(r.output.find("--- A.POV band 1/2, rows 1-32, on node1: COMPLETED ---"),
            std::string::npos)
      << r.output;
  std::string expected = band_targa(4, 1, 32, 'a');
  const std::string second = band_targa(4, 33, 70, 'b');
  expected.replace(18 + 32 * 12, std::string::npos, second.substr(18 + 32 * 12));
  EXPECT_EQ(dir.read("A.tga"), expected);
  EXPECT_FALSE(dir.exists(written(run, 0)));
  EXPECT_FALSE(dir.exists(written(run, 1)));
  EXPECT_EQ(run.executor.clean_ups, 1);
}

// An executor that reads its logs from an offset, as the batch files do, and counts what it
// is asked for and what it hands over.
class OffsetExecutor : public FakeExecutor {
 public:
  mutable std::vector<std::size_t> asked;  // the task of each read
  mutable std::size_t handed = 0;          // bytes handed over, all reads together
  std::string output_since(std::size_t task, std::size_t* offset, std::size_t cap,
                           bool* anew) const override {
    asked.push_back(task);
    const std::string& log = logs.at(task);
    *anew = log.size() < *offset;
    if (*anew) *offset = 0;
    std::size_t from = *offset;
    if (log.size() - from > cap) from = log.size() - cap;
    *offset = log.size();
    handed += log.size() - from;
    return log.substr(from);
  }
};

// A task's log is read while it runs only, and only what it added since the last poll: a
// progress line split between two reads is whole in the view, a long log costs one read of
// its last part, and what is kept of a log stays bounded; a requeued task's log is read anew.
TEST(ClusterWatch, ALogIsReadWhileItsTaskRunsAndOnlyWhatWasAdded) {
  WorkDir dir;
  trace::Request request = request_for("A.POV");
  cluster::RunPlan plan = cluster::plan_run(
      request,
      [] {
        persist::ClusterSettings s;
        s.bands = 2;
        return s;
      }(),
      "t");
  OffsetExecutor executor;
  std::string why;
  std::optional<cluster::Watch> watch = cluster::submit(plan, executor, &why);
  ASSERT_TRUE(watch) << why;
  cluster::Watch& w = *watch;
  const std::string filler(3 * cluster::kLogTail, '.');
  struct Poll {
    TaskStatus first, second;
    std::string add_first;  // what task 1 printed before this poll
    std::vector<std::size_t> asked;
    std::string progress;
  };
  const TaskStatus requeued = status(TaskState::Pending, "PENDING", "", 0, 0, 1);
  const std::vector<Poll> polls = {
      {kPending, kPending, "", {}, ""},
      {running("n1"), kPending, "\rRendered 4 of 128 pi", {0}, ""},
      {running("n1"), running("n2"), "xels (3%)", {0, 1}, "Rendered 4 of 128 pixels (3%)"},
      {running("n1"),
       running("n2"),
       filler + "\rRendered 64 of 128 pixels (50%)",
       {0, 1},
       "Rendered 64 of 128 pixels (50%)"},
      {requeued, completed("n2"), "", {}, "Rendered 64 of 128 pixels (50%)"},
      {running("n3"), completed("n2"), "", {0}, "Rendered 64 of 128 pixels (50%)"},
  };
  for (std::size_t p = 0; p < polls.size(); ++p) {
    const Poll& poll = polls[p];
    executor.logs[0] += poll.add_first;
    if (p == 5) executor.logs[0] = "\rRendered 8 of 128 pixels (6%)";  // the new attempt's
    executor.script = {{{poll.first, poll.second}, {}}};
    executor.asked.clear();
    const std::size_t handed_before = executor.handed;
    cluster::poll_once(w);
    EXPECT_EQ(executor.asked, poll.asked) << "poll " << p;
    EXPECT_LE(w.tasks[0].log_tail.size(), cluster::kLogTail) << "poll " << p;
    EXPECT_LE(executor.handed - handed_before, cluster::kLogTail + 0u) << "poll " << p;
    EXPECT_EQ(w.tasks[0].progress, p == 5 ? "Rendered 8 of 128 pixels (6%)" : poll.progress)
        << "poll " << p;
  }
  EXPECT_EQ(w.tasks[0].log_read, executor.logs[0].size());
}

// A band's picture is gathered into its scene's picture as soon as the band is seen to have
// completed, by the scheduler or by its end file: once taken, its file is not read again
// (here it is even replaced by a link, which a read would refuse), and at the end only the
// last band is read and the picture written.
TEST(ClusterWatch, BandsAreGatheredAsTheyCompleteAndNotReadAgain) {
  WorkDir dir;
  FakeRun run(request_for("A.POV"), 2);
  ASSERT_TRUE(run.watch);
  cluster::Watch& w = *run.watch;
  run.executor.script = {
      {{running("node1"), running("node2")}, {}},
      {{completed("node1"), running("node2")}, {}},
  };
  dir.write(written(run, 0), band_targa(4, 1, 32, 'a'));
  cluster::poll_once(w);
  cluster::poll_once(w);
  fs::remove(written(run, 0));
  dir.write("elsewhere", band_targa(4, 1, 70, 'x'));
  fs::create_symlink(dir.path() / "elsewhere", written(run, 0));
  // Band 2 ends by its end file while the scheduler still runs it.
  dir.write(written(run, 1), band_targa(4, 33, 70, 'b'));
  run.executor.ends[1] = {0, 0};
  ASSERT_TRUE(cluster::look_for_ends(w));
  ASSERT_TRUE(cluster::all_ended(w));
  fs::remove(written(run, 1));
  const cluster::RunOutcome out = run.collect();
  ASSERT_EQ(out.run.records.size(), 1u);
  EXPECT_TRUE(out.run.records[0].succeeded()) << trace::how_it_ended(out.run.records[0]);
  std::string expected = band_targa(4, 1, 32, 'a');
  expected.replace(18 + 32 * 12, std::string::npos,
                   band_targa(4, 33, 70, 'b').substr(18 + 32 * 12));
  EXPECT_EQ(dir.read("A.tga"), expected);
  EXPECT_FALSE(fs::is_symlink(written(run, 0))) << "the band's files are removed as before";
}

// A band requeued after it was gathered counts with its new attempt: the scene is stitched
// from the counted attempt's picture, not the one gathered.
TEST(ClusterWatch, ABandRequeuedAfterItWasGatheredCountsWithItsNewAttempt) {
  WorkDir dir;
  FakeRun run(request_for("A.POV"), 2);
  run.executor.script = {
      {{completed("node1"), running("node2")}, {}},
      {{status(TaskState::Pending, "PENDING", "", 0, 0, 1), running("node2")}, {}},
      {{status(TaskState::Completed, "COMPLETED", "node3", 0, 0, 1), completed("node2")}, {}},
  };
  dir.write(written(run, 0), band_targa(4, 1, 32, 'a'));
  dir.write(written(run, 0, 1), band_targa(4, 1, 32, 'c'));
  dir.write(written(run, 1), band_targa(4, 33, 70, 'b'));
  const cluster::RunOutcome out = run.to_the_end();
  EXPECT_TRUE(out.run.records[0].succeeded()) << trace::how_it_ended(out.run.records[0]);
  std::string expected = band_targa(4, 1, 32, 'c');
  expected.replace(18 + 32 * 12, std::string::npos,
                   band_targa(4, 33, 70, 'b').substr(18 + 32 * 12));
  EXPECT_EQ(dir.read("A.tga"), expected);
}

TEST(ClusterWatch, AnEndFileWithItsPictureCompletesABandTheSchedulerStillRuns) {
  WorkDir dir;
  FakeRun run(request_for("A.POV"), 2);
  ASSERT_TRUE(run.watch);
  cluster::Watch& w = *run.watch;
  const TaskStatus completing = status(TaskState::Running, "COMPLETING", "node1");
  run.executor.script = {
      {{running("node1"), running("node2")}, {}},
      {{completing, running("node2")}, {}},
      // Band 2's node failed after its tracer had ended: requeued, it runs again.
      {{completing, status(TaskState::Pending, "PENDING", "", 0, 0, 1, "BeginTime")}, {}},
      {{completed("node1"), status(TaskState::Running, "RUNNING", "node3", 0, 0, 1)}, {}},
  };
  cluster::poll_once(w);
  // An end file alone, without its picture, says nothing yet; a failed tracer's neither.
  run.executor.ends[0] = {0, 0};
  run.executor.ends[1] = {0, 3};
  EXPECT_FALSE(cluster::look_for_ends(w));
  dir.write(written(run, 0), band_targa(4, 1, 32, 'a'));
  EXPECT_TRUE(cluster::look_for_ends(w));
  EXPECT_EQ(w.tasks[0].status.state, TaskState::Completed);
  EXPECT_TRUE(w.tasks[0].ended.has_value());
  EXPECT_EQ(w.tasks[1].status.state, TaskState::Running);
  EXPECT_FALSE(cluster::look_for_ends(w)) << "each end is told once";
  // The scheduler's COMPLETING does not take it back.
  cluster::poll_once(w);
  EXPECT_EQ(w.tasks[0].status.state, TaskState::Completed);
  EXPECT_EQ(w.tasks[0].status.name, "COMPLETED");
  // Band 2's first attempt ended well, but it was requeued: that end is an older attempt's.
  run.executor.ends[1] = {0, 0};
  dir.write(written(run, 1), band_targa(4, 33, 70, 'b'));
  cluster::poll_once(w);
  EXPECT_EQ(w.tasks[1].status.state, TaskState::Pending);
  EXPECT_FALSE(cluster::look_for_ends(w));
  cluster::poll_once(w);
  EXPECT_FALSE(cluster::all_ended(w));
  // The second attempt ends well under a name of its own; the first one's picture (a host
  // cut off may go on writing it) is not what is stitched, and goes with the run.
  run.executor.ends[1] = {1, 0};
  EXPECT_FALSE(cluster::look_for_ends(w)) << "no picture of the second attempt yet";
  EXPECT_NE(written(run, 1, 1), written(run, 1, 0));
  dir.write(written(run, 1, 1), band_targa(4, 33, 70, 'c'));
  EXPECT_TRUE(cluster::look_for_ends(w));
  ASSERT_TRUE(cluster::all_ended(w));
  const cluster::RunOutcome out = run.collect();
  EXPECT_TRUE(out.run.records.at(0).succeeded());
  EXPECT_TRUE(out.failure_lines.empty());
  std::string expected = band_targa(4, 1, 32, 'a');
  expected.replace(18 + 32 * 12, std::string::npos,
                   band_targa(4, 33, 70, 'c').substr(18 + 32 * 12));
  EXPECT_EQ(dir.read("A.tga"), expected);
  for (int attempt : {0, 1}) EXPECT_FALSE(dir.exists(written(run, 1, attempt))) << attempt;
  EXPECT_FALSE(dir.exists(written(run, 0)));
}

// A run taken up after Slurm forgot its job (MinJobAge): each band the scheduler no longer
// knows is judged by the end file its task wrote, in the attempt it names; only a band that
// wrote none is unknown. A band an end file completed stays so when the scheduler forgets it.
TEST(ClusterWatch, BandsTheSchedulerForgotAreJudgedByTheirEndFiles) {
  WorkDir dir;
  dir.write("A.tga", "the older picture");
  trace::Request request = request_for("A.POV");
  request.jobs.push_back(request_for("B.POV").jobs.front());
  persist::ClusterSettings settings;
  settings.bands = 2;
  const cluster::RunPlan plan = cluster::plan_run(request, settings, "t");
  ASSERT_EQ(plan.tasks.size(), 4u);
  FakeExecutor executor;
  executor.logs.resize(4);
  const TaskStatus lost =
      status(TaskState::Lost, "UNKNOWN", "", 0, 0, 0, "Slurm no longer knows the job");
  executor.script = {{{lost, lost, lost, lost}, {}}};
  // A's second band was requeued once, and its second attempt ended well; B's first band
  // failed, its second wrote no end.
  executor.ends = {{0, {0, 0}}, {1, {1, 0}}, {2, {0, 1}}};
  dir.write(cluster::attempt_picture(plan.tasks[0].part, "t", 0), band_targa(4, 1, 32, 'a'));
  dir.write(cluster::attempt_picture(plan.tasks[1].part, "t", 1), band_targa(4, 33, 70, 'b'));
  cluster::Watch w = cluster::resume(plan, executor, {trace::file_identity("A.tga"), {}},
                                     std::chrono::system_clock::now() - std::chrono::minutes(10));
  cluster::poll_once(w);
  ASSERT_TRUE(cluster::all_ended(w));
  EXPECT_EQ(w.tasks[0].status.state, TaskState::Completed);
  EXPECT_EQ(w.tasks[1].status.state, TaskState::Completed);
  EXPECT_EQ(w.tasks[1].attempt, 1);
  EXPECT_EQ(w.tasks[2].status.state, TaskState::Failed);
  EXPECT_EQ(w.tasks[3].status.state, TaskState::Lost);
  const cluster::RunOutcome out = cluster::collect(w, {});
  const trace::TraceRecord& a = out.run.records.at(0);
  EXPECT_TRUE(a.succeeded()) << trace::how_it_ended(a);
  std::string expected = band_targa(4, 1, 32, 'a');
  expected.replace(18 + 32 * 12, std::string::npos,
                   band_targa(4, 33, 70, 'b').substr(18 + 32 * 12));
  EXPECT_EQ(dir.read("A.tga"), expected);
  EXPECT_FALSE(out.run.records.at(1).succeeded());
  EXPECT_EQ(out.failure_lines,
            (std::vector<std::string>{"B.POV band 1/2: FAILED, povray exit status 1",
                                      "B.POV band 2/2: UNKNOWN - Slurm no longer knows the job"}));

  FakeRun run(request_for("A.POV"), 2);
  run.executor.script = {{{running("node1"), running("node2")}, {}}, {{lost, lost}, {}}};
  cluster::poll_once(*run.watch);
  run.executor.ends[0] = {0, 0};
  dir.write(written(run, 0), band_targa(4, 1, 32, 'a'));
  EXPECT_TRUE(cluster::look_for_ends(*run.watch));
  cluster::poll_once(*run.watch);
  EXPECT_EQ(run.watch->tasks[0].status.state, TaskState::Completed);
  EXPECT_EQ(run.watch->tasks[1].status.state, TaskState::Lost);
}

TEST(ClusterWatch, TheSchedulerIsAskedEverySecondForAMinuteThenEveryTenSeconds) {
  using namespace std::chrono_literals;
  EXPECT_EQ(cluster::poll_interval(0s), 1000ms);
  EXPECT_EQ(cluster::poll_interval(59s), 1000ms);
  EXPECT_EQ(cluster::poll_interval(60s), 10000ms);
  EXPECT_EQ(cluster::poll_interval(3h), 10000ms);
  EXPECT_LE(cluster::kLookForEndsEvery, 250ms);
}

TEST(ClusterWatch, EveryWayATaskEndsIsToldAndTheOlderPictureKept) {
  struct Case {
    const char* name;
    TaskStatus end;
    const char* log;
    trace::Ending ending;
    const char* how;
    const char* line;
  };
  const Case cases[] = {
      {"failed", status(TaskState::Failed, "FAILED", "node1", 1),
       "File 'A.POV' line 3: Parse Error: x\n", trace::Ending::Exited,
       "povray exit status 1 - Parse Error at line 3",
       "A.POV: FAILED, povray exit status 1 - Parse Error at line 3"},
      {"killed", status(TaskState::Failed, "FAILED", "node1", 0, 9), "", trace::Ending::Signalled,
       "killed by signal 9", "A.POV: FAILED, signal 9"},
      {"cancelled running", status(TaskState::Cancelled, "CANCELLED", "node1"), "",
       trace::Ending::NoPicture, "CANCELLED - A.POV: CANCELLED", "A.POV: CANCELLED"},
      {"cancelled pending", status(TaskState::Cancelled, "CANCELLED"), "",
       trace::Ending::NotStarted, "not started - A.POV: CANCELLED", "A.POV: CANCELLED"},
      {"timeout", status(TaskState::Timeout, "TIMEOUT", "node1", 0, 0, 0, "TimeLimit"), "",
       trace::Ending::NoPicture, "TIMEOUT - A.POV: TIMEOUT - TimeLimit",
       "A.POV: TIMEOUT - TimeLimit"},
      {"lost", status(TaskState::Lost, "UNKNOWN", "", -1, 0, 0, "the scheduler forgot it"), "",
       trace::Ending::NotStarted, "not started - A.POV: UNKNOWN - the scheduler forgot it",
       "A.POV: UNKNOWN - the scheduler forgot it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    dir.write("A.tga", "the older picture");
    FakeRun run(request_for("A.POV"), 1, {{{running("node1")}, {}}, {{c.end}, {}}});
    run.executor.logs = {c.log};
    const cluster::RunOutcome out = run.to_the_end();
    const trace::TraceRecord& r = out.run.records.at(0);
    EXPECT_EQ(r.ending, c.ending);
    EXPECT_EQ(trace::how_it_ended(r), c.how);
    EXPECT_EQ(out.failure_lines, std::vector<std::string>{c.line});
    EXPECT_EQ(out.failed_scenes, 1u);
    EXPECT_FALSE(r.output_written);
    EXPECT_EQ(dir.read("A.tga"), "the older picture");
  }
}

TEST(ClusterWatch, ASchedulerThatDoesNotAnswerIsToldAndTheStatesKept) {
  WorkDir dir;
  FakeRun run(request_for("A.POV"), 1);
  ASSERT_TRUE(run.watch);
  run.executor.script = {{{running("node1")}, {}},
                         {{}, "scontrol: gave no answer within 15 s"},
                         {{completed("node1")}, {}}};
  cluster::Watch& w = *run.watch;
  cluster::poll_once(w);
  cluster::poll_once(w);
  EXPECT_EQ(w.trouble, "scontrol: gave no answer within 15 s");
  EXPECT_EQ(w.tasks[0].status.state, TaskState::Running);
  EXPECT_FALSE(cluster::all_ended(w));
  cluster::poll_once(w);
  EXPECT_EQ(w.trouble, "");
  EXPECT_TRUE(cluster::all_ended(w));
}

// A scheduler that does not answer is asked again later and later, never more seldom than
// kMostPollEvery, and as often as before once it answers.
TEST(ClusterWatch, ASchedulerThatDoesNotAnswerIsAskedWithBackOff) {
  WorkDir dir;
  FakeRun run(request_for("A.POV"), 1);
  ASSERT_TRUE(run.watch);
  cluster::Watch& w = *run.watch;
  using std::chrono::milliseconds;
  const struct {
    const char* trouble;
    milliseconds delay;
  } steps[] = {{"", cluster::kPollEvery},         {"down", milliseconds(2000)},
               {"down", milliseconds(4000)},      {"down", milliseconds(8000)},
               {"down", milliseconds(16000)},     {"down", cluster::kMostPollEvery},
               {"down", cluster::kMostPollEvery}, {"", cluster::kPollEvery}};
  for (const auto& step : steps) run.executor.script.push_back({{running("node1")}, step.trouble});
  for (const auto& step : steps) {
    SCOPED_TRACE(step.delay.count());
    // The ask touches nothing of the watch until its answer is taken.
    cluster::PollAnswer answer = cluster::ask(w.executor, w.plan, cluster::states_of(w));
    EXPECT_EQ(answer.answered, std::string(step.trouble).empty());
    cluster::take(w, std::move(answer));
    EXPECT_EQ(w.trouble, step.trouble);
    EXPECT_EQ(cluster::poll_delay(w), step.delay);
  }
}

TEST(ClusterWatch, ACancelThatTheSchedulerRefusesIsNotTakenForDone) {
  WorkDir dir;
  FakeRun run(request_for("A.POV"), 1);
  ASSERT_TRUE(run.watch);
  std::string why;
  run.executor.cancel_refused = "scancel: Access denied";
  EXPECT_FALSE(cluster::cancel(*run.watch, &why));
  EXPECT_EQ(why, "scancel: Access denied");
  EXPECT_FALSE(run.watch->cancelled);
  run.executor.cancel_refused.clear();
  EXPECT_TRUE(cluster::cancel(*run.watch, &why));
  EXPECT_TRUE(run.watch->cancelled);
  EXPECT_FALSE(cluster::watch_over(*run.watch, cluster::Clock::now()));
  EXPECT_TRUE(cluster::watch_over(
      *run.watch, cluster::Clock::now() - cluster::kCancelGrace - std::chrono::seconds(1)));
  EXPECT_TRUE(run.watch->gave_up);
}

TEST(ClusterWatch, AnExecutorThatIsNotReadyGetsNothingSubmitted) {
  WorkDir dir;
  trace::Request request = request_for("A.POV");
  const cluster::RunPlan plan = cluster::plan_run(request, {}, "t");
  FakeExecutor executor;
  executor.not_ready = "the controller is down";
  std::string why;
  EXPECT_FALSE(cluster::submit(plan, executor, &why));
  EXPECT_EQ(why, "the controller is down");
  EXPECT_TRUE(executor.submitted.empty());
}

// Bands that all completed but whose pictures cannot make the scene's: the scene has no
// picture, says why, and the older picture stays as it was.
TEST(ClusterWatch, CompletedBandsThatCannotBeStitchedKeepTheOlderPicture) {
  struct Case {
    const char* name;
    std::string first, second;  // the bands' pictures; empty: none written
    const char* why;
  };
  const Case cases[] = {
      {"widths", band_targa(4, 1, 32, 'a'), band_targa(5, 33, 70, 'b'),
       "the bands completed, but band 2/2's picture claims 5 x 70 pixels; the run asked for 4 x "
       "70"},
      {"one missing", band_targa(4, 1, 32, 'a'), "",
       "the bands completed, but band 2/2 wrote no picture: do the nodes share the working "
       "directory?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    dir.write("A.tga", "the older picture");
    FakeRun run(request_for("A.POV"), 2, {{{completed("node1"), completed("node2")}, {}}});
    if (!c.first.empty()) dir.write(written(run, 0), c.first);
    if (!c.second.empty()) dir.write(written(run, 1), c.second);
    const cluster::RunOutcome out = run.to_the_end();
    const trace::TraceRecord& r = out.run.records.at(0);
    EXPECT_EQ(r.ending, trace::Ending::NoPicture);
    EXPECT_EQ(r.error, c.why);
    EXPECT_EQ(out.failure_lines,
              std::vector<std::string>{"A.POV: no picture - " + std::string(c.why)});
    EXPECT_EQ(dir.read("A.tga"), "the older picture");
    EXPECT_FALSE(dir.exists(written(run, 0)));
  }
}

// Bands of a scene that ended the same way are one line; every failing scene's first line
// comes before any second; the scene's outcome is the scheduler's state and its time the
// longest band's running time.
TEST(ClusterWatch, BandsThatFailAlikeAreOneLineAndEveryFailingSceneComesFirst) {
  WorkDir dir;
  trace::Request request = request_for("A.POV");
  request.jobs.push_back(request_for("B.POV").jobs.front());
  request.jobs.push_back(request_for("C.POV").jobs.front());
  auto ran = [](TaskStatus s, int seconds) {
    s.run_time = std::chrono::seconds(seconds);
    return s;
  };
  const TaskStatus parse = status(TaskState::Failed, "FAILED", "node1", 1);
  const TaskStatus timeout = status(TaskState::Timeout, "TIMEOUT", "node1", 0, 0, 0, "TimeLimit");
  const TaskStatus cancelled = status(TaskState::Cancelled, "CANCELLED", "node1");
  FakeRun run(request, 3,
              {{{ran(parse, 1), ran(parse, 2), ran(parse, 1), ran(timeout, 9), ran(cancelled, 4),
                 ran(cancelled, 4), ran(completed("node1"), 3), ran(completed("node1"), 5),
                 ran(cancelled, 2)},
                {}}});
  ASSERT_EQ(run.plan.tasks.size(), 9u);
  run.executor.logs = std::vector<std::string>(9);
  for (int t = 0; t < 3; ++t) run.executor.logs[t] = "File 'A.POV' line 28: Parse Error: x\n";
  const cluster::RunOutcome out = run.to_the_end();
  EXPECT_EQ(out.failure_lines,
            (std::vector<std::string>{
                "A.POV bands 1-3/3: FAILED, povray exit status 1 - Parse Error at line 28",
                "B.POV band 1/3: TIMEOUT - TimeLimit", "C.POV band 3/3: CANCELLED",
                "B.POV bands 2-3/3: CANCELLED"}));
  EXPECT_EQ(out.failed_scenes, 3u);
  const trace::TraceRecord& b = out.run.records.at(1);
  EXPECT_EQ(trace::ending_words(b).outcome, "TIMEOUT");
  EXPECT_EQ(b.duration, std::chrono::seconds(9));
  EXPECT_EQ(out.run.records.at(2).duration, std::chrono::seconds(5));
}

// A picture that cannot take the bands asked for says how many it takes.
TEST(ClusterWatch, ABandCountThePictureCannotTakeIsSaid) {
  persist::ClusterSettings settings;
  settings.bands = 7;
  const cluster::RunPlan plan = cluster::plan_run(request_for("A.POV"), settings, "t");
  EXPECT_EQ(plan.tasks.size(), 3u);
  EXPECT_EQ(plan.scenes[0].fewer_bands, "70 rows make 3 bands of whole 32-row blocks, not 7");
  settings.bands = 3;
  EXPECT_EQ(cluster::plan_run(request_for("A.POV"), settings, "t").scenes[0].fewer_bands, "");
}

// Band pictures that would bomb the panel or lie about what the run asked for are refused
// before anything decodes them, by their header and their size; a band that is no regular
// file of the user's is not taken. The older picture stays, and the scene says why.
TEST(ClusterWatch, BandsThatWouldBombOrLieAreRefusedBeforeDecoding) {
  struct Case {
    const char* name;
    std::function<void(const std::string& part)> make;  // the second band's picture
    const char* why;
  };
  const Case cases[] = {
      {"a header claiming 46340 x 46340",
       [](const std::string& part) {
         std::ofstream(part, std::ios::binary) << claiming_targa(46340, 46340);
       },
       "band 2/2's picture claims 46340 x 46340 pixels; the run asked for 4 x 70"},
      {"a sparse 1000 MB file",
       [](const std::string& part) {
         std::ofstream(part, std::ios::binary) << band_targa(4, 33, 70, 'b');
         fs::resize_file(part, 1000ull << 20);
       },
       "band 2/2's picture is larger than its type can be (1048576000 bytes)"},
      {"another type", [](const std::string& part) { std::ofstream(part) << "P6\n4 70\n255\n"; },
       "band 2/2's picture is no .tga picture"},
      {"a link", [](const std::string& part) { fs::create_symlink("/etc/passwd", part); },
       "band 2/2's picture is refused: A.tr0-1.tga: is a symbolic link"},
      {"a FIFO", [](const std::string& part) { ::mkfifo(part.c_str(), 0600); },
       "band 2/2's picture is refused: A.tr0-1.tga: Is a named pipe"},
      {"another user's",
       [](const std::string& part) {
         std::ofstream(part, std::ios::binary) << band_targa(4, 33, 70, 'b');
         (void)!::chown(part.c_str(), 65534, 65534);
       },
       "band 2/2's picture is refused: A.tr0-1.tga: owned by another user (uid 65534)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    dir.write("A.tga", "the older picture");
    FakeRun run(request_for("A.POV"), 2, {{{completed("node1"), completed("node2")}, {}}});
    dir.write(written(run, 0), band_targa(4, 1, 32, 'a'));
    c.make(written(run, 1));
    const cluster::RunOutcome out = run.to_the_end();
    const trace::TraceRecord& r = out.run.records.at(0);
    EXPECT_EQ(r.ending, trace::Ending::NoPicture);
    EXPECT_EQ(r.error, "the bands completed, but " + std::string(c.why));
    EXPECT_EQ(dir.read("A.tga"), "the older picture");
    EXPECT_EQ(out.failed_scenes, 1u);
  }
}

// Bands that all completed though a tracer that always writes its picture wrote none: the
// likely cause is a working directory the nodes do not share, and the scene fails saying so.
TEST(ClusterWatch, CompletedBandsWithoutAPictureFailWithTheLikelyReason) {
  for (const bool any : {true, false}) {
    SCOPED_TRACE(any ? "bands 1 and 3 wrote theirs" : "none wrote one");
    WorkDir dir;
    dir.write("A.tga", "the older picture");
    FakeRun run(povray_request("A.POV"), 3,
                {{{completed("node1"), completed("node2"), completed("node3")}, {}}});
    ASSERT_EQ(run.plan.tasks.size(), 3u);
    if (any) {
      dir.write(written(run, 0), band_targa(4, 1, 32, 'a'));
      dir.write(written(run, 2), band_targa(4, 65, 70, 'c'));
    }
    const cluster::RunOutcome out = run.to_the_end();
    const trace::TraceRecord& r = out.run.records.at(0);
    EXPECT_EQ(r.ending, trace::Ending::NoPicture);
    EXPECT_EQ(r.error, std::string("the bands completed, but band ") + (any ? "2" : "1") +
                           "/3 wrote no picture: do the nodes share the working directory?");
    EXPECT_EQ(dir.read("A.tga"), "the older picture");
  }
  // A program standing in for the tracer may write none at all, as it would here.
  WorkDir dir;
  FakeRun run(request_for("A.POV"), 2, {{{completed("node1"), completed("node2")}, {}}});
  EXPECT_TRUE(run.to_the_end().run.records.at(0).succeeded());
}

// The program asked to end while the bands are collected: no picture is written after that,
// the older one stays.
TEST(ClusterWatch, AnEndAskedBetweenBandsWritesNothing) {
  WorkDir dir;
  dir.write("A.tga", "the older picture");
  FakeRun run(request_for("A.POV"), 2, {{{completed("node1"), completed("node2")}, {}}});
  dir.write(written(run, 0), band_targa(4, 1, 32, 'a'));
  dir.write(written(run, 1), band_targa(4, 33, 70, 'b'));
  while (!run.executor.script.empty()) cluster::poll_once(*run.watch);
  int asked = 0;
  const cluster::RunOutcome out = run.collect([&] { return ++asked > 1; });
  EXPECT_EQ(asked, 2) << "asked before each band, and not again once it said yes";
  const trace::TraceRecord& r = out.run.records.at(0);
  EXPECT_EQ(r.ending, trace::Ending::NoPicture);
  EXPECT_EQ(r.error, "the bands completed, but the program was asked to end");
  EXPECT_EQ(dir.read("A.tga"), "the older picture");
  EXPECT_FALSE(dir.exists(written(run, 1)));
}

// The warning a run on an engine ends with: its heading, each band's line in two rows at
// most, "and N more" where the box is full.
TEST(ClusterWatch, TheWarningNamesEachFailedBandAndWhatDidNotFit) {
  const std::string heading = shell::failed_heading(2, 3, shell::msg::kOneClusterTraceFailed,
                                                    shell::msg::kClusterTracesFailed);
  EXPECT_EQ(heading, "2 of 3 traces did not succeed on the cluster:");
  const std::string long_line =
      "A.POV band 2/3: FAILED, povray exit status 1 - Parse Error at line 3, and a reason "
      "long enough to need a second row";
  const std::string one = shell::failure_warning(heading, {long_line, "B.POV: CANCELLED"}, 2);
  EXPECT_EQ(one,
            "2 of 3 traces did not succeed on the cluster:\r\n"
            "A.POV band 2/3: FAILED, povray exit status 1 - Parse Error at line 3, and a\r\n"
            "reason long enough to need a second row\r\nB.POV: CANCELLED\r\n"
            "F5 shows the tracer's messages.");
  std::vector<std::string> many(10, "C.POV: TIMEOUT");
  const std::string full = shell::failure_warning(heading, many, 2);
  EXPECT_NE(full.find("\r\nand 3 more\r\n"), std::string::npos) << full;
  // Five scenes whose lines would take two rows each: each takes one, and all are named.
  std::vector<std::string> five;
  for (const char* scene : {"A", "B", "C", "D", "E"})
    five.push_back(std::string(scene) + ".POV bands 1-7/7: FAILED, povray exit status 1 - " +
                   "Parse Error at line 28, and a reason long enough for a second row");
  const std::string named = shell::failure_warning(heading, five, 2);
  for (const char* scene : {"\r\nA.POV", "\r\nB.POV", "\r\nC.POV", "\r\nD.POV", "\r\nE.POV"})
    EXPECT_NE(named.find(scene), std::string::npos) << named;
  EXPECT_EQ(named.find(" more"), std::string::npos) << named;
  // On this machine a line takes one row, cut with "...".
  const std::string here = shell::failure_warning("A trace did not succeed:", {long_line}, 1);
  EXPECT_NE(here.find("...\r\nF5"), std::string::npos) << here;
}

// The plan asks before it splits: a picture type the stitch cannot join runs as one band and
// says why.
TEST(ClusterWatch, AnUnstitchableTypeRunsAsOneBandAndSaysWhy) {
  trace::Request request = request_for("A.POV");
  for (trace::Piece& p : request.jobs[0].command.pieces) {
    if (p.role == trace::Role::FileType) p.text = "+fj ";
    if (p.role == trace::Role::Output) p.text = "+oA.jpg ";
  }
  persist::ClusterSettings settings;
  settings.bands = 4;
  const cluster::RunPlan plan = cluster::plan_run(request, settings, "t");
  ASSERT_EQ(plan.tasks.size(), 1u);
  EXPECT_EQ(plan.scenes[0].note, "a .jpg picture cannot be stitched (only Targa, PPM and PNG)");
  EXPECT_EQ(plan.tasks[0].part, "A.t-0.jpg");
}

// An animation of `last` frames over the clock 0 to 1, on the request's one scene.
trace::Request animated(trace::Request request, int last = 12, std::optional<int> from = {},
                        std::optional<int> to = {}) {
  trace::Animation a;
  a.last_frame = last;
  a.subset_first = from;
  a.subset_last = to;
  for (trace::Job& job : request.jobs) {
    job.command = trace::animated_command(job.command, a, trace::profile(request.dialect));
    job.animation = a;
  }
  return request;
}

// The options of a task's arguments that start with one of the frame flags.
std::vector<std::string> frame_options(const std::vector<std::string>& argv) {
  std::vector<std::string> out;
  for (const std::string& a : argv)
    for (const char* flag : {"+KFI", "+KFF", "+KI", "+KF", "+SF", "+EF", "+KC", "+WT", "-d"})
      if (a.starts_with(flag)) {
        out.push_back(a);
        break;
      }
  return out;
}

TEST(ClusterFrames, FramesAreSplitInContiguousRunsAsEvenAsTheyGo) {
  using cluster::FrameRun;
  struct Case {
    int first, last, tasks;
    std::vector<FrameRun> runs;
  };
  const Case cases[] = {
      {1, 12, 4, {{1, 3}, {4, 6}, {7, 9}, {10, 12}}},
      {1, 10, 4, {{1, 2}, {3, 5}, {6, 7}, {8, 10}}},
      {1, 3, 8, {{1, 1}, {2, 2}, {3, 3}}},
      {0, 0, 3, {{0, 0}}},
      {5, 9, 1, {{5, 9}}},
      {3, 10, 3, {{3, 4}, {5, 7}, {8, 10}}},
      {4, 3, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last) + " in " +
                 std::to_string(c.tasks));
    EXPECT_EQ(cluster::split_frames(c.first, c.last, c.tasks), c.runs);
  }
  EXPECT_EQ(cluster::frame_task_count(12, 4), 4);
  EXPECT_EQ(cluster::frame_task_count(3, 8), 3);
  EXPECT_EQ(cluster::frame_task_count(12, 0), 12) << "not known: a task per frame";
  EXPECT_EQ(cluster::frame_task_count(5000, 0), cluster::kMostFrameTasks);
}

// The faults this finds: tasks without the whole range (so each frame's clock differs from a
// run here), the user's subset passed beside a task's own, the display left on, frames
// split into more tasks than run at once, and an animation split in bands.
TEST(ClusterFrames, EachTaskRendersARunOfFramesWithTheWholeRangeAndItsSubset) {
  struct Case {
    const char* name;
    std::optional<int> from, to;
    int at_once, bands;
    bool ready;
    std::vector<std::vector<std::string>> options;  // of each task
  };
  auto opts = [](int sf, int ef) {
    return std::vector<std::string>{"-d",
                                    "+KFI1",
                                    "+KFF12",
                                    "+KI0",
                                    "+KF1",
                                    "+SF" + std::to_string(sf),
                                    "+EF" + std::to_string(ef),
                                    "+WT1"};
  };
  const Case cases[] = {
      {"four at once", {}, {}, 4, 1, true, {opts(1, 3), opts(4, 6), opts(7, 9), opts(10, 12)}},
      {"the user's subset", 3, 10, 3, 1, true, {opts(3, 4), opts(5, 7), opts(8, 10)}},
      {"more at once than frames", 11, 12, 8, 1, true, {opts(11, 11), opts(12, 12)}},
      {"bands asked for", 1, 6, 2, 4, true, {opts(1, 3), opts(4, 6)}},
      {"not ready: not asked", 1, 3, 1, 1, false, {opts(1, 1), opts(2, 2), opts(3, 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace::Request request = animated(request_for("A.POV"), 12, c.from, c.to);
    FakeExecutor executor;
    executor.at_once = c.at_once;
    if (!c.ready) executor.not_ready = "the controller is down";
    persist::ClusterSettings settings;
    settings.bands = c.bands;
    cluster::RunPlan plan = cluster::plan_run(request, settings, "t");
    cluster::plan_frame_tasks(plan, request, settings, executor);
    EXPECT_EQ(executor.asked_nodes, c.ready);
    ASSERT_EQ(plan.scenes.size(), 1u);
    ASSERT_EQ(plan.tasks.size(), c.options.size());
    for (std::size_t k = 0; k < plan.tasks.size(); ++k) {
      EXPECT_EQ(frame_options(plan.tasks[k].argv), c.options[k]) << k;
      EXPECT_EQ(plan.tasks[k].part, "") << "each frame is written under its own name";
      EXPECT_NE(std::find(plan.tasks[k].argv.begin(), plan.tasks[k].argv.end(), "+oA.tga"),
                plan.tasks[k].argv.end());
      EXPECT_EQ(plan.scenes[0].tasks[k], k);
    }
    EXPECT_EQ(plan.scenes[0].note,
              c.bands > 1 ? "an animation's frames are split across tasks instead" : "");
    ASSERT_TRUE(plan.scenes[0].frames);
    EXPECT_EQ(plan.scenes[0].frames->frames.front().file,
              "A" + std::string(c.from.value_or(1) < 10 ? "0" : "") +
                  std::to_string(c.from.value_or(1)) + ".tga");
  }
  // A still beside an animation keeps its band tasks, in its order.
  trace::Request both = request_for("S.POV");
  both.jobs.push_back(animated(request_for("A.POV")).jobs[0]);
  FakeExecutor executor;
  executor.at_once = 2;
  persist::ClusterSettings settings;
  settings.bands = 2;
  cluster::RunPlan plan = cluster::plan_run(both, settings, "t");
  cluster::plan_frame_tasks(plan, both, settings, executor);
  ASSERT_EQ(plan.tasks.size(), 4u);
  EXPECT_EQ(plan.tasks[0].part, "S.t-0.tga");
  EXPECT_EQ(plan.tasks[1].part, "S.t-1.tga");
  EXPECT_FALSE(plan.tasks[1].renders_frames());
  EXPECT_EQ(plan.tasks[2].scene, 1u);
  EXPECT_EQ(plan.tasks[3].first_frame, 7);
  EXPECT_EQ(plan.scenes[1].tasks, (std::vector<std::size_t>{2, 3}));
}

// The faults this finds: a frame's outcome taken from another task, a task's ending not
// told of its frames, frames of a failed task taken from an older run, the warning naming
// tasks instead of frames or not grouping the frames that failed alike.
TEST(ClusterFrames, EachFrameIsToldByItsTaskAndOlderFramesAreKept) {
  const std::string parse_error = "File 'A.POV' line 4: Parse Error: the clock passed one half\n";
  struct Case {
    const char* name;
    std::vector<TaskStatus> ends;
    std::vector<std::string> logs;
    std::vector<int> written;  // the frames the tasks wrote
    std::vector<std::string> lines;
  };
  const TaskStatus failed = status(TaskState::Failed, "FAILED", "node1", 1);
  const TaskStatus timeout = status(TaskState::Timeout, "TIMEOUT", "node1", 0, 0, 0, "TimeLimit");
  const Case cases[] = {
      {"two fail alike",
       {completed("node1"), completed("node1"), failed, failed},
       {"", "", parse_error, parse_error},
       {1, 2, 3, 4, 5, 6},
       {"A.POV frames 7-12 of 12: povray exit status 1 - Parse Error at line 4"}},
      {"each its own way",
       {completed("node1"), completed("node1"), failed, timeout},
       {"", "", parse_error, ""},
       {1, 2, 3, 4, 5, 6, 10},  // the task that timed out wrote its first frame
       {"A.POV frames 7-9 of 12: povray exit status 1 - Parse Error at line 4",
        "A.POV frames 11-12 of 12: TIMEOUT - TimeLimit"}},
      {"completed without a frame",
       {completed("node1"), completed("node1"), completed("node1"), completed("node1")},
       {"", "", "", ""},
       {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       {"A.POV frame 3 of 12: not written"}},
      {"every frame",
       {completed("node1"), completed("node1"), completed("node1"), completed("node1")},
       {"", "", "", ""},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       {}},
  };
  auto frame = [](int n) {
    return "A" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".tga";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    for (int n = 1; n <= 12; ++n) dir.write(frame(n), "older frame " + std::to_string(n));
    FakeRun run(
        animated(request_for("A.POV")), 1,
        {{{running("node1"), running("node1"), running("node1"), kPending}, {}}, {c.ends, {}}}, 4);
    ASSERT_EQ(run.executor.submitted.size(), 4u);
    run.executor.logs = c.logs;
    for (const int n : c.written) dir.write(frame(n), "this run's frame " + std::to_string(n));
    const cluster::RunOutcome out = run.to_the_end();
    ASSERT_EQ(out.run.records.size(), 1u);
    const trace::TraceRecord& r = out.run.records[0];
    ASSERT_TRUE(r.frames);
    EXPECT_EQ(r.frames->total(), 12);
    EXPECT_EQ(r.succeeded(), c.lines.empty());
    EXPECT_EQ(out.failed_scenes, c.lines.empty() ? 0u : 1u);
    EXPECT_EQ(out.failure_lines, c.lines);
    EXPECT_EQ(trace::failed_frame_lines(r), c.lines);
    std::vector<int> done;
    for (const trace::Frame& f : r.frames->frames)
      if (f.written) done.push_back(f.number);
    EXPECT_EQ(done, c.written);
    for (int n = 1; n <= 12; ++n) {
      if (std::find(c.written.begin(), c.written.end(), n) == c.written.end()) {
        EXPECT_EQ(dir.read(frame(n)), "older frame " + std::to_string(n)) << n;
      }
    }
    EXPECT_NE(r.output.find("--- A.POV frames 1-3, on node1: COMPLETED ---"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find(", rows "), std::string::npos) << r.output;
  }
}

TEST(ClusterFrames, AFrameTasksProgressCountsItsFramesAndThePixelsOfTheOneItIsOn) {
  const trace::TracerProfile& tracer = trace::profile(trace::Dialect::PovRay3);
  struct Case {
    const char* name;
    const char* log;
    const char* progress;
    std::optional<std::pair<long, long>> units;  // of a task of three frames, still running
  };
  const Case cases[] = {
      {"nothing yet", "Persistence of Vision(tm) Ray Tracer\n", "", std::nullopt},
      {"the first frame begun", "Rendering frame 1 of 3\n", "frame 1 of 3",
       std::make_pair(0L, 3000L)},
      {"half the second",
       "Rendering frame 1 of 3\nRendered 3072 of 3072 pixels (100%)\nRendering frame 2 of 3\n"
       "Rendered 1024 of 3072 pixels (33%)\rRendered 1536 of 3072 pixels (50%)",
       "frame 2 of 3, Rendered 1536 of 3072 pixels (50%)", std::make_pair(1500L, 3000L)},
      {"the third begun, no pixels of it yet",
       "Rendering frame 2 of 3\nRendered 3072 of 3072 pixels (100%)\nRendering frame 3 of 3\n",
       "frame 3 of 3", std::make_pair(2000L, 3000L)},
  };
  cluster::RunPlan plan;
  plan.dialect = trace::Dialect::PovRay3;
  cluster::BandTask task;
  task.first_frame = 4;
  task.last_frame = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cluster::frame_task_progress(tracer, c.log), c.progress);
    cluster::Watched w;
    w.status = running("node1");
    w.progress = c.progress;
    EXPECT_EQ(cluster::task_progress(plan, task, w), c.units);
  }
  cluster::Watched done;
  done.status = completed("node1");
  EXPECT_EQ(cluster::task_progress(plan, task, done), std::make_pair(3000L, 3000L));
}

// A task ended inside a frame leaves that frame's state file: the run's own goes, an older
// one (the user's, of a run here) and a written frame's stay.
TEST(ClusterFrames, AFrameTasksStateFilesGoButOlderOnesStay) {
  WorkDir dir;
  dir.write("A03.pov-state", "the user's");
  const auto started = std::chrono::system_clock::now() + std::chrono::hours(1);
  trace::FrameList list = trace::plan_frames({}, "A.tga", trace::profile(trace::Dialect::PovRay3));
  list.frames[0].written = true;
  dir.write("A01.pov-state", "a written frame's");
  dir.write("A02.pov-state", "this run's");
  // As if made after the run started: the older one before `started`, these after it.
  for (const char* name : {"A01.pov-state", "A02.pov-state"})
    fs::last_write_time(name, fs::file_time_type::clock::now() + std::chrono::hours(2));
  cluster::remove_frame_states(list, trace::Dialect::PovRay3, started);
  EXPECT_FALSE(dir.exists("A02.pov-state"));
  EXPECT_EQ(dir.read("A03.pov-state"), "the user's");
  EXPECT_EQ(dir.read("A01.pov-state"), "a written frame's");
}

}  // namespace
}  // namespace orv::test
