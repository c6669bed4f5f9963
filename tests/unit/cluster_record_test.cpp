// The record a submitted run leaves beside its tasks: what a later panel reads back is what
// was written, names with blanks, quotes and control characters included, and a record
// damaged in any way gives a reason, never a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cluster/plan.h"
#include "cluster/run_record.h"
#include "persist/cluster_cfg.h"
#include "replaced.h"
#include "trace/command.h"
#include "trace/frames.h"

namespace orv::test {
namespace {

// Builds a record of two still scenes, each 70 rows high and cut in two bands, so the plan holds
// four tasks in the order scene 0 bands 0 and 1, then scene 1 bands 0 and 1. The damage cases
// below look for exact pieces of the text this gives, such as "job 77" or "task 1 1 33 70", so a
// value changed here must be changed there too.
cluster::RunRecord sample() {
  trace::PanelValues v;
  v.out_fmt = "t  Targa";
  v.tr_wid = "4";
  v.tr_hgt = "70";
  trace::Request request;
  // The names hold what the record has to escape. The percent sign in "it's%20.pov" is itself
  // written as %25, so the name stands in the record as "it's%2520" and must not come back with a
  // blank in place of "%20".
  request.jobs.push_back(
      {"my \"big\" ball.pov", trace::full_trace_command(v, "my \"big\" ball.pov")});
  request.jobs.push_back({"it's%20.pov", trace::full_trace_command(v, "it's%20.pov")});
  persist::ClusterSettings settings;
  settings.engine = persist::Engine::Slurm;
  // Two bands over 70 rows cut at the block edge after row 32: rows 1 to 32 and 33 to 70.
  settings.bands = 2;
  settings.partition = "main";
  settings.run_folder = "/tmp/a folder";
  cluster::RunRecord r;
  r.settings = settings;
  r.work_dir = "/home/u/work dir";
  r.tag = "orv1234";
  // The last part of the folder begins with the run's tag, and the parser holds it to that:
  // "orv99.Ab12Cd" beside the tag orv1234 is refused further down.
  r.folder = "/tmp/a folder/orv1234.Ab12Cd";
  r.job = "77";
  // The odd 123 milliseconds show that the time is kept finer than a second; a record rounded to
  // seconds would read back unequal.
  r.submitted = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123));
  // The plan is given the record's own tag, because the band pictures are named after it and a
  // record whose band pictures bear another tag is refused.
  r.plan = cluster::plan_run(request, settings, r.tag);
  // The length counts every character: 3 for "tab", the tab, 4 for "here", the line break, 8 for
  // "new line" and the control character make 18.
  r.plan.tasks[0].argv.push_back(std::string("tab\there\nnew line\x01", 18));
  // An empty argument must keep its place in a line whose fields are parted by blanks; if it were
  // lost, the task would read back with one argument fewer.
  r.plan.tasks[1].argv.push_back("");
  // One identity for each scene, in the order of the scenes: the first picture was there before
  // the run, the second has the default identity of a file that was not.
  r.pictures_before = {trace::FileIdentity{true, 2049, 99, 1234, 1700000000, 5}, {}};
  return r;
}

// The sample with an animation beside its stills: frames 8 to 11 of 1 to 12 (padded to two
// digits, as 10 and 11 are by themselves), two of them there before the run, in two frame
// tasks.
cluster::RunRecord with_frames() {
  // The two stills keep scenes 0 and 1 and tasks 0 to 3, so the animation becomes scene 2 and its
  // tasks get the indexes 4 and 5.
  cluster::RunRecord r = sample();
  cluster::ScenePlan scene;
  scene.scene = "spin.pov";
  scene.picture = "spin.tga";
  scene.command = "povray spin.pov +KFI1 +KFF12 +SF8 +EF11";
  scene.extension = ".tga";
  scene.width = 4;
  scene.height = 70;
  trace::FrameList list;
  // First and last are the range of the whole animation, while the list below holds just the four
  // frames this run renders, spin08.tga to spin11.tga.
  list.first = 1;
  list.last = 12;
  for (int n = 8; n <= 11; ++n) list.frames.push_back({n, trace::frame_file("spin.tga", n, 2)});
  // The plan takes its copy before any identity is filled in, so its frames keep default
  // identities and only frames_before tells what was there. Setting the identities first would
  // break the last check of the round trip.
  scene.frames = list;
  list.frames[0].before = {true, 2049, 5, 100, 1700000000, 7};
  list.frames[3].before = {true, 2049, 8, 800, 1600000000, 999'999'999};
  const int runs[2][2] = {{8, 9}, {10, 11}};
  for (int k = 0; k < 2; ++k) {
    cluster::BandTask task;
    task.scene = 2;
    task.band = k;
    task.rows = {1, 0};  // the scene's, as its command says none
    task.first_frame = runs[k][0];
    task.last_frame = runs[k][1];
    task.argv = {"povray", "spin.pov", "+SF" + std::to_string(runs[k][0])};
    // The size before the push is the index the task is about to get, 4 and then 5, so this line
    // must stay ahead of the push.
    scene.tasks.push_back(r.plan.tasks.size());
    r.plan.tasks.push_back(std::move(task));
  }
  r.plan.scenes.push_back(std::move(scene));
  r.pictures_before.push_back({});
  // The entries go by scene index, so the two stills need empty ones to bring the animation's list
  // to index 2.
  r.frames_before = {std::nullopt, std::nullopt, list};
  return r;
}

