// The display and tracing options set with the mouse on the real program, and the full
// trace the panel then runs, as the stand-in tracer records it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "../stand-in/standin_log.h"
#include "panel_e2e.h"
#include "pty_terminal.h"
#include "test_support.h"

namespace orv::test {
namespace {

// The arguments of the full trace for SCENE.POV with display on, card "1  VGA 320x200",
// palette "0  HSV -> RGB", output "t  Targa", 640 by 480, the tracing defaults and empty
// quality, rows and clock.
const char* const kWorkedExample =
    "+iSCENE.POV +oSCENE.tga +ft +d10 +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er +a0.3 "
    "+j1.0 +r3 +mb25 +k";

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The panel and the tracing options form both stand at the top-left corner.
constexpr Pos kSetInput = centre(0, 0, 5, 22, 3, 5);      // SET beside the input file
constexpr Pos kSetDisplay = centre(0, 0, 10, 22, 10, 5);  // SET beside the display values
constexpr Pos kSetTracing = centre(0, 0, 1, 49, 20, 5);   // SET beside the tracing values
constexpr Pos kRayTrace = centre(0, 0, 12, 68, 3, 10);
constexpr Pos kQualityRightArrow = {12, 67};             // the last cell of the quality scroll bar
constexpr Pos kQualityBox = centre(0, 0, 10, 69, 3, 6);  // after the box's text

class OptionsE2E : public ::testing::Test {
 protected:
  OptionsE2E() {
    dir.write("POVRAY.DEF", "+l \r\n+l" + (dir.path() / "scenes").string() + " \r\n");
    dir.write("scenes/SCENE.POV", "// scene\r\n");
  }
  PtyTerminal::Options options() const {
    const char* path = std::getenv("PATH");
    return {.cwd = dir.path(),
            .env = {{"PATH", standin_path() + ":" + (path ? path : "/usr/bin:/bin")},
                    {"ORVALIS_STANDIN_LOG", log()}}};
  }
  std::string log() const { return (dir.path() / "args.log").string(); }

  TempDir dir;
};

TEST_F(OptionsE2E, OptionsSetWithTheMouseReachTheTracedCommand) {
  PtyTerminal t(options());
  ASSERT_TRUE(panel_shown(t));

  // The work file, through the work files form.
  click(t, kSetInput);
  ASSERT_TRUE(t.wait_for_text("WORK FILES")) << t.dump();
  t.settle();
  ASSERT_TRUE(click_text(t, "SCENE.POV")) << t.dump();
  ASSERT_TRUE(click_text(t, "Add")) << t.dump();
  ASSERT_TRUE(click_text(t, "Return to Control", 3)) << t.dump();
  ASSERT_TRUE(shows_at(t, 7, 6, " SCENE.POV ")) << t.dump();

  // The display options.
  click(t, kSetDisplay);
  ASSERT_TRUE(t.wait_for_text("Display Options")) << t.dump();
  t.settle();
  for (const char* entry : {"t  Targa", "1  VGA 320x200", "0  HSV -> RGB", "+w640  +h480"})
    ASSERT_TRUE(click_text(t, entry)) << entry << "\n" << t.dump();
  ASSERT_TRUE(click_text(t, "RETURN TO CONTROL", 3)) << t.dump();
  ASSERT_TRUE(t.wait_for_text("Orvalis 2.0")) << t.dump();
  EXPECT_TRUE(shows_at(t, 15, 6, " t  Targa      ")) << t.dump();
  EXPECT_TRUE(shows_at(t, 12, 6, " 1  VGA 320x200")) << t.dump();
  EXPECT_TRUE(shows_at(t, 16, 6, " 0  HSV -> RGB ")) << t.dump();
  EXPECT_TRUE(shows_at(t, 19, 6, " 640 ")) << t.dump();
  EXPECT_TRUE(shows_at(t, 20, 6, " 480 ")) << t.dump();

  // The tracing options: a number typed and then the default chosen again, the scroll
  // bar moved, and the quality box emptied, which leaves the defaults and no quality.
  click(t, kSetTracing);
  ASSERT_TRUE(t.wait_for_text("Tracing Options")) << t.dump();
  t.settle();
  ASSERT_TRUE(click_text(t, "+A(0-3.0)")) << t.dump();
  t.type("2");
  // The number option put the focus in its box.
  ASSERT_TRUE(shows_at(t, 5, 17, "2   ")) << t.dump();
  ASSERT_TRUE(click_text(t, "+A0.3*")) << t.dump();
  for (int i = 0; i < 3; ++i) click(t, kQualityRightArrow);
  ASSERT_TRUE(shows_at(t, 12, 71, " 3  ")) << t.dump();
  click(t, kQualityBox);
  t.key("End");
  t.key("Backspace");
  t.key("Backspace");
  ASSERT_TRUE(shows_at(t, 12, 71, "    ")) << t.dump();
  ASSERT_TRUE(click_text(t, "RETURN TO CONTROL", 3)) << t.dump();
  ASSERT_TRUE(t.wait_for_text("Orvalis 2.0")) << t.dump();
  // Antialias, jitter, rays, buffer, quality and bounding boxes in the middle column.
  EXPECT_TRUE(shows_at(t, 3, 41, " 0.3  ")) << t.dump();
  EXPECT_TRUE(shows_at(t, 4, 41, " 1.0  ")) << t.dump();
  EXPECT_TRUE(shows_at(t, 5, 41, " 3    ")) << t.dump();
  EXPECT_TRUE(shows_at(t, 8, 41, " 30   ")) << t.dump();
  EXPECT_TRUE(shows_at(t, 11, 41, "      ")) << t.dump();
  EXPECT_TRUE(shows_at(t, 14, 41, " 25   ")) << t.dump();

  // Display Trace on, then RAYTRACE.
  ASSERT_TRUE(click_text(t, "Display Trace")) << t.dump();
  click(t, kRayTrace);
  ASSERT_TRUE(t.wait_for([&] { return !standin::read_log(log()).empty(); }, 5s)) << t.dump();
  ASSERT_TRUE(shows_at(t, 23, 64, " 1")) << t.dump();
  const std::vector<standin::Run> runs = standin::read_log(log());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], words(kWorkedExample));
  std::string text = "povray ";
  for (const std::string& a : runs[0]) text += a + " ";
  EXPECT_EQ(text, "povray " + std::string(kWorkedExample) + " ");
}

}  // namespace
}  // namespace orv::test
