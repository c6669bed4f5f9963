// Tracing through the real program: work files chosen with the mouse, then RAYTRACE and
// QWKTRACE, first with the stand-in tracer (which records the arguments it gets), then with
// the POV-Ray that Debian installs, which takes the terminal over while it draws.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../stand-in/standin_log.h"
#include "panel_e2e.h"
#include "pty_terminal.h"
#include "terminal_checks.h"
#include "test_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The composed command with nothing chosen but the input file: every value empty, every
// toggle off, no output file.
Args plain_command(const std::string& input) {
  return {"+i" + input, "-f", "-d",  "+w",  "+h", "-c", "-p", "-x",  "+mv2.0", "-v",
          "+q",         "+b", "+sr", "+er", "+a", "+j", "+r", "+mb", "+k"};
}

std::string joined(const Args& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

// Width and height from an image file's header: PNG big-endian at byte 16, Targa
// little-endian at byte 12.
std::optional<std::pair<int, int>> image_size(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(24, '\0');
  if (!in.read(head.data(), 24)) return std::nullopt;
  auto byte = [&](int i) { return static_cast<int>(static_cast<unsigned char>(head[i])); };
  if (head.compare(1, 3, "PNG") == 0) {
    return std::pair{byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19),
                     byte(20) << 24 | byte(21) << 16 | byte(22) << 8 | byte(23)};
  }
  return std::pair{byte(12) | byte(13) << 8, byte(14) | byte(15) << 8};
}

// The panel fixture with the stand-in's log and the panel's checks after a trace.
class E2ETrace : public PanelE2E {
 protected:
  std::vector<standin::Run> runs() const { return standin::read_log(log_path()); }

  // ORVALIS2.CFG with the given captions by line number (1 to 14) and every toggle "0".
  void write_cfg(const std::vector<std::pair<int, std::string>>& captions) const {
    std::string lines[20];
    for (const auto& [line, caption] : captions) lines[line - 1] = caption;
    for (int i = 14; i < 20; ++i) lines[i] = "0";
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    dir_.write("ORVALIS2.CFG", text);
  }

  // Loads ORVALIS2.CFG on the panel and waits for the output type label to show `out_fmt`.
  void load_cfg(const std::string& out_fmt) {
    t().click(kLoadCfg.row, kLoadCfg.col);
    ASSERT_TRUE(t().wait_for([&] { return t().text_at(15, 6, 15) == pad(" " + out_fmt, 15); }))
        << t().dump();
    t().settle();
  }

  // The panel answers as before: what it shows is what it would draw afresh (a resize makes
  // it draw everything again), the mouse pointer follows the mouse, Help opens its box with
  // a click and Enter closes it, and Tab moves the focus.
  void expect_panel_answers() {
    const std::string before = snapshot(t());
    t().resize(24, 80);
    ASSERT_TRUE(t().wait_for_text("80x25")) << t().dump();
    t().resize(25, 80);
    ASSERT_TRUE(t().wait_for_text("Orvalis 2.0")) << t().dump();
    t().settle();
    EXPECT_EQ(snapshot(t()), before) << "the screen after the trace was not the panel's\n"
                                     << t().dump();

    EXPECT_TRUE(t().mouse_reporting());
    t().move(14, 72);  // over RAYTRACE the pointer takes shape 4
    EXPECT_TRUE(t().wait_for([&] { return t().text_at(14, 72, 1) == "\u263B"; })) << t().dump();
    t().click(kHelp.row, kHelp.col);
    ASSERT_TRUE(t().wait_for_text("PANEL CONTROLS Help")) << t().dump();
    t().settle();
    t().key("Enter");
    ASSERT_TRUE(t().wait_for_no_text("PANEL CONTROLS Help")) << t().dump();
    t().key("Tab");  // from Help, the last of the tab order, round to the first SET
    EXPECT_TRUE(t().wait_for([&] { return t().cell(3, 24).bg == 0 && t().cell(3, 24).fg == 2; }))
        << "the focused SET shows its caption inverted\n"
        << t().dump();
  }
};

// ---- the stand-in ------------------------------------------------------------

TEST_F(E2ETrace, RaytraceRunsTheComposedCommandForEachWorkFile) {
  dir_.write("scenes/A.POV", "// A\n");
  dir_.write("scenes/b.pov", "// b\n");
  start_with_standin();
  choose_work_files({"A.POV", "b.pov"});

  trace(kRayTrace, "povray +ib.pov ");
  EXPECT_EQ(runs(), (std::vector<standin::Run>{plain_command("A.POV"), plain_command("b.pov")}));
  EXPECT_EQ(t().text_at(23, 49, 27), "Message: Trace  2  Complete") << t().dump();
  // Each command is shown as composed, pieces joined with their blanks; the stand-in is no
  // POV-Ray 3, so what runs is exactly that and no adapted form is shown.
  const std::string& out = t().raw_output_since_mark();
  EXPECT_NE(out.find("povray " + joined(plain_command("A.POV")) + " "), std::string::npos);
  EXPECT_EQ(out.find("running:"), std::string::npos);
}

