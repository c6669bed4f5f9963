// The panel's values saved to ORVALIS2.CFG and loaded back, on the real program.
#include <gtest/gtest.h>

#include "panel_e2e.h"
#include "pty_terminal.h"
#include "test_support.h"

namespace orv::test {
namespace {

class ConfigE2E : public ::testing::Test {
 protected:
  ConfigE2E() { dir.write("POVRAY.DEF", "+l \r\n+l \r\n"); }

  TempDir dir;
};

TEST_F(ConfigE2E, SavedPanelComesBackAfterAReload) {
  PtyTerminal t({.cwd = dir.path()});
  ASSERT_TRUE(panel_shown(t));

  // Values: an output type from the display form, then two toggles on the panel.
  t.click(16, 25);  // SET beside the display values
  ASSERT_TRUE(t.wait_for_text("Display Options")) << t.dump();
  t.settle();
  ASSERT_TRUE(click_text(t, "x  Default")) << t.dump();
  ASSERT_TRUE(click_text(t, "+w320  +h200")) << t.dump();
  ASSERT_TRUE(click_text(t, "RETURN TO CONTROL", 3)) << t.dump();
  ASSERT_TRUE(shows_at(t, 15, 6, " x  Default")) << t.dump();
  ASSERT_TRUE(click_text(t, "Continue Trace")) << t.dump();
  ASSERT_TRUE(click_text(t, "Verbose On")) << t.dump();
  ASSERT_TRUE(shows_at(t, 5, 58, "[X] Continue Trace")) << t.dump();

  // Write .CFG: no file yet, so no question; the notice closes with Enter.
  ASSERT_TRUE(click_text(t, "Write .CFG")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("CFG File written!")) << t.dump();
  t.key("Enter");
  t.settle();
  EXPECT_EQ(t.bells(), 0);
  EXPECT_EQ(dir.read("ORVALIS2.CFG").substr(0, 19), " \r\n x  Default\r\n \r\n");

  // Away and back through a SET button: the labels come from the settings again (the
  // display values were stored there too) and the toggles start unchecked.
  t.click(16, 25);
  ASSERT_TRUE(t.wait_for_text("Display Options")) << t.dump();
  t.settle();
  ASSERT_TRUE(click_text(t, "RETURN TO CONTROL", 3)) << t.dump();
  ASSERT_TRUE(shows_at(t, 15, 6, "               ")) << t.dump();
  ASSERT_TRUE(shows_at(t, 5, 58, "[ ] Continue Trace")) << t.dump();

  // Load .CFG shows the saved panel again.
  ASSERT_TRUE(click_text(t, "Load .CFG")) << t.dump();
  EXPECT_TRUE(shows_at(t, 15, 6, " x  Default")) << t.dump();
  EXPECT_TRUE(shows_at(t, 19, 6, " 320")) << t.dump();
  EXPECT_TRUE(shows_at(t, 20, 6, " 200")) << t.dump();
  EXPECT_TRUE(shows_at(t, 5, 58, "[X] Continue Trace")) << t.dump();
  EXPECT_TRUE(shows_at(t, 9, 58, "[X] Verbose On")) << t.dump();
  EXPECT_TRUE(shows_at(t, 4, 58, "[ ] Display Trace")) << t.dump();

  // A second Write asks first; Esc keeps the file as it was.
  const std::string saved = dir.read("ORVALIS2.CFG");
  ASSERT_TRUE(click_text(t, "Write .CFG")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("File already exists! Overwrite?")) << t.dump();
  EXPECT_EQ(t.bells(), 1);
  t.key("Esc");
  t.settle();
  EXPECT_FALSE(t.find_text("Overwrite?")) << t.dump();
  EXPECT_EQ(dir.read("ORVALIS2.CFG"), saved);
}

}  // namespace
}  // namespace orv::test
