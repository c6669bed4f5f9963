// RAYTRACE and QWKTRACE on the headless panel, with a runner that records each command.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <vector>

#include "panel_fixture.h"
#include "shell/ray.h"
#include "shell/trace_buttons.h"
#include "trace/launcher.h"
#include "trace/terminal_text.h"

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
    EXPECT_FALSE(panel().visible);  // hidden while the tracer runs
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
  struct Case {
    const char* what;
    int count;
    bool vis, verb;
    int beeps;
  };
  for (const Case& c :
       {Case{"count 0", 0, false, false, 0}, Case{"display and verbose", 2, true, true, 1}}) {
    screen::Form& p = panel_with({"A.POV", "B.POV"}, c.count);
    p.check("Vis_Chk").value = c.vis;
    p.check("Verb_Chk").value = c.verb;
    const int before = backend.beeps();
    click("Orvalis2", "RT_Cmd");
    if (c.beeps) {
      backend.probe([&] {
        EXPECT_EQ(backend.beeps(), before + 1);
        EXPECT_TRUE(backend.shows("Please turn one setting off."));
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
    backend.probe([&] { EXPECT_TRUE(backend.shows("Input File not selected!")) << button; });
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
  EXPECT_EQ(runner.runs[0],
            (Args{"povray", "+iOLD.POV", "+d03", "+w80", "+h60", "+f", "+q0", "-a", "-j", "+b30"}));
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
                                  "-x", "-v", "+a", "+j", "+mb", "+l/inc", "+lscenes"}));
  EXPECT_EQ(runner.version_questions, 1);
  // The user sees both the composed command and what actually runs.
  ASSERT_GE(runner.announced.size(), 2u);
  EXPECT_EQ(runner.announced[1].rfind("running: povray +iSCENE.POV +oSCENE.ppm +fp", 0), 0u);
}

TEST_F(TraceLauncher, ATracerThatCannotStartIsReportedAndStopsTheRun) {
  runner.result = {false, -1, 0, "Cannot start povray: No such file or directory"};
  panel_with({"A.POV", "B.POV"}, 2);
  click("Orvalis2", "RT_Cmd");
  backend.probe([&] { EXPECT_TRUE(backend.shows("Cannot start povray")); });
  backend.key(screen::Key::Enter);
  play();
  EXPECT_EQ(runner.runs.size(), 1u);
  EXPECT_EQ(panel().label("TrNum_Lbl").caption, "");
  EXPECT_TRUE(panel().visible);
}

// Ctrl-C ends the whole run, whether the tracer died of SIGINT or caught it and exited with
// status 2 as POV-Ray 3.7 does; the scenes never reached are named as not started.
TEST_F(TraceLauncher, CtrlCInTheTracerStopsTheWholeRun) {
  struct Case {
    trace::RunResult result;
    const char* how;
  };
  for (const Case& c : {Case{{true, -1, SIGINT, ""}, "A.POV: killed by signal 2 - interrupted"},
                        Case{{true, 2, 0, ""}, "A.POV: povray exit status 2 - interrupted"}}) {
    runner.runs.clear();
    boxes.clear();
    runner.result = c.result;
    panel_with({"A.POV", "B.POV", "C.POV"}, 3);
    click("Orvalis2", "RT_Cmd");
    expect_box({screen::Key::Enter});
    play();
    EXPECT_EQ(runner.runs.size(), 1u) << c.how;
    ASSERT_EQ(boxes.size(), 1u) << c.how;
    EXPECT_EQ(boxes[0].title, "WARNING");
    EXPECT_EQ(boxes[0].rows,
              (std::vector<std::string>{"3 of 3 traces did not succeed:", c.how,
                                        "B.POV: not started - the run was stopped by Ctrl-C",
                                        "C.POV: not started - the run was stopped by Ctrl-C",
                                        "F5 shows the tracer's messages."}));
    ASSERT_EQ(session.last_run.records.size(), 3u);
    EXPECT_EQ(session.last_run.records[2].ending, trace::Ending::NotStarted);
    EXPECT_EQ(panel().label("TrNum_Lbl").caption, " 1");
    EXPECT_TRUE(panel().visible);
    ui.unload("Orvalis2");
  }
}

