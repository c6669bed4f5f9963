// What a scene's bands cost in a run, kept in the run folder and read back to cut the same
// scene the next time: the file's text and its refusals, the CPU seconds a real POV-Ray log
// tells, the costs learned from a run, and a plan that uses them instead of a quick pass.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cluster/balance.h"
#include "cluster/band_costs.h"
#include "cluster/plan.h"
#include "persist/cluster_cfg.h"
#include "scratch_dir.h"
#include "trace/command.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using cluster::Band;

const trace::BandHabits& kPovRay3 = trace::profile(trace::Dialect::PovRay3).bands;

TEST(ClusterBandCosts, TheFileReadsBackAndAnythingElseIsRefused) {
  const Band rows{1, 100};  // four pieces: 1-32, 33-64, 65-96, 97-100
  const std::vector<double> costs = {0.5, 1.25, 3, 0.0625};
  const std::string text = cluster::compose_costs("key", rows, costs);
  std::string why;
  EXPECT_EQ(cluster::parse_costs(text, "key", kPovRay3, rows, &why), costs) << why;
  // Read for any key, it is the same costs; for other rows, still none.
  EXPECT_EQ(cluster::parse_costs_of_any_key(text, kPovRay3, rows, &why), costs) << why;
  EXPECT_EQ(cluster::parse_costs_of_any_key(text, kPovRay3, {1, 99}, &why), std::nullopt);

  const std::string head = text.substr(0, text.find("rows "));
  struct Case {
    const char* what;
    std::string text, key;
    Band rows;
  };
  const Case cases[] = {
      {"another key", text, "other key", rows},
      {"other rows", text, "key", {1, 99}},
      {"other rows in the file", head + "rows 2 100\n0.5\n1\n3\n0\n", "key", rows},
      {"a cost too few", head + "rows 1 100\n0.5\n1\n3\n", "key", rows},
      {"a cost too many", head + "rows 1 100\n0.5\n1\n3\n0\n1\n", "key", rows},
      {"a negative cost", head + "rows 1 100\n0.5\n-1\n3\n0\n", "key", rows},
      {"not a number", head + "rows 1 100\n0.5\nnan\n3\n0\n", "key", rows},
      {"infinite", head + "rows 1 100\n0.5\ninf\n3\n0\n", "key", rows},
      {"a last line not ended", text.substr(0, text.size() - 1), "key", rows},
      {"another heading", "costs\n" + text.substr(text.find('\n') + 1), "key", rows},
      {"rows that are no numbers", head + "rows 1 x\n0.5\n1\n3\n0\n", "key", rows},
      {"empty", "", "key", rows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    why.clear();
    EXPECT_EQ(cluster::parse_costs(c.text, c.key, kPovRay3, c.rows, &why), std::nullopt);
    EXPECT_FALSE(why.empty());
  }
}

TEST(ClusterBandCosts, KeptCostsAreReadOnlyFromTheUsersOwnFile) {
  ScratchDir dir;
  const std::string folder = dir.path().string();
  const Band rows{1, 64};
  std::string why;
  ASSERT_TRUE(cluster::keep_costs(folder, "k", rows, {1, 2}, &why)) << why;
  EXPECT_EQ(cluster::known_costs(folder, "k", kPovRay3, rows), (std::vector<double>{1, 2}));
  // Kept again: replaced whole, and nothing else left beside it.
  ASSERT_TRUE(cluster::keep_costs(folder, "k", rows, {3, 4}, &why)) << why;
  EXPECT_EQ(cluster::known_costs(folder, "k", kPovRay3, rows), (std::vector<double>{3, 4}));
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  EXPECT_EQ(cluster::known_costs(folder, "other", kPovRay3, rows), std::nullopt);

  // A link where the file would be is not followed.
  const std::string file = cluster::cost_file(folder, "linked");
  dir.write("elsewhere", cluster::compose_costs("linked", rows, {1, 2}));
  fs::create_symlink(dir.path() / "elsewhere", file);
  EXPECT_EQ(cluster::known_costs(folder, "linked", kPovRay3, rows), std::nullopt);
  // Nor is a folder others may write in without the sticky bit taken.
  const fs::path open = dir.path() / "open";
  fs::create_directory(open);
  ::chmod(open.c_str(), 0777);
  EXPECT_FALSE(cluster::keep_costs(open.string(), "k", rows, {1, 2}, &why));
  EXPECT_TRUE(fs::is_empty(open));
}

TEST(ClusterBandCosts, TheRendersCpuIsReadFromTheTracersStatistics) {
  const std::string log =
      "Rendered 1024 of 122880 pixels (0%)\r"
      "Render Time:\n"
      "  Photon Time:      No photons\n"
      "  Radiosity Time:   No radiosity\n"
      "  Trace Time:       0 hours  0 minutes  0 seconds (0.530 seconds)\n"
      "              using 3 thread(s) with 1.566 CPU-seconds total\n"
      "POV-Ray finished\n";
  EXPECT_EQ(cluster::render_cpu(kPovRay3, log), 1.566);
  EXPECT_EQ(cluster::render_cpu(kPovRay3, log.substr(0, log.find("Trace"))), std::nullopt);
  EXPECT_EQ(cluster::render_cpu(kPovRay3, log.substr(0, log.find("1.566"))), std::nullopt);
  // Parse and bounding times come before the render's and say nothing of it.
  EXPECT_EQ(cluster::render_cpu(kPovRay3,
                                "  Parse Time: 0 seconds\n   using 1 thread(s) with 0.003 "
                                "CPU-seconds total\n"),
            std::nullopt);
}

TEST(ClusterBandCosts, ARunScalesEachBandsPiecesToWhatItTook) {
  const Band rows{1, 128};  // four pieces of 32 rows
  const std::vector<Band> bands = {{1, 64}, {65, 128}};
  // The first band took 6 s, thought 1:2 inside; the second 4 s, its pieces thought to cost
  // nothing, so spread evenly.
  EXPECT_EQ(cluster::learned_costs(kPovRay3, rows, bands, {1, 2, 0, 0}, {6, 4}),
            (std::vector<double>{2, 4, 2, 2}));
  // A band's time unknown, a count that does not match, a band not on the pieces: nothing.
  EXPECT_TRUE(cluster::learned_costs(kPovRay3, rows, bands, {1, 2, 0, 0}, {6, -1}).empty());
  EXPECT_TRUE(cluster::learned_costs(kPovRay3, rows, bands, {1, 2, 0}, {6, 4}).empty());
  EXPECT_TRUE(
      cluster::learned_costs(kPovRay3, rows, {{1, 50}, {51, 128}}, {1, 1, 1, 1}, {1, 1}).empty());
}

trace::Request request_of(const std::string& scene) {
  trace::PanelValues v;
  v.out_fmt = "t  Targa";
  v.tr_wid = "1920";
  v.tr_hgt = "1440";
  v.pause = true;
  trace::Request request;
  request.jobs.push_back({scene, trace::full_trace_command(v, scene)});
  request.dialect = trace::Dialect::PovRay3;
  return request;
}

TEST(ClusterBandCosts, ASceneTracedAgainIsCutByWhatItsBandsTookWithoutAQuickPass) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "runs");
  dir.write("glass.pov", "// a scene\n");
  persist::ClusterSettings settings;
  settings.cpus = 3;
  settings.bands = persist::kAutoBands;
  int passes = 0;
  cluster::AutoBands automatic;
  automatic.tasks = 2;
  automatic.costs_folder = (dir.path() / "runs").string();
  automatic.work_dir = dir.path().string();
  automatic.time_strips = [&](const std::vector<std::vector<std::string>>& argvs) {
    ++passes;
    return std::optional<std::vector<double>>(std::vector<double>(argvs.size(), 1.0));
  };
  const trace::Request request = request_of("glass.pov");
  const cluster::RunPlan first = cluster::plan_run(request, settings, "t", automatic);
  EXPECT_EQ(passes, 1);
  ASSERT_EQ(first.tasks.size(), 2u);
  EXPECT_EQ(first.tasks[0].rows, (Band{1, 736}));  // the quick pass said even
  ASSERT_FALSE(first.scenes[0].cost_key.empty());
  EXPECT_EQ(first.scenes[0].piece_costs.size(), 45u);

  // The top band took three times as long as the bottom one.
  cluster::keep_learned_costs(first, {30, 10}, automatic.costs_folder);
  const cluster::RunPlan again = cluster::plan_run(request, settings, "t", automatic);
  EXPECT_EQ(passes, 1) << "a quick pass though the costs were known";
  ASSERT_EQ(again.tasks.size(), 2u);
  // 23 blocks of 30/23 s above, 22 of 10/22 s below: the cut moves up to where both halves
  // weigh 20 s, after 15 1/3 blocks; on block edges, after 15 (19.57 s against 20.43 s).
  EXPECT_EQ(again.tasks[0].rows, (Band{1, 480}));
  EXPECT_EQ(again.tasks[1].rows, (Band{481, 1440}));

  // A run whose band times are not all known teaches nothing: the costs stay as they were.
  cluster::keep_learned_costs(again, {5, -1}, automatic.costs_folder);
  EXPECT_EQ(cluster::plan_run(request, settings, "t", automatic).tasks[0].rows, (Band{1, 480}));

  // The scene changed since: another key, and a quick pass again.
  dir.write("glass.pov", "// a scene, changed\n");
  EXPECT_EQ(cluster::plan_run(request, settings, "t", automatic).tasks[0].rows, (Band{1, 736}));
  EXPECT_EQ(passes, 2);
}

}  // namespace
}  // namespace orv::test
