// RAYTRACE and QWKTRACE on the headless panel, with a runner that records each command.
#include <gtest/gtest.h>

#include <csignal>

#include "panel_fixture.h"
#include "shell/ray.h"

namespace orv::test {
namespace {

using Args = std::vector<std::string>;

class TraceLauncher : public PanelFixture {
 protected:
  // A panel whose work list holds the given files, with POVRAY.DEF present so that every
  // label is filled.
  screen::Form& panel_with(std::vector<std::string> files, int count) {
    write("POVRAY.DEF", "+l/inc \r\n+lscenes \r\n");
    for (std::size_t i = 0; i < files.size(); ++i) session.settings.WorkFiles[i] = files[i];
    session.settings.WorkCount = static_cast<std::int16_t>(count);
    return start();
  }
  void press(std::string_view button) {
    click("Orvalis2", button);
    play();
  }
};

TEST_F(TraceLauncher, FullTraceRunsEachSlotInOrderAndCounts) {
  screen::Form& p = panel_with({"A.POV", "B.POV", "C.POV"}, 3);
  p.label("TrNum_Lbl").caption = " 9";  // an earlier run's count stays until the first ends
  std::vector<std::string> counter_during;
  runner.during_run = [&] {
    counter_during.push_back(panel().label("TrNum_Lbl").caption);
    EXPECT_FALSE(panel().visible);   // hidden while the tracer runs
    EXPECT_TRUE(backend.handed_over());
  };
  press("RT_Cmd");
  ASSERT_EQ(runner.runs.size(), 3u);
  EXPECT_EQ(runner.runs[0][1], "+iA.POV");
  EXPECT_EQ(runner.runs[1][1], "+iB.POV");
  EXPECT_EQ(runner.runs[2][1], "+iC.POV");
  EXPECT_EQ(counter_during, (std::vector<std::string>{" 9", " 1", " 2"}));
  EXPECT_EQ(p.label("TrNum_Lbl").caption, " 3");
  EXPECT_TRUE(p.visible);
  EXPECT_FALSE(backend.handed_over());
  EXPECT_EQ(backend.beeps(), 0);
  // Each command is shown on the terminal before the tracer's own output.
  ASSERT_FALSE(runner.announced.empty());
  EXPECT_EQ(runner.announced[0].rfind("povray +iA.POV -f -d +w +h -c -p -x ", 0), 0u);
}

TEST_F(TraceLauncher, ComposedArgumentsReachTheRunnerOneEachPiece) {
  screen::Form& p = panel_with({"my scene;$(x).pov"}, 1);
  p.label("OutFil_Lbl").caption = " t  Targa";
  p.check("Con_Chk").value = 1;
  press("RT_Cmd");
  ASSERT_EQ(runner.runs.size(), 1u);
  const Args& a = runner.runs[0];
  EXPECT_EQ(a[0], "povray");
  EXPECT_EQ(a[1], "+imy scene;$(x).pov");
  EXPECT_EQ(a[2], "+omy scene;$(x).tga");
  EXPECT_EQ(a[3], "+ft");
  EXPECT_EQ(a[7], "+c");
}

TEST_F(TraceLauncher, NothingRunsWithoutWorkFilesOrWithDisplayAndVerbose) {
  struct Case { const char* what; int count; bool vis, verb; int beeps; };
  for (const Case& c : {Case{"count 0", 0, false, false, 0},
                        Case{"display and verbose", 2, true, true, 1}}) {
    screen::Form& p = panel_with({"A.POV", "B.POV"}, c.count);
    p.check("Vis_Chk").value = c.vis;
    p.check("Verb_Chk").value = c.verb;
    const int before = backend.beeps();
    click("Orvalis2", "RT_Cmd");
    if (c.beeps) {
      backend.probe([&] {
        EXPECT_EQ(backend.beeps(), before + 1);
        bool shown = false;
        for (int r = 0; r < screen::kRows; ++r)
          shown |= backend.row_text(r).find("Please turn one setting off.") != std::string::npos;
        EXPECT_TRUE(shown);
      });
      backend.key(screen::Key::Enter);
    }
    play();
    EXPECT_TRUE(runner.runs.empty()) << c.what;
    EXPECT_EQ(backend.beeps() - before, c.beeps) << c.what;
    EXPECT_EQ(backend.hand_overs(), 0) << c.what;
    ui.unload("Orvalis2");
  }
}

TEST_F(TraceLauncher, NoInputFileWarnsOnBothButtons) {
  start();  // without POVRAY.DEF the input label stays empty
  for (const char* button : {"RT_Cmd", "QT_Cmd"}) {
    click("Orvalis2", button);
    backend.probe([&] {
      bool shown = false;
      for (int r = 0; r < screen::kRows; ++r)
        shown |= backend.row_text(r).find("Input File not selected!") != std::string::npos;
      EXPECT_TRUE(shown) << button;
    });
    backend.key(screen::Key::Enter);
    play();
  }
  EXPECT_TRUE(runner.runs.empty());
  EXPECT_EQ(backend.beeps(), 2);
}

TEST_F(TraceLauncher, QuickTraceUsesSlotZeroEvenWithAnEmptyWorkList) {
  screen::Form& p = panel_with({"OLD.POV"}, 0);
  p.check("Vis_Chk").value = 1;
  p.check("Verb_Chk").value = 1;  // the quick trace makes no display-and-verbose check
  press("QT_Cmd");
  ASSERT_EQ(runner.runs.size(), 1u);
  EXPECT_EQ(runner.runs[0], (Args{"povray", "+iOLD.POV", "+d03", "+w80", "+h60", "+f", "+q0",
                                  "-a", "-j", "+b30"}));
  EXPECT_EQ(p.label("TrNum_Lbl").caption, "");
}

TEST_F(TraceLauncher, ErrorOnWaitsForAKeyAfterEachTrace) {
  screen::Form& p = panel_with({"A.POV", "B.POV"}, 2);
  p.check("Sleep_Chk").value = 1;
  click("Orvalis2", "RT_Cmd");
  backend.key(screen::Key::Enter).key(screen::Key::Enter);  // one key after each trace
  play();
  EXPECT_EQ(runner.runs.size(), 2u);
  EXPECT_EQ(backend.key_waits(), 2);
  EXPECT_EQ(backend.pending(), 0u);
}

TEST_F(TraceLauncher, PovRay3GetsTheAdaptedArgumentsAndIsAskedOnce) {
  runner.version = "POV-Ray 3.7.0.10.unofficial";
  screen::Form& p = panel_with({"SCENE.POV"}, 1);
  p.label("OutFil_Lbl").caption = " d  Dump";
  press("RT_Cmd");
  press("QT_Cmd");
  ASSERT_EQ(runner.runs.size(), 2u);
  EXPECT_EQ(runner.runs[0], (Args{"povray", "+iSCENE.POV", "+oSCENE.ppm", "+fp", "-d", "-c", "-p",
                                  "-x", "+mv2.0", "-v", "+a", "+j", "+mb", "+l/inc",
                                  "+lscenes"}));
  EXPECT_EQ(runner.version_questions, 1);
  // The user sees both the composed command and what actually runs.
  ASSERT_GE(runner.announced.size(), 2u);
  EXPECT_EQ(runner.announced[1].rfind("running: povray +iSCENE.POV +oSCENE.ppm +fp", 0), 0u);
}

TEST_F(TraceLauncher, ATracerThatCannotStartIsReportedAndStopsTheRun) {
  runner.result = {false, -1, 0, "Cannot start povray: No such file or directory"};
  panel_with({"A.POV", "B.POV"}, 2);
  click("Orvalis2", "RT_Cmd");
  backend.probe([&] {
    bool shown = false;
    for (int r = 0; r < screen::kRows; ++r)
      shown |= backend.row_text(r).find("Cannot start povray") != std::string::npos;
    EXPECT_TRUE(shown);
  });
  backend.key(screen::Key::Enter);
  play();
  EXPECT_EQ(runner.runs.size(), 1u);
  EXPECT_EQ(panel().label("TrNum_Lbl").caption, "");
  EXPECT_TRUE(panel().visible);
}

TEST_F(TraceLauncher, CtrlCInTheTracerStopsTheWholeRun) {
  runner.result = {true, -1, SIGINT, ""};
  panel_with({"A.POV", "B.POV", "C.POV"}, 3);
  press("RT_Cmd");
  EXPECT_EQ(runner.runs.size(), 1u);
  EXPECT_EQ(backend.beeps(), 0);
  EXPECT_TRUE(panel().visible);
}

TEST_F(TraceLauncher, NoVersionAnswerIsAskedAgainAtTheNextTrace) {
  runner.version = "";
  panel_with({"A.POV"}, 1);
  press("QT_Cmd");
  runner.version = "POV-Ray 3.7.0.10";
  press("QT_Cmd");
  press("QT_Cmd");
  EXPECT_EQ(runner.version_questions, 2);
  ASSERT_EQ(runner.runs.size(), 3u);
  EXPECT_EQ(runner.runs[1].back(), "+lscenes");  // adapted once the answer came
}

TEST_F(TraceLauncher, AFailingTracerDoesNotStopTheLoop) {
  runner.result = {true, 1, 0, ""};
  panel_with({"A.POV", "B.POV"}, 2);
  press("RT_Cmd");
  EXPECT_EQ(runner.runs.size(), 2u);
  EXPECT_EQ(panel().label("TrNum_Lbl").caption, " 2");
}

}  // namespace
}  // namespace orv::test
