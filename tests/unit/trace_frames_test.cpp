// An animation's frames: the options the tracer's profile gives them, the names it gives
// their pictures, the ranges the warning names, and RAYTRACE with ANIMATE.CFG on and off.
#include <gtest/gtest.h>

#include <filesystem>

#include "panel_fixture.h"
#include "persist/animate_cfg.h"
#include "persist/cluster_cfg.h"
#include "shell/trace_buttons.h"
#include "trace/frames.h"
#include "trace/launcher.h"

namespace orv::test {
namespace {

using Args = std::vector<std::string>;
using trace::Animation;

// Gives the profile to the tests that need one particular dialect; the options test goes through
// all profiles instead.
const trace::TracerProfile& povray3() { return trace::profile(trace::Dialect::PovRay3); }

// Joins the pieces with nothing between them, so the expected strings also check the order of the
// options and the blank that ends each one.
std::string texts(const std::vector<trace::Piece>& pieces) {
  std::string t;
  for (const trace::Piece& p : pieces) t += p.text;
  return t;
}

TEST(TraceFrames, OptionsInTheProfilesWords) {
  struct Case {
    // An empty Animation stands for frames 1 to 12 with the clock from 0 to 1, no subset and not
    // cyclic, as the first case shows. The clock ends are text and reach the command as typed:
    // ".5" stays ".5".
    Animation a;
    const char* want;
  };
  const Case cases[] = {
      {{}, "+KFI1 +KFF12 +KI0 +KF1 "},
      {{.first_frame = 0, .last_frame = 239, .first_clock = "-1.5", .last_clock = ".5"},
       "+KFI0 +KFF239 +KI-1.5 +KF.5 "},
      {{.subset_first = 5, .subset_last = 6}, "+KFI1 +KFF12 +KI0 +KF1 +SF5 +EF6 "},
      {{.cyclic = true}, "+KFI1 +KFF12 +KI0 +KF1 +KC "},
  };
  for (const Case& c : cases) {
    // The same words are expected from every profile, so a profile that spells these options
    // differently fails here.
    for (const trace::TracerProfile& tracer : trace::profiles())
      EXPECT_EQ(texts(trace::frame_pieces(c.a, tracer)), c.want);
  }
}

TEST(TraceFrames, TheClockRangeTakesTheClockValuesPlace) {
  trace::PanelValues v;
  v.clk = "0.25";
  const trace::Command still = trace::full_trace_command(v, "spin.pov");
  // Must be an assertion that stops the test: if the option were missing, the erase() below would
  // be given npos and throw.
  ASSERT_NE(still.text().find("+k0.25 "), std::string::npos);
  const trace::Command moving = trace::animated_command(still, Animation{}, povray3());
  EXPECT_EQ(moving.text().find("+k0.25"), std::string::npos);
  // Everything else stays as composed, in its order, the frame options after it.
  std::string without_clock = still.text();
  // 7 is the length of "+k0.25 " with its blank, so no double blank is left behind.
  without_clock.erase(without_clock.find("+k0.25 "), 7);
  EXPECT_EQ(moving.text(), without_clock + "+KFI1 +KFF12 +KI0 +KF1 ");
}

// Each name checked against Debian's POV-Ray 3.7.0.10 (the frames it wrote for a scene
// spin.pov with +ospin.tga, or with no +o and +f).
TEST(TraceFrames, FramesAreNamedAsPovRayNamesThem) {
  struct Case {
    Animation a;
    const char* picture;
    int number;
    // The width comes from the last frame of the range, not from the frame being named: in 95 to
    // 105, frame 95 becomes "095".
    const char* want;
  };
  const Case cases[] = {
      {{.first_frame = 1, .last_frame = 12}, "spin.tga", 1, "spin01.tga"},
      {{.first_frame = 1, .last_frame = 12}, "spin.tga", 12, "spin12.tga"},
      {{.first_frame = 1, .last_frame = 5}, "spin.tga", 2, "spin2.tga"},
      {{.first_frame = 1, .last_frame = 9}, "spin.tga", 1, "spin1.tga"},
      {{.first_frame = 1, .last_frame = 10}, "spin.tga", 1, "spin01.tga"},
      {{.first_frame = 1, .last_frame = 100}, "spin.tga", 2, "spin002.tga"},
      {{.first_frame = 95, .last_frame = 105}, "spin.tga", 95, "spin095.tga"},
      {{.first_frame = 1, .last_frame = 1000}, "spin.tga", 1, "spin0001.tga"},
      {{.first_frame = 1, .last_frame = 120}, "spin.tga", 5, "spin005.tga"},
      // Cyclic: padded as if one frame more came after the last.
      {{.first_frame = 1, .last_frame = 9, .cyclic = true}, "spin.png", 5, "spin05.png"},
      {{.first_frame = 1, .last_frame = 5, .cyclic = true}, "spin.tga", 1, "spin1.tga"},
      {{.first_frame = 1, .last_frame = 99, .cyclic = true}, "spin.tga", 1, "spin001.tga"},
      // The extension is the name's own, not a folder's.
      {{.first_frame = 1, .last_frame = 12}, "out.d/spin", 3, "out.d/spin03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // Two steps: frame_digits() finds the width for the whole range, then frame_file() puts the
    // padded number before the extension, or at the end if there is none. For a cyclic 1 to 99 the
    // width is that of 100, so frame 1 gives "spin001.tga"; for a cyclic 1 to 5 it is that of 6,
    // which is still one digit.
    EXPECT_EQ(trace::frame_file(c.picture, c.number, trace::frame_digits(c.a, povray3())), c.want);
  }
}

TEST(TraceFrames, ASubsetKeepsItsNumbersWithinTheRange) {
  // POV-Ray renders the subset's frames that lie in the range: +KFI3 +SF1 +EF4 gives 3, 4.
  const trace::FrameList list =
      trace::plan_frames({.first_frame = 3, .last_frame = 12, .subset_first = 1, .subset_last = 4},
                         "spin.tga", povray3());
  // Stops the test on a wrong count, since the next lines index the list.
  ASSERT_EQ(list.frames.size(), 2u);
  EXPECT_EQ(list.frames[0].file, "spin03.tga");
  EXPECT_EQ(list.frames[1].file, "spin04.tga");
  // The total counts the full range, 12 - 3 + 1 = 10, and not the two frames that the subset
  // leaves to render.
  EXPECT_EQ(list.total(), 10);
}

// Two neighbours are enough for a dash ("7-8"), a lone number stands by itself, and an empty list
// gives an empty string.
TEST(TraceFrames, RangesJoinNeighbours) {
  struct Case {
    std::vector<int> numbers;
    const char* want;
  };
  const Case cases[] = {
      {{}, ""},
      {{7}, "7"},
      {{7, 8, 9, 10, 11, 12}, "7-12"},
      {{3, 5, 7, 8}, "3, 5, 7-8"},
      {{1, 2, 4, 5, 6, 9}, "1-2, 4-6, 9"},
  };
  for (const Case& c : cases) EXPECT_EQ(trace::frame_ranges(c.numbers), c.want);
}

// Frames are grouped by their reason and not by their position: 7-8 and 10 share one line although
// frame 9 between them was written.
TEST(TraceFrames, FailedFramesAreGroupedByHowTheyFailed) {
  trace::TraceRecord r;
  r.scene = "spin.pov";
  r.frames = trace::plan_frames({}, "spin.tga", povray3());
  for (trace::Frame& f : r.frames->frames) {
    // Leaves 7, 8 and 10 failed with the exit status, and 11 and 12 with the timeout.
    f.written = f.number <= 6 || f.number == 9;
    if (!f.written) f.why = f.number < 11 ? "povray exit status 1" : "TIMEOUT";
  }
  EXPECT_EQ(trace::failed_frame_lines(r),
            (std::vector<std::string>{"spin.pov frames 7-8, 10 of 12: povray exit status 1",
                                      "spin.pov frames 11-12 of 12: TIMEOUT"}));
  EXPECT_EQ(trace::done_frames(*r.frames), "1-6, 9");
  // The index is the frame number less one, so these four lines mark frames 10, 7, 8 and 12 as
  // written. They keep their old why, which must not be reported any more. With only frame 11
  // left, the wording changes to the singular "frame".
  r.frames->frames[9].written = true;
  r.frames->frames[6].written = true;
  r.frames->frames[7].written = true;
  r.frames->frames[11].written = true;
  EXPECT_EQ(trace::failed_frame_lines(r),
            (std::vector<std::string>{"spin.pov frame 11 of 12: TIMEOUT"}));
}

// Runs RAYTRACE through the panel with one work file. Tests write their configuration files and
// set up the runner before panel_with() starts the panel.
class AnimatedRaytrace : public PanelFixture {
 protected:
  // The captions are set last because they belong to the form that start() returns. They end up in
  // the command as +ft and +k0.5, without their leading blank.
  screen::Form& panel_with(const std::string& file) {
    write("POVRAY.DEF", "+l/inc \r\n+lscenes \r\n");
    session.settings.WorkFiles[0] = file;
    session.settings.WorkCount = 1;
    screen::Form& p = start();
    p.label("OutFil_Lbl").caption = " t  Targa";
    p.label("ClkVal_Lbl").caption = " 0.5";
    return p;
  }
  // For runs that meet no message box. Tests that expect one click for themselves, then queue a
  // probe and the Enter key that closes the box before they call play().
  void raytrace() {
    click("Orvalis2", "RT_Cmd");
    play();
  }
};

TEST_F(AnimatedRaytrace, OffOrNoFileRunsTheComposedCommandExactly) {
  // The pass without a file has to come first, because the file written in the second pass stays.
  for (const bool with_file : {false, true}) {
    SCOPED_TRACE(with_file);
    if (with_file) write("ANIMATE.CFG", persist::compose_animation({.on = false}));
    // Each pass expects exactly one run, so the first pass's run must not be counted again.
    runner.runs.clear();
    panel_with("spin.pov");
    raytrace();
    ASSERT_EQ(runner.runs.size(), 1u);
    EXPECT_EQ(runner.runs[0].back(), "+k0.5");
    ASSERT_EQ(session.last_run.records.size(), 1u);
    // An empty frames marks a record of a single picture, not of an animation.
    EXPECT_FALSE(session.last_run.records[0].frames);
    EXPECT_EQ(session.last_run.records[0].command,
              "povray +ispin.pov +ospin.tga +ft -d +w +h -c -p -x +mv2.0 -v +q +b +sr +er +a +j "
              "+r +mb +k0.5 ");
    // Takes the panel down so that the second pass does not start with the first one still loaded.
    ui.unload("Orvalis2");
  }
}

TEST_F(AnimatedRaytrace, OnAddsTheFrameOptionsInPlaceOfTheClock) {
  write("ANIMATE.CFG", persist::compose_animation(
                           {.on = true, .subset_first = "5", .subset_last = "6", .cyclic = true}));
  runner.version = "POV-Ray 3.7.0.10";
  // The pictures are made while the tracer runs, so they count as frames written by this run. Only
  // 5 and 6 are needed, because the subset leaves no others to wait for.
  runner.during_run = [&] {
    write("spin05.tga", "frame");
    write("spin06.tga", "frame");
  };
  panel_with("spin.pov");
  raytrace();
  EXPECT_EQ(backend.beeps(), 0) << "every frame was written: no warning";
  ASSERT_EQ(runner.runs.size(), 1u);
  const Args& a = runner.runs[0];
  EXPECT_EQ(std::find(a.begin(), a.end(), "+k0.5"), a.end());
  const Args frames = {"+KFI1", "+KFF12", "+KI0", "+KF1", "+SF5", "+EF6", "+KC"};
  // Searches for the options as one unbroken sequence, so a missing, reordered or separated option
  // fails.
  EXPECT_NE(std::search(a.begin(), a.end(), frames.begin(), frames.end()), a.end());
  const trace::TraceRecord& r = session.last_run.records[0];
  ASSERT_TRUE(r.frames);
  ASSERT_EQ(r.frames->frames.size(), 2u);
  EXPECT_EQ(r.frames->frames[0].file, "spin05.tga");
  EXPECT_TRUE(r.succeeded());
  // The search is case-sensitive: it finds a left-over clock value such as +k0.5 but not +KFI1 or
  // +KC.
  EXPECT_EQ(r.command.find("+k"), std::string::npos);
}

TEST_F(AnimatedRaytrace, FramesWrittenAreTheRunsAndTheRestAreWarnedAsRanges) {
  write("ANIMATE.CFG", persist::compose_animation({.on = true}));
  // A picture that is there before the run. It must not make frame 9 count as done.
  write("spin09.tga", "an older run's frame");
  runner.version = "POV-Ray 3.7.0.10";
  runner.result = {true, 1, 0, ""};
  runner.result.output = "File 'spin.pov' line 9: Parse Error: late\r\n";
  // The tracer writes frames 1 to 6, then fails.
  runner.during_run = [&] {
    // The fixed "0" gives the right two-digit names only because n stays below 10 and the range
    // ends at 12.
    for (int n = 1; n <= 6; ++n) write("spin0" + std::to_string(n) + ".tga", "frame");
  };
  panel_with("spin.pov");
  click("Orvalis2", "RT_Cmd");
  // The probe checks the screen while the warning is up; the Enter queued after it closes the box.
  backend.probe([&] {
    EXPECT_TRUE(backend.shows("A trace did not succeed:"));
    EXPECT_TRUE(
        backend.shows("spin.pov frames 7-12 of 12: povray exit status 1 - Parse Error at line 9"));
  });
  backend.key(screen::Key::Enter);
  play();
  const trace::TraceRecord& r = session.last_run.records[0];
  ASSERT_TRUE(r.frames);
  for (const trace::Frame& f : r.frames->frames) {
    SCOPED_TRACE(f.file);
    // written and after.exists differ for frame 9 alone: its file is there after the run, but the
    // run did not make it. That is why the warning says 7-12 and not 7-8, 10-12.
    EXPECT_EQ(f.written, f.number <= 6);
    EXPECT_EQ(f.after.exists, f.number <= 6 || f.number == 9);
  }
  EXPECT_EQ(read("spin09.tga"), "an older run's frame");
}

// Nothing is traced here. The record is built by hand and placed in the session before the panel
// starts, and F5 then opens the results from it.
TEST_F(AnimatedRaytrace, TraceResultsShowEachScenesFramesDoneAndFailed) {
  trace::TraceRecord r;
  r.scene = "spin.pov";
  r.ending = trace::Ending::Exited;
  r.exit_status = 1;
  r.output = "File 'spin.pov' line 9: Parse Error: late\r\n";
  r.output_file = "spin.tga";
  r.frames = trace::plan_frames({}, "spin.tga", povray3());
  for (trace::Frame& f : r.frames->frames) {
    f.written = f.number <= 6;
    if (!f.written) f.why = "povray exit status 1 - Parse Error at line 9";
  }
  session.last_run.records = {r};
  start();
  backend.key(screen::Key::F5);
  play();
  ASSERT_NE(ui.loaded("Results"), nullptr);
  EXPECT_TRUE(backend.shows("6 of 12 frames"));
  EXPECT_TRUE(backend.shows("Frames done: 1-6 of 12"));
  EXPECT_TRUE(
      backend.shows("Failed: spin.pov frames 7-12 of 12: povray exit status 1 - Parse Error at"));
  // The tracer's own message must be shown too, beside the shortened reason in the "Failed" line.
  EXPECT_TRUE(backend.shows("File 'spin.pov' line 9: Parse Error: late"));
}

// The cluster takes animations: with a batch engine chosen, the frames go to it (here one
// whose configuration file is missing, so nothing is submitted) and nothing runs here, with
// no ADVICE before it. The frame tasks themselves are checked with a fake executor
// (cluster_watch_test.cpp) and on a real Slurm (tests/e2e/cluster_test.cpp).
TEST_F(AnimatedRaytrace, WithTheClusterChosenTheAnimationGoesToTheCluster) {
  write("ANIMATE.CFG", persist::compose_animation({.on = true}));
  // The path must not exist: the submission then fails before it reaches a cluster, so the test
  // needs no Slurm.
  write("CLUSTER.CFG", persist::compose_cluster({.engine = persist::Engine::Slurm,
                                                 .slurm_conf = "/nonexistent/slurm.conf"}));
  panel_with("spin.pov");
  click("Orvalis2", "RT_Cmd");
  backend.probe([&] {
    EXPECT_FALSE(backend.shows("ADVICE"));
    EXPECT_TRUE(backend.shows("The run could not be submitted to Slurm:"));
    EXPECT_TRUE(backend.shows("/nonexistent/slurm.conf does not exist"));
    EXPECT_TRUE(backend.shows("Nothing was traced."));
  });
  backend.key(screen::Key::Enter);
  play();
  EXPECT_TRUE(runner.runs.empty()) << "nothing is run here";
  // A failed submission still leaves its record. Ending is NotStarted, and as no frame is written,
  // failed_frames() names the whole default range, 1-12.
  ASSERT_EQ(session.last_run.records.size(), 1u);
  const trace::TraceRecord& r = session.last_run.records[0];
  EXPECT_EQ(r.ending, trace::Ending::NotStarted);
  ASSERT_TRUE(r.frames) << "the frames are told as not started";
  EXPECT_EQ(trace::failed_frames(*r.frames), "1-12");
}

TEST_F(AnimatedRaytrace, ADamagedFileIsAdvisedAndOnePictureIsTraced) {
  // This one line is not accepted as a complete file, so its "on" has no effect and the advice
  // appears.
  write("ANIMATE.CFG", "animate=on\r\n");
  panel_with("spin.pov");
  click("Orvalis2", "RT_Cmd");
  backend.probe([&] {
    EXPECT_TRUE(backend.shows("ADVICE"));
    EXPECT_TRUE(backend.shows("One picture per scene is traced until it is saved again."));
  });
  // Closes the advice, after which the run goes ahead. Its last argument is the clock value again,
  // as for a still picture, and no frame options follow.
  backend.key(screen::Key::Enter);
  play();
  ASSERT_EQ(runner.runs.size(), 1u);
  EXPECT_EQ(runner.runs[0].back(), "+k0.5");
}

}  // namespace
}  // namespace orv::test