TEST_F(E2ETrace, AFileNameWithShellMetacharactersIsOneArgument) {
  const std::string name = R"(a;touch PWNED $(touch PWNED2) 'q' "d" `touch PWNED3`.pov)";
  dir_.write("scenes/" + name, "// a scene with an awkward name\n");
  start_with_standin();
  choose_work_files({name});

  trace(kRayTrace, "povray +ia;touch");
  trace(kQuickTrace, "povray +ia;touch");
  const std::vector<standin::Run> expected = {
      plain_command(name),
      {"+i" + name, "+d03", "+w80", "+h60", "+f", "+q0", "-a", "-j", "+b30"},
  };
  EXPECT_EQ(runs(), expected);
  for (const char* file : {"PWNED", "PWNED2", "PWNED3"}) {
    EXPECT_FALSE(fs::exists(cwd_ + "/" + file)) << file;
    EXPECT_FALSE(fs::exists(scenes_ + "/" + file)) << file;
  }
}

TEST_F(E2ETrace, POVRay3GetsTheArgumentsAdaptedAndBothAreShown) {
  dir_.write("scenes/A.POV", "// A\n");
  // Output "d  Dump", width 320 and buffer 30; everything else empty.
  write_cfg({{2, " d  Dump"}, {4, " 320"}, {9, " 30"}});
  start_with_standin({{"ORVALIS_STANDIN_VERSION", "POV-Ray 3.7.0.10"}});
  choose_work_files({"A.POV"});
  load_cfg("d  Dump");

  // The buffer goes, and so does each option that needs a value and has none; the dump
  // format becomes PPM with its extension; the two library directories come last.
  // "No compatibility" (+mv2.0) goes too, so POV-Ray reads the scene in its own language.
  const Args adapted = {"+iA.POV",
                        "+oA.ppm",
                        "+fp",
                        "-d",
                        "+w320",
                        "-c",
                        "-p",
                        "-x",
                        "-v",
                        "+a",
                        "+j",
                        "+mb",
                        "+l" + kIncludeDir,
                        "+l" + scenes_};
  trace(kRayTrace, "povray " + joined(adapted));
  EXPECT_EQ(runs(), (std::vector<standin::Run>{adapted}));
  const std::string& out = t().raw_output_since_mark();
  const std::size_t composed = out.find(
      "povray +iA.POV +oA.qrt +fd -d +w320 +h -c -p -x +mv2.0 -v +q +b30 +sr +er +a +j +r +mb "
      "+k ");
  const std::size_t running = out.find("povray " + joined(adapted));
  EXPECT_NE(composed, std::string::npos) << "the composed command is shown";
  EXPECT_NE(running, std::string::npos) << "the adapted arguments are shown";
  EXPECT_LT(composed, running);
  EXPECT_EQ(t().text_at(23, 64, 3), " 1 ") << t().dump();
}

TEST_F(E2ETrace, ATracerThatCannotStartIsReportedAndThePanelGoesOn) {
  dir_.write("scenes/A.POV", "// A\n");
  start({{"PATH", "/nonexistent"}});  // the program itself starts by its full path
  choose_work_files({"A.POV"});
  const int bells = t().bells();

  t().click(kRayTrace.row, kRayTrace.col);
  ASSERT_TRUE(t().wait_for_text("Cannot start povray")) << t().dump();
  t().settle();
  EXPECT_TRUE(t().find_text("WARNING")) << t().dump();
  EXPECT_GT(t().bells(), bells) << "a warning comes with the beep";

  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("Cannot start povray")) << t().dump();
  t().settle();
  EXPECT_EQ(t().text_at(14, 59, 8), "QWKTRACE") << t().dump();
  EXPECT_EQ(t().text_at(7, 6, 6), " A.POV") << t().dump();
  EXPECT_EQ(t().text_at(23, 64, 3), "   ") << "nothing was traced\n" << t().dump();
  t().click(kExit.row, kExit.col);
  EXPECT_EQ(t().wait_exit(), 0) << t().dump();
}

