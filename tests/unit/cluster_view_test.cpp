// The CLUSTER RUN view headless, filled from a watch whose task states the test sets: what
// each second of the watch draws again, read from the rows the frame hands the backend.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cluster/executor.h"
#include "cluster/plan.h"
#include "cluster/watch.h"
#include "panel_fixture.h"
#include "persist/cluster_cfg.h"
#include "screen/defs/forms.h"
#include "shell/cluster_run.h"
#include "trace/command.h"

namespace orv::test {
namespace {

using cluster::TaskState;
using screen::CellBuffer;

// Takes the tasks and answers nothing: the test sets the states the view shows.
class QuietExecutor : public cluster::Executor {
 public:
  std::string ready() override { return {}; }
  bool submit(const std::vector<cluster::TaskArguments>&, std::string*) override { return true; }
  bool poll(std::vector<cluster::TaskStatus>&, std::string*) override { return true; }
  bool cancel(std::string*) override { return true; }
  std::string output(std::size_t, std::size_t) const override { return {}; }
  void clean_up() override {}
  std::string describe() const override { return "Quiet job 9"; }
  std::string name() const override { return "Quiet"; }
};

class ClusterView : public PanelFixture {
 protected:
  static constexpr int kBands = 4;

  ClusterView() {
    trace::PanelValues v;
    v.out_fmt = "t  Targa";
    v.tr_wid = "4";
    v.tr_hgt = "480";
    request.jobs.push_back({"A.POV", trace::full_trace_command(v, "A.POV")});
    persist::ClusterSettings settings;
    settings.bands = kBands;
    plan = cluster::plan_run(request, settings, "t");
    EXPECT_EQ(plan.tasks.size(), static_cast<std::size_t>(kBands));
    std::string why;
    watch.emplace(*cluster::submit(plan, executor, &why));
    view = &ui.show(screen::defs::form::kClusterRun);
    shell::show_watch(*watch, *view);
    ui.render();
  }

  // The rows one more fill of the view draws again.
  CellBuffer::RowMask redrawn() {
    shell::show_watch(*watch, *view);
    ui.render_changes();
    return backend.screen().changed_rows();
  }
  int row_of(const char* control) const { return view->control(control).rect().row; }
  // The screen row of the list's entry.
  int band_row(int entry) const {
    const screen::ListBox& list = view->list("Band_Lst");
    return list.inner_rect().row + entry - list.top_index();
  }
  static CellBuffer::RowMask bit(int row) { return CellBuffer::RowMask{1} << row; }

  trace::Request request;
  cluster::RunPlan plan;
  QuietExecutor executor;
  std::optional<cluster::Watch> watch;
  screen::Form* view = nullptr;
};

TEST_F(ClusterView, ASecondInWhichOnlyTheClockMovedDrawsOnlyTheJobLine) {
  ASSERT_EQ(view->list("Band_Lst").count(), static_cast<int>(plan.tasks.size()));
  EXPECT_EQ(redrawn(), 0u) << "nothing changed, nothing is drawn";
  // A second on: the pending tasks show no time, only the job's clock moves.
  const std::string before = backend.row_text(row_of("Job_Lbl"));
  watch->submitted -= std::chrono::seconds(1);
  EXPECT_EQ(redrawn(), bit(row_of("Job_Lbl")));
  EXPECT_NE(backend.row_text(row_of("Job_Lbl")), before);
}

TEST_F(ClusterView, ABandWhoseStateChangedIsDrawnAndTheOthersAreNot) {
  struct Case {
    int band;
    TaskState state;
    const char* name;
    const char* shown;  // what the band's row then says
  };
  const Case cases[] = {
      {2, TaskState::Running, "RUNNING", " RUNNING node4"},
      {0, TaskState::Completed, "COMPLETED", " COMPLETED node4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    cluster::TaskStatus& st = watch->tasks[static_cast<std::size_t>(c.band)].status;
    st.state = c.state;
    st.name = c.name;
    st.node = "node4";
    const CellBuffer::RowMask rows = redrawn();
    EXPECT_TRUE(rows & bit(band_row(c.band)));
    EXPECT_NE(backend.row_text(band_row(c.band)).find(c.shown), std::string::npos)
        << backend.row_text(band_row(c.band));
    // The scene's counts moved with it.
    EXPECT_TRUE(rows & bit(row_of("Row0_Lbl")));
    for (int other = 0; other < view->list("Band_Lst").count(); ++other) {
      if (other != c.band) {
        EXPECT_FALSE(rows & bit(band_row(other))) << "band " << other;
      }
    }
    for (const char* still : {"Row1_Lbl", "Slurm_Lbl", "Label2", "Label3"})
      EXPECT_FALSE(rows & bit(row_of(still))) << still;
  }
}

}  // namespace
}  // namespace orv::test
