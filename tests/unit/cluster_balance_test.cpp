// How "auto" shares a scene among the cluster's tasks: bands of whole blocks, workers that
// take them in turn, the tracers each keeps going, and the "auto" value of CLUSTER.CFG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cluster/balance.h"
#include "persist/cluster_cfg.h"

namespace orv::test {
namespace {

using cluster::Band;
using cluster::Sharing;

const trace::BandHabits& kPovRay3 = trace::profile(trace::Dialect::PovRay3).bands;

TEST(ClusterBalance, BandsOfWholeBlocksCoverTheRowsAndEndOnBlockEdges) {
  struct Case {
    int first, last, blocks;
    std::vector<Band> expected;
  };
  const Case cases[] = {
      {1, 100, 1, {{1, 32}, {33, 64}, {65, 96}, {97, 100}}},
      {1, 100, 2, {{1, 64}, {65, 100}}},
      {1, 96, 1, {{1, 32}, {33, 64}, {65, 96}}},  // no empty band after the last edge
      {1, 100, 9, {{1, 100}}},
      {1, 20, 1, {{1, 20}}},
      // The user's start row inside a block: the first band ends on that block's edge.
      {40, 100, 1, {{40, 64}, {65, 96}, {97, 100}}},
      {33, 64, 1, {{33, 64}}},
      {50, 60, 1, {{50, 60}}},
      {10, 5, 1, {}},
      {1, 100, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last) + " by " +
                 std::to_string(c.blocks));
    const std::vector<Band> got = cluster::block_bands(kPovRay3, c.first, c.last, c.blocks);
    EXPECT_EQ(got, c.expected);
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
      EXPECT_EQ(got[i].last_row % kPovRay3.block_rows, 0);
      EXPECT_EQ(got[i + 1].first_row, got[i].last_row + 1);
    }
  }
}

TEST(ClusterBalance, AutoBandsAreOneBlockEachUpToTheMostThenGrow) {
  struct Case {
    int first, last, most;
    std::size_t count;
    int first_band_last_row;
  };
  const Case cases[] = {
      {1, 1440, 64, 45, 32},  // 45 blocks: one each
      {1, 1440, 45, 45, 32},  // exactly the most
      {1, 1440, 44, 23, 64},  // one more than the most: two blocks each
      {1, 4320, 64, 45, 96},  // 135 blocks: three each
      {1, 100, 64, 4, 32},    // 32, 32, 32 and 4
      {1, 100, 1, 1, 100},    // the most is one band: the whole
      {1, 100, 0, 1, 100},    // nonsense is one band too
      {40, 100, 64, 3, 64},   // blocks 2 to 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last) + " most " +
                 std::to_string(c.most));
    const std::vector<Band> got = cluster::auto_bands(kPovRay3, c.first, c.last, c.most);
    ASSERT_EQ(got.size(), c.count);
    EXPECT_EQ(got.front().first_row, c.first);
    EXPECT_EQ(got.front().last_row, c.first_band_last_row);
    EXPECT_EQ(got.back().last_row, c.last);
    EXPECT_LE(static_cast<int>(got.size()), std::max(1, c.most));
  }
}

TEST(ClusterBalance, WorkersAreTheTasksTheClusterRunsAtOnceAndNoMoreThanTheBands) {
  EXPECT_EQ(cluster::tasks_at_once(12, 3), 4);
  EXPECT_EQ(cluster::tasks_at_once(13, 3), 4);
  EXPECT_EQ(cluster::tasks_at_once(2, 3), 1);  // a task bigger than the cluster: still one
  EXPECT_EQ(cluster::tasks_at_once(8, 0), 8);
  EXPECT_EQ(cluster::auto_sharing(4, 3, 45), (Sharing{.workers = 4, .at_once = 6, .threads = 1}));
  EXPECT_EQ(cluster::auto_sharing(8, 1, 4), (Sharing{.workers = 4, .at_once = 2, .threads = 1}));
  EXPECT_EQ(cluster::auto_sharing(0, 2, 0), (Sharing{.workers = 1, .at_once = 4, .threads = 1}));
  // A fixed count: a worker per band, one tracer with the task's CPUs, as always.
  EXPECT_EQ(cluster::fixed_sharing(3, 4), (Sharing{.workers = 4, .at_once = 1, .threads = 3}));
  EXPECT_EQ(cluster::fixed_sharing(1, 1), (Sharing{.workers = 1, .at_once = 1, .threads = 1}));
}

TEST(ClusterBalance, AutoIsABandCountOfTheSettingsFile) {
  persist::ClusterSettings s;
  s.on_cluster = true;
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