// A run of three scenes of which one fails to parse and one is killed: the loop and the
// counter go on, and one warning at the end names both and how they ended.
TEST_F(E2ETrace, FailedScenesOfARunAreNamedInOneWarning) {
  for (const char* name : {"A.POV", "B.POV", "C.POV"})
    dir_.write(std::string("scenes/") + name, "//\n");
  dir_.write("plan/B.POV",
             "ORVALIS_STANDIN_SAY=\"File 'B.POV' line 2: Parse Error: No matching } in 'sphere'\"\n"
             "ORVALIS_STANDIN_STATUS=1\n");
  dir_.write("plan/C.POV", "ORVALIS_STANDIN_KILL=KILL\n");
  start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}});
  choose_work_files({"A.POV", "B.POV", "C.POV"});
  const int bells = t().bells();

  t().click(kRayTrace.row, kRayTrace.col);
  ASSERT_TRUE(t().wait_for_text("F5 shows the tracer's messages.", 10s)) << t().dump();
  t().settle();
  EXPECT_EQ(runs().size(), 3u);
  EXPECT_TRUE(t().find_text("WARNING")) << t().dump();
  EXPECT_TRUE(t().find_text("2 of 3 traces did not succeed:")) << t().dump();
  EXPECT_TRUE(t().find_text("B.POV: povray exit status 1 - Parse Error at line 2")) << t().dump();
  EXPECT_TRUE(t().find_text("C.POV: killed by signal 9")) << t().dump();
  EXPECT_FALSE(t().find_text("A.POV:")) << "a scene that succeeded is not named\n" << t().dump();
  EXPECT_GT(t().bells(), bells) << "a warning comes with the beep";
  // The tracer's text was on the terminal as it came.
  EXPECT_NE(t().raw_output_since_mark().find("Parse Error: No matching }"), std::string::npos);

  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("F5 shows")) << t().dump();
  EXPECT_EQ(t().text_at(23, 49, 27), "Message: Trace  3  Complete") << t().dump();
}

// Ctrl-C typed while the tracer runs reaches it through its own terminal; a tracer that
// catches it and exits with status 2, as POV-Ray does, ends the whole run.
TEST_F(E2ETrace, CtrlCToATracerThatExitsTwoEndsTheRun) {
  dir_.write("scenes/A.POV", "//\n");
  dir_.write("scenes/B.POV", "//\n");
  start_with_standin({{"ORVALIS_STANDIN_ON_INT", "2"}, {"ORVALIS_STANDIN_SLEEP", "30"}});
  choose_work_files({"A.POV", "B.POV"});

  t().mark();
  t().click(kRayTrace.row, kRayTrace.col);
  ASSERT_TRUE(t().wait_for([&] { return runs().size() == 1; }, 10s)) << t().dump();
  t().settle(200ms);
  t().send("\x03");
  ASSERT_TRUE(t().wait_for_text("F5 shows the tracer's messages.", 5s)) << t().dump();
  EXPECT_TRUE(t().find_text("A.POV: povray exit status 2 - stopped by Ctrl-C")) << t().dump();
  EXPECT_TRUE(t().find_text("B.POV: not started - the run was stopped by Ctrl-C")) << t().dump();
  EXPECT_EQ(runs().size(), 1u) << "B.POV never ran";
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("F5 shows")) << t().dump();
  EXPECT_EQ(t().text_at(23, 64, 3), " 1 ") << t().dump();
  t().click(kExit.row, kExit.col);
  EXPECT_EQ(t().wait_exit(), 0) << t().dump();
}

// Ctrl-Z typed while the tracer runs stops it through its own terminal; the whole job stops
// with it as a shell would do it, and when it goes on the tracer goes on too and is never
// left stopped. (Here the panel leads its own session, so its stop is not carried out and
// the tracer goes on at once.)
TEST_F(E2ETrace, CtrlZDuringATraceNeverLeavesTheTracerStopped) {
  dir_.write("scenes/A.POV", "//\n");
  start_with_standin({{"ORVALIS_STANDIN_SLEEP", "1"}});
  choose_work_files({"A.POV"});
  t().mark();
  t().click(kRayTrace.row, kRayTrace.col);
  ASSERT_TRUE(t().wait_for([&] { return runs().size() == 1; }, 10s)) << t().dump();
  t().settle(200ms);
  t().send("\x1a");
  ASSERT_TRUE(t().wait_for(
      [&] { return t().raw_output_since_mark().find("Orvalis 2.0") != std::string::npos; }, 10s))
      << t().dump();
  t().settle();
  EXPECT_FALSE(t().find_text("WARNING")) << "the trace ended well\n" << t().dump();
  EXPECT_EQ(t().text_at(23, 64, 3), " 1 ") << t().dump();
}