// A Ctrl-C typed while a trace ran ends the run, whatever the tracer did with it: POV-Ray,
// done rendering, prints "received signal SIGINT" and exits 0. The fault this prevents: the
// run going on with every remaining scene after the user asked it to stop.
TEST_F(TraceLauncher, ACtrlCTypedEndsTheRunWhateverTheExitStatus) {
  struct Case {
    trace::RunResult result;
    std::vector<std::string> rows;
  };
  const std::string b = "B.POV: not started - the run was stopped by Ctrl-C";
  for (const Case& c :
       {Case{{true, 0, 0, "", "", false, 0, true},
             {"A trace did not succeed:", b, "F5 shows the tracer's messages."}},
        Case{{true, 1, 0, "", "", false, 0, true},
             {"2 of 2 traces did not succeed:", "A.POV: povray exit status 1 - stopped by Ctrl-C",
              b, "F5 shows the tracer's messages."}}}) {
    SCOPED_TRACE(c.rows[1]);
    runner.runs.clear();
    boxes.clear();
    runner.result = c.result;
    panel_with({"A.POV", "B.POV"}, 2);
    click("Orvalis2", "RT_Cmd");
    expect_box({screen::Key::Enter});
    play();
    EXPECT_EQ(runner.runs.size(), 1u) << "B.POV never ran";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "WARNING");
    EXPECT_EQ(boxes[0].rows, c.rows);
    EXPECT_TRUE(session.last_run.records[0].interrupt_typed);
    ui.unload("Orvalis2");
  }
}

// At the "Error On" pause Ctrl-C ends the run as Esc does; any other key goes on. The fault
// this prevents: Ctrl-C at the pause taken for "next scene".
TEST_F(TraceLauncher, CtrlCAtThePauseEndsTheRunAsEscDoes) {
  const struct {
    const char* what;
    screen::KeyEvent key;
    std::size_t runs;
  } cases[] = {
      {"Esc", {screen::Key::Esc}, 1},
      {"Ctrl-C", {screen::Key::Char, U'\x03'}, 1},
      {"c", {screen::Key::Char, U'c'}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    runner.runs.clear();
    boxes.clear();
    screen::Form& p = panel_with({"A.POV", "B.POV"}, 2);
    p.check("Sleep_Chk").value = 1;
    click("Orvalis2", "RT_Cmd");
    backend.push(c.key);
    if (c.runs == 2) backend.key(screen::Key::Enter);  // the pause after the last scene
    if (c.runs == 1) expect_box({screen::Key::Enter});
    play();
    EXPECT_EQ(runner.runs.size(), c.runs);
    if (c.runs == 1) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].rows.at(1), "B.POV: not started - the run was stopped at the pause");
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    ui.unload("Orvalis2");
  }
}

// One ending, one wording and one time in the three places that show it: the pause line,
// the warning and TRACE RESULTS. The fault this prevents: "failed, exit status 1" in one
// place for "povray exit status 1" in another, and a time rounded here and cut there.
TEST_F(TraceLauncher, ThePauseTheWarningAndTraceResultsWordAnEndingAlike) {
  runner.result = {true, 1, 0, "", "File 'B.POV' line 2: Parse Error: No matching }\r\n"};
  screen::Form& p = panel_with({"B.POV"}, 1);
  p.check("Sleep_Chk").value = 1;
  click("Orvalis2", "RT_Cmd");
  backend.key(screen::Key::Enter);
  expect_box({screen::Key::Enter});
  play();
  ASSERT_FALSE(runner.announced.empty());
  EXPECT_EQ(runner.announced.back(),
            "B.POV: povray exit status 1 - Parse Error at line 2 (1 of 1), 0.0 s - any key: back "
            "to the panel");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rows.at(1), "B.POV: povray exit status 1 - Parse Error at line 2");
  backend.key(screen::Key::F5);
  play();
  const screen::Form* results = ui.loaded("Results");
  ASSERT_TRUE(results);
  EXPECT_EQ(results->list("Scene_Lst").entry(0),
            " B.POV          povray exit status 1       0.0 s    none");
}

