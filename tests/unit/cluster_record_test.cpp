// The record a submitted run leaves beside its tasks: what a later panel reads back is what
// was written, names with blanks, quotes and control characters included, and a record
// damaged in any way gives a reason, never a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cluster/plan.h"
#include "cluster/run_record.h"
#include "persist/cluster_cfg.h"
#include "trace/command.h"

namespace orv::test {
namespace {

cluster::RunRecord sample() {
  trace::PanelValues v;
  v.out_fmt = "t  Targa";
  v.tr_wid = "4";
  v.tr_hgt = "70";
  trace::Request request;
  request.jobs.push_back(
      {"my \"big\" ball.pov", trace::full_trace_command(v, "my \"big\" ball.pov")});
  request.jobs.push_back({"it's%20.pov", trace::full_trace_command(v, "it's%20.pov")});
  persist::ClusterSettings settings;
  settings.engine = persist::Engine::Slurm;
  settings.bands = 2;
  settings.partition = "main";
  settings.run_folder = "/tmp/a folder";
  cluster::RunRecord r;
  r.settings = settings;
  r.work_dir = "/home/u/work dir";
  r.tag = "orv1234";
  r.folder = "/tmp/a folder/orv1234.Ab12Cd";
  r.job = "77";
  r.submitted = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123));
  r.plan = cluster::plan_run(request, settings, r.tag);
  r.plan.tasks[0].argv.push_back(std::string("tab\there\nnew line\x01", 18));
  r.plan.tasks[1].argv.push_back("");
  r.pictures_before = {trace::FileIdentity{true, 2049, 99, 1234, 1700000000, 5}, {}};
  return r;
}

TEST(ClusterRecord, WhatIsWrittenIsReadBack) {
  const cluster::RunRecord r = sample();
  ASSERT_EQ(r.plan.tasks.size(), 4u);
  std::string why;
  const auto back = cluster::parse_record(cluster::compose_record(r), &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->settings, r.settings);
  EXPECT_EQ(back->work_dir, r.work_dir);
  EXPECT_EQ(back->tag, r.tag);
  EXPECT_EQ(back->folder, r.folder);
  EXPECT_EQ(back->job, r.job);
  EXPECT_EQ(back->submitted, r.submitted);
  EXPECT_EQ(back->pictures_before, r.pictures_before);
  EXPECT_EQ(back->plan.dialect, r.plan.dialect);
  EXPECT_EQ(back->plan.tag, r.plan.tag);
  ASSERT_EQ(back->plan.scenes.size(), r.plan.scenes.size());
  for (std::size_t j = 0; j < r.plan.scenes.size(); ++j) {
    const cluster::ScenePlan &a = r.plan.scenes[j], &b = back->plan.scenes[j];
    EXPECT_EQ(a.scene, b.scene);
    EXPECT_EQ(a.picture, b.picture);
    EXPECT_EQ(a.command, b.command);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.extension, b.extension);
    EXPECT_EQ(a.tasks, b.tasks);
  }
  ASSERT_EQ(back->plan.tasks.size(), r.plan.tasks.size());
  for (std::size_t t = 0; t < r.plan.tasks.size(); ++t) {
    EXPECT_EQ(back->plan.tasks[t].argv, r.plan.tasks[t].argv);
    EXPECT_EQ(back->plan.tasks[t].part, r.plan.tasks[t].part);
    EXPECT_EQ(back->plan.tasks[t].rows, r.plan.tasks[t].rows);
    EXPECT_EQ(back->plan.tasks[t].scene, r.plan.tasks[t].scene);
  }
}

TEST(ClusterRecord, ARecordCutAnywhereIsNoRun) {
  const std::string bytes = cluster::compose_record(sample());
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    std::string why;
    EXPECT_FALSE(cluster::parse_record(bytes.substr(0, n), &why)) << n;
    EXPECT_FALSE(why.empty()) << n;
  }
}

TEST(ClusterRecord, ADamagedRecordGivesItsReason) {
  const std::string good = cluster::compose_record(sample());
  auto with = [&](const std::string& from, const std::string& to) {
    std::string b = good;
    const std::size_t at = b.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) b.replace(at, from.size(), to);
    return b;
  };
  struct Case {
    std::string bytes;
    const char* why;
  };
  const Case cases[] = {
      {with("orvalis2-cluster-run 1", "orvalis2-cluster-run 9"),
       "it is not a cluster run's record"},
      {with("job 77", "job 7%G7"), "a damaged job"},
      {with("job 77\n", "job 77\njob 78\n"), "a damaged job line"},
      {with("job 77\n", ""), "a line is missing"},
      {with("task 1 0", "task 5 0"), "a damaged task's scene"},
      {with("task 1 1", "task 1 0"), "a band out of order"},
      {with("task 0 0", "task 0 0 x"), "a damaged row"},
      {with("dialect ", "dialect x"), "an unknown dialect"},
      {good + "task 0 2 1 2 %\n", "it goes on after its end"},
      {with("end\n", "fin\n"), "an unknown line (15)"},
      {with("settings ", "settings where=x"), "its settings: "},
      {with("tag orv1234", "tag ..%2Forv1234"), "a damaged tag"},
      {with("folder /tmp", "folder tmp"), "a damaged folder"},
      {with("orv1234.Ab12Cd", "orv99.Ab12Cd"), "a damaged folder"},
      {with("orv1234.Ab12Cd", "orv1234.Ab12Cd/../orv1234.Ab12Cd"), "a damaged folder"},
      {with("folder ", "foldr "), "an unknown line (5)"},
      {with("submitted 1700000000123", "submitted 17000000002000"), "a damaged submitted"},
      {with(" 1700000000 5", " 99999999999999 5"), "a damaged picture identity"},
      {with(".orv1234-1.tga", ".other-1.tga"), "a band picture that is not the run's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string why;
    EXPECT_FALSE(cluster::parse_record(c.bytes, &why));
    EXPECT_TRUE(why.starts_with(c.why)) << "got: " << why;
  }
}

}  // namespace
}  // namespace orv::test