// A window size change while the tracer runs reaches the panel too: it comes back drawn for
// the size the terminal has now.
TEST_F(E2ETrace, ASizeChangeDuringATraceReachesThePanelAfterwards) {
  dir_.write("scenes/A.POV", "//\n");
  start_with_standin({{"ORVALIS_STANDIN_SLEEP", "0.5"}});
  choose_work_files({"A.POV"});
  t().click(kQuickTrace.row, kQuickTrace.col);
  ASSERT_TRUE(t().wait_for([&] { return runs().size() == 1; }, 10s)) << t().dump();
  t().resize(24, 80);
  ASSERT_TRUE(t().wait_for_text("80x25", 5s)) << "the panel knows it is too small\n" << t().dump();
  t().resize(25, 80);
  ASSERT_TRUE(t().wait_for_text("Orvalis 2.0")) << t().dump();
  t().settle();
  EXPECT_TRUE(t().find_text("RAYTRACE")) << t().dump();
}

// An end signal while the tracer hangs is passed on to it: the panel reaps it, gives the
// terminal back and ends with that signal's status within a second; a tracer that ignores
// it is killed after the grace.
TEST_F(E2ETrace, AnEndSignalDuringAHungTraceEndsTracerAndPanel) {
  struct Case {
    int sig;
    const char* ignore;
    std::chrono::milliseconds within;
  };
  for (const Case& c : {Case{SIGTERM, "", 1000ms}, Case{SIGHUP, "", 1000ms},
                        Case{SIGTERM, "INT TERM HUP", 3500ms}}) {
    SCOPED_TRACE(std::to_string(c.sig) + (*c.ignore ? " ignored" : ""));
    fs::remove(log_path());
    dir_.write("scenes/A.POV", "//\n");
    // A sleep of its own length, so that no other test's stand-in is taken for this one.
    const std::string sleep = "60." + std::to_string(getpid()) + std::to_string(c.sig);
    start_with_standin({{"ORVALIS_STANDIN_SLEEP", sleep}, {"ORVALIS_STANDIN_IGNORE", c.ignore}});
    choose_work_files({"A.POV"});
    t().click(kQuickTrace.row, kQuickTrace.col);
    ASSERT_TRUE(t().wait_for([&] { return runs().size() == 1; }, 10s)) << t().dump();
    t().settle(200ms);
    const auto sent = std::chrono::steady_clock::now();
    t().signal(c.sig);
    EXPECT_EQ(t().wait_exit(c.within + 2s), 128 + c.sig) << t().dump();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, c.within);
    expect_terminal_restored(t());
    // Nothing of the tracer is left: no process has the stand-in's sleep running.
    EXPECT_EQ(std::system(("pgrep -f '^sleep " + sleep + "$' >/dev/null").c_str()), 256)
        << "the stand-in lives on";
  }
}

// A scene named with terminal control sequences is traced under its exact name, while the
// line shown before the tracer's output shows them escaped.
TEST_F(E2ETrace, ControlSequencesInANameAreShownEscaped) {
  const std::string name = "\x1b]0;owned\x07\x1b]52;c;cHduZWQ=\x07\x1b[31m\xc2\x9b.pov";
  dir_.write("scenes/" + name, "//\n");
  start_with_standin();
  t().click(kSetPov.row, kSetPov.col);
  ASSERT_TRUE(t().wait_for_text("WORK FILES")) << t().dump();
  t().settle();
  t().click(kFilesTop, kFilesLeft + 1);  // the only file in the scene directory
  t().settle();
  t().click(kAdd.row, kAdd.col);
  t().settle();
  t().click(kReturnToControl.row, kReturnToControl.col);
  ASSERT_TRUE(t().wait_for_text("<< LIBRARY PATHS >>")) << t().dump();
  t().settle();

  trace(kQuickTrace, "povray +i");
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0][0], "+i" + name);
  const std::string& out = t().raw_output_since_mark();
  EXPECT_NE(out.find("povray +i\\e]0;owned\\x07\\e]52;c;cHduZWQ=\\x07\\e[31m\\x9b.pov +d03"),
            std::string::npos)
      << out;
  for (const char* raw : {"\x1b]0;", "\x1b]52;", "\x1b[31m", "\xc2\x9b"})
    EXPECT_EQ(out.find(raw), std::string::npos) << "sent raw: " << raw + 1;
}

// ---- the real POV-Ray ------------------------------------------------------------