// Times: tenths of a second, then minutes and seconds, then hours, each rounded to the
// nearest with a half going to the even neighbour.
TEST(TraceEnding, DurationsRoundOneWay) {
  const struct {
    long ms;
    const char* text;
  } cases[] = {
      {0, "0.0 s"},         {49, "0.0 s"},          {50, "0.0 s"},          {51, "0.1 s"},
      {150, "0.2 s"},       {250, "0.2 s"},         {1'234, "1.2 s"},       {1'250, "1.2 s"},
      {1'260, "1.3 s"},     {12'345, "12.3 s"},     {12'350, "12.4 s"},     {59'949, "59.9 s"},
      {59'950, "1:00"},     {75'000, "1:15"},       {75'500, "1:16"},       {76'500, "1:16"},
      {3'599'499, "59:59"}, {3'599'500, "1:00:00"}, {3'725'000, "1:02:05"}, {-5, "0.0 s"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(trace::duration_text(std::chrono::milliseconds(c.ms)), c.text) << c.ms;
}

TEST_F(TraceLauncher, NoVersionAnswerIsAskedOnlyOnce) {
  runner.version = "";
  panel_with({"A.POV"}, 1);
  press("QT_Cmd");
  runner.version = "POV-Ray 3.7.0.10";
  press("QT_Cmd");
  press("QT_Cmd");
  EXPECT_EQ(runner.version_questions, 1);
  ASSERT_EQ(runner.runs.size(), 3u);
  EXPECT_EQ(runner.runs[2].back(), "+b30");  // still run as composed for another program
}

// The loop and the counter go on as always past a failed trace; at the end one warning,
// with the beep first, names each scene that failed and how.
TEST_F(TraceLauncher, FailedTracesAreNamedInOneWarningAtTheEnd) {
  runner.results = {
      {true, 0, 0, ""},
      {true, 1, 0, "", "File 'B.POV' line 2: Parse Error: No matching } in 'sphere'\r\n"},
      {true, -1, SIGKILL, ""}};
  panel_with({"A.POV", "B.POV", "C.POV"}, 3);
  click("Orvalis2", "RT_Cmd");
  expect_box({screen::Key::Enter});
  play();
  EXPECT_EQ(runner.runs.size(), 3u);
  EXPECT_EQ(panel().label("TrNum_Lbl").caption, " 3");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "WARNING");
  EXPECT_EQ(boxes[0].beeps_before, 1);
  EXPECT_EQ(
      boxes[0].rows,
      (std::vector<std::string>{
          "2 of 3 traces did not succeed:", "B.POV: povray exit status 1 - Parse Error at line 2",
          "C.POV: killed by signal 9", "F5 shows the tracer's messages."}));
  // Every trace is recorded for the rest of the run.
  const auto& records = session.last_run.records;
  ASSERT_EQ(records.size(), 3u);
  EXPECT_FALSE(session.last_run.quick);
  EXPECT_TRUE(records[0].succeeded());
  EXPECT_EQ(records[1].scene, "B.POV");
  EXPECT_EQ(records[1].exit_status, 1);
  EXPECT_NE(records[1].output.find("Parse Error"), std::string::npos);
  EXPECT_EQ(records[2].ending, trace::Ending::Signalled);
  EXPECT_EQ(records[2].signal, SIGKILL);
  EXPECT_EQ(records[0].argv, runner.runs[0]);
  EXPECT_EQ(records[0].command.rfind("povray +iA.POV -f ", 0), 0u);
}

TEST_F(TraceLauncher, ARunThatSucceedsShowsNoBox) {
  panel_with({"A.POV", "B.POV"}, 2);
  press("RT_Cmd");
  EXPECT_EQ(backend.beeps(), 0);
  EXPECT_EQ(backend.pending(), 0u);
  ASSERT_EQ(session.last_run.records.size(), 2u);
  for (const auto& record : session.last_run.records) EXPECT_TRUE(record.succeeded());
}

// A long list of failures stays inside the box: each line cut to its width, and the list
// ends with how many more there are.
TEST(TraceFailureText, LongListsAreCutToFitTheBox) {
  trace::TraceRun run;
  for (int i = 0; i < 12; ++i) {
    trace::TraceRecord r;
    r.scene = std::string(100, static_cast<char>('A' + i)) + ".POV";
    r.ending = trace::Ending::Exited;
    r.exit_status = 1;
    run.records.push_back(r);
  }
  const std::string text = shell::failure_text(run);
  std::vector<std::string> rows;
  for (std::size_t at = 0, end; at <= text.size(); at = end + 2) {
    end = std::min(text.find("\r\n", at), text.size());
    rows.push_back(text.substr(at, end - at));
  }
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0], "12 of 12 traces did not succeed:");
  for (std::size_t i = 1; i < 8; ++i) {
    EXPECT_EQ(rows[i].size(), 76u) << rows[i];
    EXPECT_TRUE(rows[i].ends_with("...")) << rows[i];
  }
  EXPECT_EQ(rows[8], "and 5 more");
  EXPECT_EQ(rows[9], "F5 shows the tracer's messages.");
}