TEST(ClusterRecord, WhatIsWrittenIsReadBack) {
  for (const cluster::RunRecord& r : {sample(), with_frames()}) {
    // The number of scenes tells in a failure which record it was: 2 for the stills alone, 3 with
    // the animation.
    SCOPED_TRACE(r.plan.scenes.size());
    ASSERT_GE(r.plan.tasks.size(), 4u);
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
    // The sizes are asserted, not just expected, before each loop, since the loops index both
    // records by the same number.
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
      EXPECT_EQ(back->plan.tasks[t].band, r.plan.tasks[t].band);
      EXPECT_EQ(back->plan.tasks[t].first_frame, r.plan.tasks[t].first_frame);
      EXPECT_EQ(back->plan.tasks[t].last_frame, r.plan.tasks[t].last_frame);
    }
    // Each animation's frames as they were before the run; the plan's named, not looked at.
    ASSERT_EQ(back->frames_before.size(), r.plan.scenes.size());
    for (std::size_t j = 0; j < r.plan.scenes.size(); ++j) {
      // The choice between an entry and nothing makes a temporary copy, which the reference keeps
      // alive to the end of the round, so the list taken from it below stays valid.
      const auto& kept = j < r.frames_before.size() ? r.frames_before[j] : std::nullopt;
      ASSERT_EQ(back->frames_before[j].has_value(), kept.has_value()) << j;
      ASSERT_EQ(back->plan.scenes[j].frames.has_value(), kept.has_value()) << j;
      if (!kept) continue;
      const trace::FrameList &a = *kept, &b = *back->frames_before[j],
                             &named = *back->plan.scenes[j].frames;
      EXPECT_EQ(b.first, a.first);
      EXPECT_EQ(b.last, a.last);
      ASSERT_EQ(b.frames.size(), a.frames.size());
      ASSERT_EQ(named.frames.size(), a.frames.size());
      for (std::size_t k = 0; k < a.frames.size(); ++k) {
        EXPECT_EQ(b.frames[k].number, a.frames[k].number);
        EXPECT_EQ(b.frames[k].file, a.frames[k].file);
        EXPECT_EQ(b.frames[k].before, a.frames[k].before);
        EXPECT_EQ(named.frames[k].file, a.frames[k].file);
        EXPECT_EQ(named.frames[k].before, trace::FileIdentity{});
      }
    }
  }
}

// Tries every proper beginning of both records, from no bytes at all to all but the last one. Each
// must be refused with a reason, so a record whose writing was broken off can't pass for a shorter
// run.
TEST(ClusterRecord, ARecordCutAnywhereIsNoRun) {
  for (const std::string& bytes :
       {cluster::compose_record(sample()), cluster::compose_record(with_frames())})
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      // A fresh string each time, so that a reason left by an earlier cut can't stand in for a
      // missing one.
      std::string why;
      EXPECT_FALSE(cluster::parse_record(bytes.substr(0, n), &why)) << n;
      EXPECT_FALSE(why.empty()) << n;
    }
}

