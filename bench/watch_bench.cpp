// The watch of a cluster run, without a scheduler: an executor over the real batch files (the
// tasks' logs, end files and band pictures in a run folder) whose states come from the bench,
// so that what the watching panel does between the scheduler's answers is measured alone.
//
//   --polls N   instructions of N polls of four running tasks whose logs grow by progress
//               lines (each poll: the scheduler's answer taken, the logs read, five looks for
//               end files, or with --looks as many as the panel makes between two answers),
//               counted by callgrind over the polls only (run under valgrind
//               by the bench itself); printed per poll
//   --ends N    the time from the last band's end file to the picture written, median of N:
//               four bands of a 1920x1440 uncompressed Targa, three ended before the last
//   --view N [--full] [--progress]
//               N seconds of the CLUSTER RUN view headless over four running tasks: each
//               second the clock moves (with --progress each task's progress line moves
//               too), the view is filled again and the changed cells painted and handed to a
//               backend that compares each row it is given; instructions counted by callgrind
//               over those seconds only, and the rows drawn printed. --full marks the whole
//               view changed after each fill, as the view did before it drew only the rows
//               whose text changed: the reference, measured in the same run
//
// Built against an older tree with WATCH_BENCH_BEFORE defined (no offset reads there), it
// measures that tree the same way, for a before and after.
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cluster/batch_files.h"
#include "cluster/plan.h"
#include "cluster/watch.h"
#include "persist/cluster_cfg.h"
#include "screen/defs/forms.h"
#include "screen/facility.h"
#include "shell/cluster_run.h"
#include "trace/command.h"

namespace orv::bench {
namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 1920, kHeight = 1440, kBands = 4;

class FilesExecutor : public cluster::Executor {
 public:
  explicit FilesExecutor(const std::string& folder)
      : files_({folder, fs::current_path().string(), "orvB"}, "TASK") {}
  std::vector<cluster::TaskStatus> states;
  std::string ready() override { return {}; }
  bool submit(const std::vector<cluster::TaskArguments>& tasks, std::string* why) override {
    states.resize(tasks.size());
    return files_.write(tasks, why);
  }
  bool poll(std::vector<cluster::TaskStatus>& s, std::string*) override {
    s = states;
    return true;
  }
  bool cancel(std::string*) override { return true; }
  std::string output(std::size_t task, std::size_t cap) const override {
    return files_.log_tail(task, cap);
  }
#ifndef WATCH_BENCH_BEFORE
  std::string output_since(std::size_t task, std::size_t* offset, std::size_t cap,
                           bool* anew) const override {
    return files_.log_since(task, offset, cap, anew);
  }
#endif
  void clean_up() override { files_.clean_up(); }
  std::string describe() const override { return "bench"; }
  std::string name() const override { return "Bench"; }
  std::optional<cluster::TaskEnd> task_end(std::size_t task) const override {
    return files_.task_end(task);
  }
  const cluster::BatchFiles& files() const { return files_; }

 private:
  cluster::BatchFiles files_;
};

cluster::TaskStatus running() {
  cluster::TaskStatus s;
  s.state = cluster::TaskState::Running;
  s.name = "RUNNING";
  s.node = "node1";
  return s;
}

struct Run {
  fs::path root;
  trace::Request request;
  cluster::RunPlan plan;
  FilesExecutor executor;
  std::optional<cluster::Watch> watch;