// "Error On": the pause after each trace says which scene finished, how and where the run
// stands; Esc there ends the run, any other key goes on.
TEST_F(TraceLauncher, ThePauseNamesTheSceneAndEscStopsTheRun) {
  runner.results = {{true, 0, 0, ""}, {true, 1, 0, ""}};
  screen::Form& p = panel_with({"A.POV", "B.POV", "C.POV"}, 3);
  p.check("Sleep_Chk").value = 1;
  click("Orvalis2", "RT_Cmd");
  backend.key(screen::Key::Enter);  // after A: go on
  backend.key(screen::Key::Esc);    // after B: stop
  expect_box({screen::Key::Enter});
  play();
  EXPECT_EQ(runner.runs.size(), 2u);
  EXPECT_EQ(backend.key_waits(), 2);
  std::vector<std::string> pauses;
  for (const std::string& line : runner.announced)
    if (line.find(" of 3)") != std::string::npos) pauses.push_back(line);
  ASSERT_EQ(pauses.size(), 2u);
  EXPECT_EQ(pauses[0], "A.POV done (1 of 3), 0.0 s - any key: next scene, Esc: stop the run");
  EXPECT_EQ(pauses[1],
            "B.POV: povray exit status 1 (2 of 3), 0.0 s - any key: next scene, Esc: stop the run");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rows[2], "C.POV: not started - the run was stopped at the pause");
  EXPECT_EQ(p.label("TrNum_Lbl").caption, " 2");
  ASSERT_EQ(session.last_run.records.size(), 3u);

  // The quick trace's one scene is also its last: a key goes back to the panel.
  runner.results.clear();
  runner.announced.clear();
  click("Orvalis2", "QT_Cmd");
  backend.key(screen::Key::Esc);
  play();
  EXPECT_TRUE(session.last_run.quick);
  ASSERT_FALSE(runner.announced.empty());
  EXPECT_EQ(runner.announced.back(), "A.POV done (1 of 1), 0.0 s - any key: back to the panel");
}

// A name from outside never reaches the terminal as control codes: the line shown before
// the tracer's output escapes them, while the tracer gets the name byte for byte.
TEST_F(TraceLauncher, TheAnnouncedCommandEscapesControlCodes) {
  const std::string name = "\x1b]0;title\x07x\x1b]52;c;cHduZWQ=\x07\x1b[2J\xc2\x9b\x9b\xff.pov";
  panel_with({name}, 1);
  press("QT_Cmd");
  ASSERT_EQ(runner.runs.size(), 1u);
  EXPECT_EQ(runner.runs[0][1], "+i" + name);
  ASSERT_FALSE(runner.announced.empty());
  EXPECT_EQ(
      runner.announced[0],
      "povray +i\\e]0;title\\x07x\\e]52;c;cHduZWQ=\\x07\\e[2J\\x9b\\x9b?.pov +d03 +w80 +h60 +f "
      "+q0 -a -j +b30");
}

TEST(TracePrintable, EscapesControlsAndCapsTheLine) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain text, caf\xc3\xa9", "plain text, caf\xc3\xa9"},
      {"a\x1b[31mred", "a\\e[31mred"},
      {"cr\rlf\ntab\tdel\x7f", "cr\\rlf\\ntab\\tdel\\x7f"},
      {"c1 \xc2\x9b and \x9b", "c1 \\x9b and \\x9b"},
      {"bad \xff\xfe \xc3 \xe2\x82", "bad ?? ? ?\\x82"},  // a lone C1 byte is a control too
      {"overlong \xc0\xaf surrogate \xed\xa0\x80", "overlong ?? surrogate ??\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(trace::printable(c.in), c.out) << c.in;
  const std::string huge(100000, 'x');
  EXPECT_EQ(trace::printable(huge), std::string(4096, 'x') + "...");
}