// Each case changes one piece of a good record and names the reason expected, so a refusal for
// some other cause fails the test as well.
TEST(ClusterRecord, ADamagedRecordGivesItsReason) {
  const std::string good = cluster::compose_record(sample());
  auto with = [&](const std::string& from, const std::string& to) {
    return replaced(good, from, to);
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
      {with("task 1 1 33 70", "task 1 1 70 33"), "a band whose rows are the wrong way round"},
      {with("task 1 0 1 32", "task 1 0 1 0"), "a band whose rows are the wrong way round"},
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
      {with("it's%2520.tga", "..%2Fit's%2520.tga"), "a scene picture that is not a plain name"},
      {with("it's%2520.tga", "%2Fetc%2Fpasswd"), "a scene picture that is not a plain name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string why;
    EXPECT_FALSE(cluster::parse_record(c.bytes, &why));
    // Only the beginning is compared, since some reasons go on with a detail, as "its settings: "
    // does with what is wrong in them.
    EXPECT_TRUE(why.starts_with(c.why)) << "got: " << why;
  }
}

TEST(ClusterRecord, DamagedFramesGiveTheirReason) {
  const std::string good = cluster::compose_record(with_frames());
  auto with = [&](const std::string& from, const std::string& to) {
    return replaced(good, from, to);
  };
  std::string why;
  // The undamaged record must parse first; otherwise every case below could be refused for a fault
  // of the sample.
  ASSERT_TRUE(cluster::parse_record(good, &why)) << why;
  struct Case {
    std::string bytes;
    const char* why;
  };
  // "frames 2 1 12 4" announces for scene 2, running from frame 1 to 12, four frame lines. With 3
  // announced the fourth line is one too many, with 5 one is missing, and a range of 1 to 2 has no
  // room for four. A whole frame line has 10 fields, so dropping one leaves 9; a frame task
  // without its arguments has 7. The order is fixed as well: scenes, then frames, then tasks.
  const Case cases[] = {
      {with("frames 2 1 12 4", "frames 2 1 12 3"), "more frames than its scene has"},
      {with("frames 2 1 12 4", "frames 2 1 12 5"), "a scene's frames are not all there"},
      {with("frames 2 1 12 4", "frames 2 1 2 4"), "a damaged frame range"},
      {with("frames 2 1 12 4", "frames 2 12 1 4"), "a damaged frame range"},
      {with("frames 2 1 12 4", "frames 2 1 12 99999999"), "a damaged frame count"},
      {with("frames 2 1 12 4", "frames 2 -1 12 4"), "a damaged frame number"},
      {with("frames 2 1 12 4", "frames 9 1 12 4"), "a damaged frames' scene"},
      {with("frames 2 1 12 4\n", "frames 2 1 12 4\nframes 2 1 12 4\n"), "a scene's frames twice"},
      {with("frames 2 1 12 4\n", "frames 1 1 12 4\n"), "a frame of no animation"},
      {with("frame 2 9 spin09.tga", "frame 2 8 spin08.tga"), "a frame out of order"},
      // Eleven padded to three digits, where nine was padded to two.
      {with("frame 2 11 spin11.tga", "frame 2 11 spin011.tga"), "a frame picture that is not"},
      {with("frame 2 9 spin09.tga", "frame 2 13 spin13.tga"), "a frame out of order"},
      // Names that are not the scene's frames, or point elsewhere.
      {with("frame 2 9 spin09.tga", "frame 2 9 spin10.tga"), "a frame picture that is not"},
      {with("frame 2 9 spin09.tga", "frame 2 9 spin009.tga"), "a frame picture that is not"},
      {with("frame 2 9 spin09.tga", "frame 2 9 ../spin09.tga"), "a frame picture that is not"},
      {with("frame 2 9 spin09.tga", "frame 2 9 /tmp/spin09.tga"), "a frame picture that is not"},
      {with("frame 2 9 spin09.tga", "frame 2 9 x/spin09.tga"), "a frame picture that is not"},
      {with("frame 2 9 spin09.tga", "frame 2 9 spin09.tga%00"), "a frame picture that is not"},
      {with("frame 2 9 spin09.tga", "frame 2 9 spin09.tg%G"), "a damaged frame picture name"},
      {with("frame 2 9 spin09.tga 0", "frame 2 9 spin09.tga 2"), "a damaged picture identity"},
      {with("frame 2 9 spin09.tga 0", "frame 2 9 spin09.tga"), "a frame line with 9 fields"},
      {with("frame_task 2 1 1 0 10 11", "frame_task 2 1 1 0 11 10"), "a task whose frames are"},
      {with("frame_task 2 1 1 0 10 11", "frame_task 2 1 1 0 10 13"), "a task's frames outside"},
      {with("frame_task 2 1 1 0 10 11", "frame_task 1 2 1 70 10 11"), "a task that does not fit"},
      {with("frame_task 2 1 1 0 10 11 povray", "task 2 1 1 70 % povray"), "a task that does not"},
      {with("frame_task 2 1 1 0 10 11", "frame_task 2 1 1 0 10 x"), "a damaged task's frame"},
      {with("frame_task 2 1 1 0 10 11 povray spin.pov +SF10\n", "frame_task 2 1 1 0 10 11\n"),
       "a task line with 7"},
      {with("frames 2 1 12 4\n", "task 0 0 1 2 % povray\nframes 2 1 12 4\n"),
       "frames after the tasks"},
      {with("frames 2 1 12 4\n", "frames 2 1 12 4\nscene a b 1 1 % 1 1 % % 0 0 0 0 0 0\n"),
       "a scene after the frames"},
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
