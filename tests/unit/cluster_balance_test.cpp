// How "auto" cuts a scene: cuts on block edges that balance the rows' costs, the quick pass
// that tells those costs, the tasks a cluster runs at once, and the "auto" value of
// CLUSTER.CFG.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "cluster/balance.h"
#include "cluster/plan.h"
#include "cluster/quick_pass.h"
#include "cluster/slurm_nodes.h"
#include "persist/cluster_cfg.h"
#include "trace/command.h"

namespace orv::test {
namespace {

using cluster::Band;

const trace::BandHabits& kPovRay3 = trace::profile(trace::Dialect::PovRay3).bands;

// The heaviest band of a cut, by the costs of its rows.
double heaviest(const std::vector<Band>& bands, const std::vector<double>& row_cost) {
  double most = 0;
  for (const Band& b : bands) {
    double sum = 0;
    for (int r = b.first_row; r <= b.last_row; ++r)
      sum += row_cost[static_cast<std::size_t>(r - 1)];
    most = std::max(most, sum);
  }
  return most;
}

// A strip per row, so each row's cost is given as it is.
std::vector<cluster::QuickPass::Strip> row_strips(int rows) {
  std::vector<cluster::QuickPass::Strip> out;
  for (int r = 1; r <= rows; ++r) out.push_back({{r, r}, {r, r}});
  return out;
}

// The lightest heaviest band of any cut on block edges, tried one by one.
double best_possible(int first, int last, int bands, const std::vector<double>& row_cost) {
  std::vector<int> edges;
  for (int e = (first / 32 + 1) * 32; e < last; e += 32) edges.push_back(e);
  double best = 1e300;
  const int n = static_cast<int>(edges.size());
  for (unsigned mask = 0; mask < (1u << n); ++mask) {
    if (__builtin_popcount(mask) != std::min(bands, n + 1) - 1) continue;
    std::vector<Band> cut;
    int start = first;
    for (int i = 0; i < n; ++i)
      if (mask & (1u << i)) {
        cut.push_back({start, edges[static_cast<std::size_t>(i)]});
        start = edges[static_cast<std::size_t>(i)] + 1;
      }
    cut.push_back({start, last});
    best = std::min(best, heaviest(cut, row_cost));
  }
  return best;
}

TEST(ClusterBalance, CutsFallOnBlockEdgesWhereTheHeaviestBandIsLightest) {
  struct Case {
    const char* what;
    int first, last, bands;
    std::vector<double> block_cost;  // per block of 32 rows from row 1
  };
  const Case cases[] = {
      {"even rows", 1, 128, 4, {1, 1, 1, 1}},
      {"a heavy bottom", 1, 320, 4, {1, 1, 1, 1, 1, 1, 2, 3, 4, 4}},
      {"a heavy top", 1, 320, 2, {6, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"a heavy middle", 1, 320, 3, {1, 1, 1, 5, 7, 5, 1, 1, 1, 1}},
      {"more bands than blocks", 1, 64, 5, {1, 1}},
      {"a short last block", 1, 100, 2, {1, 1, 1, 5}},
      {"the user's rows inside blocks", 40, 300, 3, {1, 1, 1, 1, 1, 4, 4, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> row_cost;
    for (int r = 1; r <= c.last; ++r)
      row_cost.push_back(c.block_cost[static_cast<std::size_t>((r - 1) / 32)] / 32);
    const std::vector<Band> got =
        cluster::balanced_rows(kPovRay3, c.first, c.last, c.bands, row_strips(c.last), row_cost);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().first_row, c.first);
    EXPECT_EQ(got.back().last_row, c.last);
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
      EXPECT_EQ(got[i].last_row % 32, 0);
      EXPECT_EQ(got[i + 1].first_row, got[i].last_row + 1);
    }
    const std::vector<Band> equal = cluster::split_rows(kPovRay3, c.first, c.last, c.bands);
    EXPECT_EQ(got.size(), equal.size());
    EXPECT_NEAR(heaviest(got, row_cost), best_possible(c.first, c.last, c.bands, row_cost), 1e-9);
  }
  // Where the cost is uneven the cut is not the equal one.
  std::vector<double> bottom(320, 1.0 / 32);
  for (int r = 193; r <= 320; ++r) bottom[static_cast<std::size_t>(r - 1)] = 4.0 / 32;
  EXPECT_EQ(cluster::balanced_rows(kPovRay3, 1, 320, 2, row_strips(320), bottom),
            (std::vector<Band>{{1, 224}, {225, 320}}));
}

TEST(ClusterBalance, UncostedRowsTakeTheAverageAndNoCostsCutEvenly) {
  // Strips that cover only the top: the rest costs the average, so the cut is even.
  const std::vector<cluster::QuickPass::Strip> top = {{{1, 1}, {1, 64}}};
  EXPECT_EQ(cluster::balanced_rows(kPovRay3, 1, 128, 2, top, {64.0}),
            (std::vector<Band>{{1, 64}, {65, 128}}));
  // No costs, or none above zero: the even split.
  for (const std::vector<double>& none : {std::vector<double>{}, std::vector<double>{0.0}})
    EXPECT_EQ(cluster::balanced_rows(kPovRay3, 1, 128, 2, top, none),
              cluster::split_rows(kPovRay3, 1, 128, 2));
  EXPECT_EQ(cluster::balanced_rows(kPovRay3, 10, 5, 2, top, {1.0}), std::vector<Band>{});
}

TEST(ClusterBalance, TheQuickPassIsSmallAndItsStripsStandForTheRows) {
  const cluster::QuickPass pass = cluster::quick_pass(1920, 1440, 1, 1440, 16, 15);
  EXPECT_EQ(pass.width, 120);
  EXPECT_EQ(pass.height, 90);
  ASSERT_EQ(pass.strips.size(), 15u);
  EXPECT_EQ(pass.strips.front().small, (Band{1, 6}));
  EXPECT_EQ(pass.strips.front().rows, (Band{1, 96}));
  EXPECT_EQ(pass.strips.back().small, (Band{85, 90}));
  EXPECT_EQ(pass.strips.back().rows, (Band{1345, 1440}));
  for (std::size_t i = 0; i + 1 < pass.strips.size(); ++i) {
    EXPECT_EQ(pass.strips[i + 1].small.first_row, pass.strips[i].small.last_row + 1);
    EXPECT_EQ(pass.strips[i + 1].rows.first_row, pass.strips[i].rows.last_row + 1);
  }
  // The user's rows 700-800: only the small rows over them, their big rows cut to them.
  const cluster::QuickPass part = cluster::quick_pass(1920, 1440, 700, 800, 16, 15);
  ASSERT_FALSE(part.strips.empty());
  EXPECT_EQ(part.strips.front().small.first_row, 44);
  EXPECT_EQ(part.strips.front().rows.first_row, 700);
  EXPECT_EQ(part.strips.back().small.last_row, 50);
  EXPECT_EQ(part.strips.back().rows.last_row, 800);
  EXPECT_LE(part.strips.size(), 7u);
  // A picture the pass cannot make smaller, or nonsense: none.
  EXPECT_TRUE(cluster::quick_pass(8, 8, 1, 8, 16, 15).strips.empty());
  EXPECT_EQ(cluster::quick_pass(100, 64, 1, 64, 16, 15).strips.size(), 4u);  // 8x8, two rows each
  EXPECT_TRUE(cluster::quick_pass(1920, 1440, 900, 800, 16, 15).strips.empty());
  EXPECT_TRUE(cluster::quick_pass(1920, 1440, 1, 1440, 0, 15).strips.empty());
}

TEST(ClusterBalance, TasksAtOnceAreEachNodesCpusOverATasks) {
  EXPECT_EQ(cluster::tasks_at_once({3, 3, 3, 3}, 3), 4);
  EXPECT_EQ(cluster::tasks_at_once({4, 5}, 2), 4);  // a task keeps to one node
  EXPECT_EQ(cluster::tasks_at_once({2}, 3), 1);     // a task bigger than any node: still one
  EXPECT_EQ(cluster::tasks_at_once({}, 1), 1);
  EXPECT_EQ(cluster::tasks_at_once({8}, 0), 8);
}

trace::Request request_of(int width, int height) {
  trace::PanelValues v;
  v.out_fmt = "t  Targa";
  v.tr_wid = std::to_string(width);
  v.tr_hgt = std::to_string(height);
  v.aa = "0.3";
  v.jit = "1.0";
  v.rays = "3";
  v.buf = "30";
  v.bound = "25";
  v.pause = true;  // a strip never waits for a key
  v.dis_card = "1";
  v.pal_type = "0";
  trace::Request request;
  request.jobs.push_back({"glass.pov", trace::full_trace_command(v, "glass.pov")});
  request.dialect = trace::Dialect::PovRay3;
  request.inc_dir = "/inc";
  return request;
}

TEST(ClusterBalance, AutoCutsABandPerTaskWhereTheQuickPassSaysTheWorkBalances) {
  persist::ClusterSettings settings;
  settings.cpus = 3;
  settings.bands = persist::kAutoBands;
  std::vector<std::vector<std::string>> asked;
  cluster::AutoBands automatic;
  automatic.tasks = 4;
  // The bottom third of the rows is five times as heavy per row as the rest.
  automatic.time_strips = [&](const std::vector<std::vector<std::string>>& argvs) {
    asked = argvs;
    std::vector<double> costs;
    for (std::size_t k = 0; k < argvs.size(); ++k) costs.push_back(k >= 10 ? 5.0 : 1.0);
    return std::optional<std::vector<double>>(costs);
  };
  const cluster::RunPlan plan = cluster::plan_run(request_of(1920, 1440), settings, "t", automatic);
  ASSERT_EQ(asked.size(), 15u);
  using Args = std::vector<std::string>;
  EXPECT_EQ(asked.front(),
            (Args{"povray", "+iglass.pov", "-f", "-d", "+w120", "+h90", "-c", "-p", "-x", "-v",
                  "+a0.3", "+j1.0", "+r3", "+mb25", "+ER6", "+l/inc", "+WT1"}));
  EXPECT_EQ(asked[1][asked[1].size() - 4], "+SR7");
  EXPECT_EQ(asked[1][asked[1].size() - 3], "+ER12");
  EXPECT_EQ(asked.back()[asked.back().size() - 3], "+SR85");
  ASSERT_EQ(plan.tasks.size(), 4u);
  // Strips 11 to 15 stand for rows 961 to 1440: 25 of the 35 units of work, 5/96 a row there
  // and 1/96 above. On block edges the heaviest band is 9 1/3 units (1 of light rows and 160
  // heavy ones); equal bands would have one of 18 3/4.
  std::vector<Band> rows;
  for (const cluster::BandTask& t : plan.tasks) rows.push_back(t.rows);
  EXPECT_EQ(rows, (std::vector<Band>{{1, 864}, {865, 1120}, {1121, 1280}, {1281, 1440}}));
  for (const cluster::BandTask& t : plan.tasks) EXPECT_EQ(t.argv.back(), "+WT3");

  // The pass could not be run: equal bands, still one per task.
  automatic.time_strips = [](const std::vector<std::vector<std::string>>&) {
    return std::optional<std::vector<double>>();
  };
  const cluster::RunPlan even = cluster::plan_run(request_of(1920, 1440), settings, "t", automatic);
  ASSERT_EQ(even.tasks.size(), 4u);
  EXPECT_EQ(even.tasks[0].rows, (Band{1, 352}));
  // A pass that cost next to nothing (a stand-in tracer): equal bands too.
  automatic.time_strips = [](const std::vector<std::vector<std::string>>& argvs) {
    std::vector<double> costs(argvs.size(), 0.001);
    costs.back() = 0.002;
    return std::optional<std::vector<double>>(costs);
  };
  EXPECT_EQ(cluster::plan_run(request_of(1920, 1440), settings, "t", automatic).tasks[3].rows,
            (Band{1057, 1440}));
  // One task at once: the scene whole, and no pass.
  asked.clear();
  automatic.tasks = 1;
  EXPECT_EQ(cluster::plan_run(request_of(1920, 1440), settings, "t", automatic).tasks.size(), 1u);
  EXPECT_TRUE(asked.empty());
}

TEST(ClusterBalance, StripsAreTimedByTheCpuTheirTracersUseAndAFailureGivesNoCosts) {
  using Argvs = std::vector<std::vector<std::string>>;
  const std::vector<std::string> idle = {"sh", "-c", "exit 0"};
  const std::vector<std::string> busy = {"sh", "-c",
                                         "i=0; while [ $i -lt 300000 ]; do i=$((i+1)); done"};
  const auto costs = cluster::time_strips(Argvs{idle, busy, idle});
  ASSERT_TRUE(costs);
  ASSERT_EQ(costs->size(), 3u);
  EXPECT_GT((*costs)[1], 0.05);
  EXPECT_GT((*costs)[1], 5 * std::max((*costs)[0], (*costs)[2]));

  EXPECT_FALSE(cluster::time_strips(Argvs{idle, {"sh", "-c", "exit 3"}}));
  EXPECT_FALSE(cluster::time_strips(Argvs{{"/nonexistent/povray"}, idle}));
  // Too slow: given up at the limit, the strip killed rather than waited for.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(
      cluster::time_strips(Argvs{idle, {"sleep", "30"}}, {}, std::chrono::milliseconds(300)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  // A strip that says its render is over is measured then and ended, not waited for.
  const std::vector<std::string> lingers = {
      "sh", "-c",
      "i=0; while [ $i -lt 300000 ]; do i=$((i+1)); done; echo 'Trace Time: 1 s'; sleep 30"};
  const auto quick_start = std::chrono::steady_clock::now();
  const auto quick = cluster::time_strips(Argvs{lingers, idle}, "Trace Time:");
  EXPECT_LT(std::chrono::steady_clock::now() - quick_start, std::chrono::seconds(20));
  ASSERT_TRUE(quick);
  EXPECT_GT((*quick)[0], 0.05);
  EXPECT_GT((*quick)[0], 5 * (*quick)[1]);
}

TEST(ClusterBalance, TheNodesCpusAreReadFromSinfoOncePerNodeWithoutTheDownOnes) {
  const std::string answer =
      "h1|render*|3/0/0/3\n"
      "h2|render*|0/3/0/3\n"
      "h3|render*|0/0/3/3\n"  // drained: none usable
      "h4|render*|1/2/0/3\n"
      "h4|big|1/2/0/3\n"  // the same node in another partition
      "h5|big|0/8/0/8\n"
      "garbage\n"
      "h6|render*|x/1/0/1\n";
  EXPECT_EQ(cluster::node_cpus_of(answer, true), (std::vector<int>{3, 3, 0, 3}));
  EXPECT_EQ(cluster::node_cpus_of(answer, false), (std::vector<int>{3, 3, 0, 3, 8}));
  EXPECT_EQ(cluster::node_cpus_of("", true), std::vector<int>{});
  EXPECT_EQ(cluster::tasks_at_once(cluster::node_cpus_of(answer, true), 3), 3);
}

TEST(ClusterBalance, AutoIsABandCountOfTheSettingsFile) {
  persist::ClusterSettings s;
  s.engine = persist::Engine::Slurm;
  s.bands = persist::kAutoBands;
  const std::string bytes = persist::compose_cluster(s);
  EXPECT_NE(bytes.find("\r\nbands=auto\r\n"), std::string::npos) << bytes;
  std::string why;
  EXPECT_EQ(persist::parse_cluster(bytes, &why), s) << why;
  EXPECT_EQ(persist::check_cluster_value("bands", "auto"), "");
  for (const char* bad : {"Auto", "auto ", "0", "65", "", "4x"})
    EXPECT_EQ(persist::check_cluster_value("bands", bad),
              "Bands per scene must be auto or a whole number from 1 to 64")
        << bad;
  EXPECT_EQ(persist::check_cluster_value("bands", "64"), "");
}

}  // namespace
}  // namespace orv::test
