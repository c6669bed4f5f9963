// TRACE RESULTS and the preview through the real program in a terminal: F5 and F6 before
// any run, a run with a scene that fails and the click from its message into the editor,
// and the picture of a quick trace drawn in the terminal, all with Debian's POV-Ray.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel_e2e.h"
#include "pty_terminal.h"
#include "test_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

class E2EResults : public PanelE2E {};

TEST_F(E2EResults, BeforeAnyRunF5HasNothingToShowAndF6Advises) {
  start();
  t().click(kContinue.row, kContinue.col);  // a toggle the way back must keep
  t().settle();
  const std::string panel = snapshot(t());

  t().key("F5");
  ASSERT_TRUE(t().wait_for_text("TRACE RESULTS")) << t().dump();
  EXPECT_TRUE(t().wait_for([&] {
    const std::optional<Pos> back = t().find_text("RETURN TO CONTROL");
    return t().find_text("Nothing to show yet: no scene has been traced.") && back &&
           back->row == 22;
  })) << t().dump();
  t().key("Esc");
  t().settle();
  ASSERT_TRUE(t().wait_for_no_text("TRACE RESULTS")) << t().dump();
  t().settle();
  EXPECT_EQ(snapshot(t()), panel) << "the panel, toggle and all\n" << t().dump();

  const int bells = t().bells();
  t().key("F6");
  ASSERT_TRUE(t().wait_for_text("ADVICE")) << t().dump();
  EXPECT_TRUE(t().wait_for_text("Nothing to show yet")) << t().dump();
  EXPECT_EQ(t().bells(), bells + 1);
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("ADVICE")) << t().dump();
  t().settle();
  EXPECT_EQ(snapshot(t()), panel) << t().dump();
}

TEST_F(E2EResults, AFailedSceneShowsTheTracersMessageAndAClickOpensItsLine) {
  if (const std::string why = missing_povray(); !why.empty()) GTEST_SKIP() << why;
  copy_scene("ball.pov");
  copy_scene("cube.pov");
  dir_.write("scenes/B.POV",
             "#version 3.7;\r\nsphere { 0, 1 pigment { rgb 1 }\r\n"
             "light_source { <2, 2, -2> rgb 1 }\r\n");
  start();
  choose_work_files({"B.POV", "ball.pov", "cube.pov"});
  trace(kRayTrace, "povray +icube.pov", kPovrayTimeout);
  // The run ends with the warning that names the failed scene and points to F5.
  ASSERT_TRUE(t().wait_for_text("B.POV: povray exit status 1 - Parse Error at line 3"))
      << t().dump();
  EXPECT_TRUE(t().find_text("F5 shows the tracer's messages.")) << t().dump();
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("A trace did not succeed")) << t().dump();

  t().key("F5");
  ASSERT_TRUE(t().wait_for_text("TRACE RESULTS")) << t().dump();
  ASSERT_TRUE(t().wait_for_text("povray exit status 1  ")) << t().dump();
  EXPECT_TRUE(t().find_text(" ball.pov ")) << t().dump();
  EXPECT_TRUE(t().find_text(" cube.pov ")) << t().dump();
  // The failed scene is selected, and its messages are the tracer's own.
  EXPECT_TRUE(t().wait_for_text("Messages of B.POV:")) << t().dump();
  const std::optional<Pos> message = t().find_text("File '");
  ASSERT_TRUE(message) << t().dump();
  EXPECT_NE(t().row_text(message->row).find("B.POV' line 3: Parse Error"), std::string::npos)
      << t().dump();

  t().click(message->row, message->col + 2);
  ASSERT_TRUE(t().wait_for_text("SAVE FILE")) << t().dump();
  t().settle();
  EXPECT_TRUE(t().find_text("B.POV")) << t().dump();
  // The text box's first line stands on row 7: line 3 on row 9, the caret at its start.
  EXPECT_EQ(t().text_at(9, 2, 12), "light_source") << t().dump();
  EXPECT_EQ(t().cursor(), (Pos{9, 2})) << t().dump();
}

TEST_F(E2EResults, AQuickTracesPictureShowsInTheTerminalAndThePanelComesBackWhole) {
  if (const std::string why = missing_povray(); !why.empty()) GTEST_SKIP() << why;
  copy_scene("ball.pov");
  start();
  choose_work_files({"ball.pov"});
  trace(kQuickTrace, "povray +iball.pov +d03", kPovrayTimeout);
  ASSERT_TRUE(fs::exists(cwd_ + "/ball.png"));
  // After the tracer's own display the panel draws itself whole again.
  t().resize(24, 80);
  ASSERT_TRUE(t().wait_for_text("80x25")) << t().dump();
  t().resize(25, 80);
  ASSERT_TRUE(t().wait_for_text("Orvalis 2.0")) << t().dump();
  t().settle();
  const std::string panel = snapshot(t());

  t().key("F6");
  ASSERT_TRUE(t().wait_for_text("Press any key to return to the panel.")) << t().dump();
  t().settle();
  EXPECT_TRUE(t().find_text("ball.png  80x60")) << t().dump();
  // The picture is drawn in coloured symbols: the red ball and the blue sky are there.
  int coloured = 0, symbols = 0;
  for (int row = 0; row < 24; ++row)
    for (int col = 0; col < 80; ++col) {
      const Cell c = t().cell(row, col);
      if (c.fg_index >= 16 || c.bg_index >= 16) ++coloured;
      if (!c.ch.empty() && c.ch[0] >= 0x2500 && c.ch[0] < 0x2600) ++symbols;
    }
  EXPECT_GT(coloured, 24 * 40) << t().dump();
  EXPECT_GT(symbols, 0) << t().dump();
  EXPECT_FALSE(t().find_text("Orvalis 2.0")) << "the panel is away meanwhile";

  t().type("x");
  ASSERT_TRUE(t().wait_for_text("Orvalis 2.0")) << t().dump();
  t().settle();
  EXPECT_EQ(snapshot(t()), panel) << t().dump();
  EXPECT_TRUE(t().mouse_reporting());
}

}  // namespace
}  // namespace orv::test