TEST_F(E2ETrace, QuickTraceWithPovrayWritesAPngAndThePanelAnswersAfterwards) {
  if (const std::string why = missing_povray(); !why.empty()) GTEST_SKIP() << why;
  copy_scene("ball.pov");
  start({});
  choose_work_files({"ball.pov"});

  // +d03 puts the display on: with no X display POV-Ray draws in the terminal itself.
  trace(kQuickTrace, "povray +iball.pov +d03", kPovrayTimeout);
  EXPECT_EQ(image_size(cwd_ + "/ball.png"), (std::pair{80, 60})) << t().dump();
  expect_panel_answers();
}

// RAYTRACE writes a Targa for each work file when the output type says so; the size comes
// from ORVALIS2.CFG, loaded on the panel.
TEST_F(E2ETrace, RaytraceWithPovrayAndTheDisplayOffWritesATargaPerWorkFile) {
  if (const std::string why = missing_povray(); !why.empty()) GTEST_SKIP() << why;
  copy_scene("ball.pov");
  copy_scene("cube.pov");
  write_cfg({{2, " t  Targa"}, {4, " 160"}, {5, " 120"}});
  start({});
  choose_work_files({"ball.pov", "cube.pov"});
  load_cfg("t  Targa");

  trace(kRayTrace, "povray +icube.pov +ocube.tga +ft -d +w160 +h120", kPovrayTimeout);
  EXPECT_EQ(image_size(cwd_ + "/ball.tga"), (std::pair{160, 120}));
  EXPECT_EQ(image_size(cwd_ + "/cube.tga"), (std::pair{160, 120}));
  EXPECT_EQ(t().text_at(23, 64, 3), " 2 ") << t().dump();
  expect_panel_answers();
}

TEST_F(E2ETrace, RaytraceWithPovrayAndTheDisplayOnGivesThePanelBackWhole) {
  if (const std::string why = missing_povray(); !why.empty()) GTEST_SKIP() << why;
  copy_scene("ball.pov");
  write_cfg({{2, " t  Targa"}, {4, " 160"}, {5, " 120"}});
  start({});
  choose_work_files({"ball.pov"});
  load_cfg("t  Targa");
  t().click(kDisplayTrace.row, kDisplayTrace.col);
  ASSERT_TRUE(t().wait_for([&] { return t().text_at(4, 58, 3) == "[X]"; })) << t().dump();

  trace(kRayTrace, "povray +iball.pov +oball.tga +ft +d ", kPovrayTimeout);
  EXPECT_NE(t().raw_output_since_mark().find("POV-Ray finished"), std::string::npos)
      << "POV-Ray drew its picture on the terminal";
  EXPECT_EQ(image_size(cwd_ + "/ball.tga"), (std::pair{160, 120}));
  EXPECT_EQ(t().text_at(23, 64, 3), " 1 ") << t().dump();
  EXPECT_EQ(t().text_at(4, 58, 17), "[X] Display Trace") << "shown again, not reloaded";
  expect_panel_answers();
}

// Names with blanks everywhere: the scene folder, the include folder and the scene itself.
// POV-Ray 3.7 splits such names unless they come quoted; the panel quotes them.
TEST_F(E2ETrace, PovrayRendersANameWithBlanksFromFoldersWithBlanks) {
  if (const std::string why = missing_povray(); !why.empty()) GTEST_SKIP() << why;
  const std::string scenes = cwd_ + "/my scenes", includes = cwd_ + "/my includes";
  dir_.write("my includes/my colours.inc", "#declare Ball_Colour = rgb <1, 0.2, 0.2>;\n");
  dir_.write("my scenes/my ball.pov",
             "#version 3.7;\n"
             "#include \"my colours.inc\"\n"
             "global_settings { assumed_gamma 1.0 }\n"
             "camera { location <0, 1, -4> look_at <0, 0, 0> }\n"
             "light_source { <5, 5, -5> color rgb 1 }\n"
             "sphere { <0, 0, 0>, 1 pigment { color Ball_Colour } }\n");
  dir_.write("POVRAY.DEF", "+l" + includes + " \r\n+l" + scenes + " \r\n");
  start({});
  choose_work_files({"my ball.pov"});

  trace(kQuickTrace, "povray +imy ball.pov +d03", kPovrayTimeout);
  const std::string& out = t().raw_output_since_mark();
  EXPECT_NE(out.find("running: povray +i\"my ball.pov\" +d03 +w80 +h60 +f +q0 -a -j +l\"" +
                     includes + "\" +l\"" + scenes + "\""),
            std::string::npos)
      << out;
  EXPECT_EQ(image_size(cwd_ + "/my ball.png"), (std::pair{80, 60})) << t().dump();
  EXPECT_FALSE(t().find_text("WARNING")) << t().dump();
  expect_panel_answers();
}

}  // namespace
}  // namespace orv::test