  explicit Run(const fs::path& where)
      : root(where), executor((fs::create_directories(where / "runs"), (where / "runs").string())) {
    trace::PanelValues v;
    v.out_fmt = "t  Targa";
    v.tr_wid = std::to_string(kWidth);
    v.tr_hgt = std::to_string(kHeight);
    request.dialect = trace::Dialect::PovRay3;
    request.jobs.push_back({"SCENE.POV", trace::full_trace_command(v, "SCENE.POV")});
    persist::ClusterSettings settings;
    settings.bands = kBands;
    plan = cluster::plan_run(request, settings, "orvB");
    std::string why;
    watch.emplace(*cluster::submit(plan, executor, &why));
    for (std::size_t i = 0; i < plan.tasks.size(); ++i) {
      std::ofstream log(executor.files().log_file(i));
      log << std::string(3000, '=') << "\n";  // the tracer's banner and options
    }
  }
  std::string part(std::size_t k) const {
    return cluster::attempt_picture(plan.tasks[k].part, plan.tag, 0);
  }
  // Band k's picture as the tracer writes it: full-size, its rows rendered, the others black.
  void write_band(std::size_t k) const {
    std::string b(18, '\0');
    b[2] = 2;
    b[12] = static_cast<char>(kWidth & 0xff);
    b[13] = static_cast<char>(kWidth >> 8);
    b[14] = static_cast<char>(kHeight & 0xff);
    b[15] = static_cast<char>(kHeight >> 8);
    b[16] = 24;
    const cluster::Band rows = plan.tasks[k].rows;
    for (int r = kHeight; r >= 1; --r)  // bottom-up, as Targa stores it
      b.append(static_cast<std::size_t>(kWidth) * 3,
               r >= rows.first_row && r <= rows.last_row ? static_cast<char>(r) : '\0');
    const std::string tmp = part(k) + ".tmp";
    std::ofstream(tmp, std::ios::binary) << b;
    fs::rename(tmp, part(k));
  }
  void write_end(std::size_t k) const {
    const std::string end = executor.files().end_file(k);
    std::ofstream(end + ".part") << "0 0\n";
    fs::rename(end + ".part", end);
  }
};

// Looks for end files between two answers of the scheduler: five, the rate the older tree
// looked at (every 0.2 s), or with --looks the panel's own (every 0.1 s: ten).
int g_looks = 5;

// One poll of the panel between the scheduler's answers: the answer taken, each running
// task's log read, then the looks for end files until the next poll.
__attribute__((noinline)) void watched_poll(cluster::Watch& w) {
  cluster::poll_once(w);
  for (int i = 0; i < g_looks; ++i) cluster::look_for_ends(w);
}

int polls(int n) {
  Run run(fs::current_path() / "polls");
  run.executor.states.assign(run.plan.tasks.size(), running());
  for (int p = 0; p < n; ++p) {
    // A second of the tracer's progress: ten lines each.
    for (std::size_t i = 0; i < run.plan.tasks.size(); ++i) {
      std::ofstream log(run.executor.files().log_file(i), std::ios::app);
      for (int l = 0; l < 10; ++l) {
        const long rendered = (p * 10L + l) * 100 % 691200;
        log << "\rRendered " << rendered << " of 691200 pixels (" << rendered * 100 / 691200
            << "%)";
      }
    }
    CALLGRIND_START_INSTRUMENTATION;
    watched_poll(*run.watch);
    CALLGRIND_STOP_INSTRUMENTATION;
  }
  std::printf("progress: %s\n", run.watch->tasks[0].progress.c_str());
  return 0;
}

// A terminal stand-in that does what the real one does with a frame before any byte goes
// out: compares each row it is told changed with what it shows.
class RowsBackend : public screen::Backend {
 public:
  long rows = 0, cells = 0;
  void present(const screen::CellBuffer& frame, std::optional<screen::Cursor>) override {
    for (int r = 0; r < screen::kRows; ++r) {
      if (!frame.row_changed(r)) continue;
      ++rows;
      for (int c = 0; c < screen::kCols; ++c)
        if (std::memcmp(&frame.at(r, c), &shown_.at(r, c), sizeof(screen::Cell)) != 0) ++cells;
      shown_.put_run(r, 0, frame.row(r), screen::kCols);
    }
  }
  screen::Event next_event() override { return screen::Redraw{}; }
  std::optional<screen::Event> next_event_within(std::chrono::milliseconds) override {
    return std::nullopt;
  }
  void beep() override {}
  void hand_over() override {}
  void take_back() override {}
  screen::Key wait_key() override { return screen::Key::Esc; }
  std::optional<screen::Event> wait_key_within(std::chrono::milliseconds) override {
    return std::nullopt;
  }