// The plain start of a text: printable ASCII, found thirty-two or sixteen bytes at a time;
// every kind of byte that ends it, at every place in and after the first blocks.
TEST(TracePlainPrefix, EndsAtTheFirstByteTheTerminalWouldNotShowAsItStands) {
  for (const char odd : {'\n', '\r', '\x1b', '\t', '\0', '\x7f', '\x80', '\x9b', '\xc3', '\xff'}) {
    for (std::size_t at = 0; at < 70; ++at) {
      std::string text(70, 'a');
      text[at] = odd;
      EXPECT_EQ(trace::plain_ascii_prefix(text), at) << static_cast<int>(odd) << " at " << at;
    }
  }
  EXPECT_EQ(trace::plain_ascii_prefix(std::string(37, ' ') + "~"), 38u);
  EXPECT_EQ(trace::plain_ascii_prefix(std::string(70, 'z')), 70u);
  EXPECT_EQ(trace::plain_ascii_prefix(""), 0u);
}

// A name POV-Ray 3 cannot read even quoted is refused before anything runs, with a warning
// naming it.
TEST_F(TraceLauncher, ANamePovRay3CannotReadIsRefusedBeforeAnythingRuns) {
  runner.version = "POV-Ray 3.7.0.10";
  panel_with({"A.POV", "my \"ball\".pov"}, 2);
  click("Orvalis2", "RT_Cmd");
  expect_box({screen::Key::Enter});
  play();
  EXPECT_TRUE(runner.runs.empty());
  EXPECT_EQ(backend.hand_overs(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "WARNING");
  EXPECT_EQ(boxes[0].beeps_before, 1);
  EXPECT_EQ(boxes[0].rows, (std::vector<std::string>{
                               "POV-Ray cannot read this name, even quoted:", "my \"ball\".pov",
                               "(it holds a double quote)", "Nothing was traced."}));
  ASSERT_EQ(session.last_run.records.size(), 2u);
  EXPECT_EQ(session.last_run.records[0].ending, trace::Ending::NotStarted);
}

// A name from outside shows one way in every box: controls and line breaks as escapes
// (\e, \r, \n, \x9b), a byte that is no UTF-8 as '?', so no name adds rows of its own or
// shows a stray byte as another character in one box than in the next. Before, the
// refusal WARNING took a line break as a row of its own and a lone 0xff showed as it came.
TEST_F(TraceLauncher, ANameShowsEscapedTheSameWayInEveryBox) {
  runner.version = "POV-Ray 3.7.0.10";
  const struct {
    std::string name, shown;
  } cases[] = {
      {"odd\xff\".pov", "odd?\".pov"},
      {"two\r\nrows\".pov", "two\\r\\nrows\".pov"},
      {"lf\nonly\".pov", "lf\\nonly\".pov"},
      {"t\x1b]0;title\x07\".pov", "t\\e]0;title\\x07\".pov"},
      {"c1\xc2\x9b\x9b\".pov", "c1\\x9b\\x9b\".pov"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    boxes.clear();
    panel_with({c.name}, 1);
    click("Orvalis2", "RT_Cmd");
    expect_box({screen::Key::Enter});
    play();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rows,
              (std::vector<std::string>{"POV-Ray cannot read this name, even quoted:", c.shown,
                                        "(it holds a double quote)", "Nothing was traced."}));
    EXPECT_EQ(shell::shortened_name(c.name), c.shown);
    EXPECT_EQ(shell::file_message("Cannot write " + c.name + ": Permission denied", c.name, false),
              "Cannot write " + c.shown + ":\r\nPermission denied");
    EXPECT_EQ(shell::file_message("Cannot write " + c.name + ": no room", "other", false),
              "Cannot write " + c.shown + ": no room");
    EXPECT_EQ(shell::name_shown_in("Cannot read directory " + c.name + ":\r\nNo such file", c.name),
              "Cannot read directory " + c.shown + ":\r\nNo such file");
    ASSERT_FALSE(session.last_run.records.empty());
    EXPECT_EQ(session.last_run.records[0].error,
              "POV-Ray cannot read the name " + c.shown + " (it holds a double quote)");
  }
}

}  // namespace
}  // namespace orv::test