 private:
  screen::CellBuffer shown_;
};

// One second of the watch's view: filled again from the watch, then the frame drawn.
__attribute__((noinline)) void view_second(const cluster::Watch& w, screen::Form& view,
                                           screen::Facility& ui, bool full) {
  shell::show_watch(w, view);
  if (full) ui.damage(view.rect());
  ui.render_changes();
}

int view(int n, bool full, bool progress) {
  Run run(fs::current_path() / "view");
  run.executor.states.assign(run.plan.tasks.size(), running());
  cluster::poll_once(*run.watch);
  cluster::Watch& w = *run.watch;
  RowsBackend backend;
  screen::Facility ui(backend);
  ui.define(screen::defs::cluster_run());
  screen::Form& shown = ui.show(screen::defs::form::kClusterRun);
  shell::show_watch(w, shown);
  ui.render();
  const long rows_before = backend.rows, cells_before = backend.cells;
  for (int s = 0; s < n; ++s) {
    // A second passes: the job's clock and each running task's time move on.
    w.submitted -= std::chrono::seconds(1);
    for (cluster::Watched& t : w.tasks) {
      t.seen -= std::chrono::seconds(1);
      if (progress) {
        const long rendered = (s + 1) * 1000L;
        t.progress = "Rendered " + std::to_string(rendered) + " of 691200 pixels (" +
                     std::to_string(rendered * 100 / 691200) + "%)";
      }
    }
    CALLGRIND_START_INSTRUMENTATION;
    view_second(w, shown, ui, full);
    CALLGRIND_STOP_INSTRUMENTATION;
  }
  std::printf("%s, %d seconds: %.1f rows drawn a second, %.1f cells changed a second\n",
              full ? "whole view" : "changed rows", n,
              static_cast<double>(backend.rows - rows_before) / n,
              static_cast<double>(backend.cells - cells_before) / n);
  std::printf("job line:%s\n", shown.label("Job_Lbl").caption.c_str());
  return 0;
}

int ends(int n) {
  std::vector<double> ms;
  for (int round = 0; round < n; ++round) {
    Run run(fs::current_path() / ("ends" + std::to_string(round)));
    run.executor.states.assign(run.plan.tasks.size(), running());
    cluster::poll_once(*run.watch);
    // The first bands end, each seen by the look that follows it.
    for (std::size_t k = 0; k + 1 < run.plan.tasks.size(); ++k) {
      run.write_band(k);
      run.write_end(k);
      cluster::look_for_ends(*run.watch);
    }
    const std::size_t last = run.plan.tasks.size() - 1;
    run.write_band(last);
    run.write_end(last);
    // From the look that sees the last end to the picture in place.
    const auto t0 = std::chrono::steady_clock::now();
    cluster::look_for_ends(*run.watch);
    if (!cluster::all_ended(*run.watch)) return std::printf("the last end was not seen\n"), 1;
    const cluster::RunOutcome out = cluster::collect(*run.watch, run.request, {});
    const auto t1 = std::chrono::steady_clock::now();
    if (!out.run.records.at(0).succeeded() || !fs::exists(run.plan.scenes[0].picture))
      return std::printf("no picture: %s\n", out.run.records[0].error.c_str()), 1;
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    fs::remove(run.plan.scenes[0].picture);
  }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "last band's end to the picture (%d bands of %dx%d Targa), median of %d: %.1f ms "
      "(%.1f to %.1f)\n",
      kBands, kWidth, kHeight, n, ms[ms.size() / 2], ms.front(), ms.back());
  return 0;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "orvalis-watch-bench-XXXXXX").string();
  const fs::path root = mkdtemp(pattern.data());
  fs::current_path(root);
  int rc = 0;
  if (argc >= 3 && std::strcmp(argv[1], "--polls") == 0) {
#ifndef WATCH_BENCH_BEFORE
    if (argc == 4 && std::strcmp(argv[3], "--looks") == 0)
      orv::bench::g_looks =
          static_cast<int>(orv::cluster::kPollEvery / orv::cluster::kLookForEndsEvery);
#endif
    rc = orv::bench::polls(std::atoi(argv[2]));
  } else if (argc == 3 && std::strcmp(argv[1], "--ends") == 0) {
    rc = orv::bench::ends(std::atoi(argv[2]));
  } else if (argc >= 3 && std::strcmp(argv[1], "--view") == 0) {
    bool full = false, progress = false;
    for (int i = 3; i < argc; ++i) {
      full = full || std::strcmp(argv[i], "--full") == 0;
      progress = progress || std::strcmp(argv[i], "--progress") == 0;
    }
    rc = orv::bench::view(std::atoi(argv[2]), full, progress);
  } else {
    std::printf(
        "usage: watch_bench --polls N [--looks] | --ends N | --view N [--full] [--progress]\n");
    rc = 2;
  }
  fs::current_path("/");
  fs::remove_all(root);
  return rc;
}
