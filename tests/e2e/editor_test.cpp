// The text editor through the real program: a scene opened from the work files form, a
// selection made with the keyboard, cut and pasted, renamed, saved, and its new name on the
// panel; and the About box over the panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../stand-in/standin_log.h"
#include "panel_e2e.h"
#include "pty_terminal.h"
#include "test_support.h"

namespace orv::test {
namespace {

// The panel at (0, 0), the work files form at (2, 9), the editor at (0, 0).
constexpr Pos kSaveFile = centre(0, 0, 1, 0, 3, 11);
constexpr Pos kRename = centre(0, 0, 1, 12, 3, 10);
constexpr Pos kCut = centre(0, 0, 1, 26, 3, 5);
constexpr Pos kPaste = centre(0, 0, 1, 39, 3, 7);
constexpr Pos kReturn = centre(0, 0, 1, 57, 3, 19);
constexpr int kTextRow = 7, kTextCol = 2;  // the first text cell of the editing area
constexpr Pos kNameLabel = {7, 6};         // the panel's InpFil_Lbl
constexpr Pos kAbout = centre(0, 0, 22, 31, 1, 9);

TEST(EditorE2e, EditCutPasteRenameSaveAndReturn) {
  TempDir dir;
  dir.write("POVRAY.DEF", "+l \r\n+lscenes \r\n");
  const std::string scene = "ABCDEFG\r\nsphere { 0, 1 }\r\n";
  dir.write("scenes/SCENE.POV", scene);
  PtyTerminal t({.cwd = dir.path()});
  ASSERT_TRUE(panel_shown(t));

  // The work files form: the file, Add, the work-list entry, Edit.
  click(t, kSetPov);
  ASSERT_TRUE(t.wait_for_text("WORK FILES")) << t.dump();
  t.settle();
  ASSERT_TRUE(click_entry(t, kFileListLeft, "SCENE.POV")) << t.dump();
  click(t, kAdd);
  ASSERT_TRUE(t.wait_for([&] { return find_entry(t, kWorkListLeft, "SCENE.POV").has_value(); }))
      << t.dump();
  t.settle();
  ASSERT_TRUE(click_entry(t, kWorkListLeft, "SCENE.POV")) << t.dump();
  t.settle();
  click(t, kEdit);
  ASSERT_TRUE(t.wait_for_text("SAVE FILE")) << t.dump();
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(kTextRow, kTextCol, 7) == "ABCDEFG"; }))
      << t.dump();
  EXPECT_NE(t.row_text(0).find("SCENE.POV"), std::string::npos) << t.dump();

  // ABCD selected with Shift and the arrows, cut, pasted at the end of the line.
  t.key("C-Home");
  for (int i = 0; i < 4; ++i) t.key("S-Right");
  t.settle();
  click(t, kCut);
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(kTextRow, kTextCol, 8) == "EFG     "; }))
      << t.dump();
  t.key("End");
  t.settle();
  click(t, kPaste);
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(kTextRow, kTextCol, 8) == "EFGABCD "; }))
      << t.dump();

  // RENAME to " new.pov ": the caption becomes NEW.POV.
  click(t, kRename);
  ASSERT_TRUE(t.wait_for_text("New Name:")) << t.dump();
  t.type(" new.pov ");
  t.key("Enter");
  ASSERT_TRUE(t.wait_for([&] { return t.row_text(0).find("NEW.POV") != std::string::npos; }))
      << t.dump();
  t.settle();

  click(t, kSaveFile);
  ASSERT_TRUE(t.wait_for([&] { return dir.exists("scenes/NEW.POV"); })) << t.dump();
  t.settle();
  EXPECT_EQ(dir.read("scenes/NEW.POV"), "EFGABCD\r\nsphere { 0, 1 }\r\n");
  EXPECT_EQ(dir.read("scenes/SCENE.POV"), scene);

  click(t, kReturn);
  ASSERT_TRUE(t.wait_for([&] {
    return t.text_at(kNameLabel.row, kNameLabel.col, 8) == " NEW.POV";
  })) << t.dump();
  EXPECT_EQ(t.bells(), 0);
}

TEST(EditorE2e, AboutBoxOpensCentredOverThePanelAndOkClosesIt) {
  TempDir dir;
  PtyTerminal t({.cwd = dir.path()});
  ASSERT_TRUE(panel_shown(t));
  click(t, kAbout);
  ASSERT_TRUE(t.wait_for_text("About Orvalis 2.0")) << t.dump();
  t.settle();
  EXPECT_EQ(t.cell(5, 8).text(), "\u250C") << t.dump();
  EXPECT_EQ(t.cell(19, 70).text(), "\u2518") << t.dump();
  EXPECT_TRUE(t.find_text("Version 2.0 - 15/10/93")) << t.dump();
  EXPECT_TRUE(t.find_text("<< LIBRARY PATHS >>")) << "the panel stays beside the box";
  t.key("Enter");  // OK has the focus
  ASSERT_TRUE(t.wait_for_no_text("About Orvalis 2.0")) << t.dump();
  EXPECT_TRUE(t.find_text("<<   TOGGLES   >>")) << t.dump();
}

// The editor of TRACE RESULTS' message lines, with the stand-in tracer: a line naming a link
// in the scene folder that leads out of it (EVIL.POV -> /etc/passwd) opens nothing and says
// where it leads, where it once opened /etc/passwd for SAVE FILE to replace; a line naming
// B.POV opens the editor, whose way back returns to TRACE RESULTS and leaves the work list
// alone, so the next RAYTRACE traces the same scenes, where it once traced B.POV first.
class EditorLinkE2e : public PanelE2E {
 protected:
  std::vector<standin::Run> runs() const { return standin::read_log(log_path()); }

  // RAYTRACE over scenes that fail, up to the warning, which Enter closes.
  void raytrace_failing() {
    t().click(kRayTrace.row, kRayTrace.col);
    ASSERT_TRUE(t().wait_for_text("F5 shows the tracer's messages.", 10s)) << t().dump();
    t().settle();
    t().key("Enter");
    ASSERT_TRUE(t().wait_for_no_text("F5 shows")) << t().dump();
    t().settle();
  }
};

TEST_F(EditorLinkE2e, AMessageLinesEditorStaysInsideAndGoesBackToTraceResults) {
  dir_.write("scenes/A.POV", "//\r\n");
  dir_.write("scenes/B.POV", "// first\r\nsphere {\r\n");
  std::filesystem::create_symlink("/etc/passwd", scenes_ + "/EVIL.POV");
  dir_.write("plan/A.POV",
             "ORVALIS_STANDIN_SAY=\"File 'EVIL.POV' line 1: Parse Error: x\"\n"
             "ORVALIS_STANDIN_STATUS=1\n");
  dir_.write("plan/B.POV",
             "ORVALIS_STANDIN_SAY=\"File 'B.POV' line 2: Parse Error: y\"\n"
             "ORVALIS_STANDIN_STATUS=1\n");
  start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}});
  choose_work_files({"A.POV", "B.POV"});
  raytrace_failing();

  t().key("F5");
  ASSERT_TRUE(t().wait_for([&] {
    return t().find_text("TRACE RESULTS") && t().find_text("Messages of A.POV:") &&
           t().find_text("File 'EVIL.POV'");
  })) << t().dump();
  t().settle();
  const Pos evil = *t().find_text("File 'EVIL.POV'");
  const int bells = t().bells();
  t().click(evil.row, evil.col + 2);
  ASSERT_TRUE(t().wait_for([&] {
    return t().find_text("ADVICE") && t().find_text("EVIL.POV leads to") &&
           t().find_text("/etc/passwd,") &&
           t().find_text("outside the scene directory: it is not opened.");
  })) << t().dump();
  EXPECT_EQ(t().bells(), bells + 1);
  t().key("Enter");
  ASSERT_TRUE(t().wait_for([&] {
    return !t().find_text("ADVICE") && t().find_text("Messages of A.POV:");
  })) << t().dump();
  EXPECT_FALSE(t().find_text("SAVE FILE")) << t().dump();

  // B.POV's row in the scene list, then its message line.
  const std::optional<Pos> scene = t().find_text(" B.POV ");
  ASSERT_TRUE(scene) << t().dump();
  t().click(scene->row, scene->col + 2);
  ASSERT_TRUE(t().wait_for([&] {
    return t().find_text("Messages of B.POV:") && t().find_text("File 'B.POV'");
  })) << t().dump();
  t().settle();
  const Pos line = *t().find_text("File 'B.POV'");
  t().click(line.row, line.col + 2);
  ASSERT_TRUE(t().wait_for([&] {
    return t().find_text("SAVE FILE") && t().text_at(kTextRow + 1, kTextCol, 8) == "sphere {" &&
           t().cursor() == Pos{kTextRow + 1, kTextCol};
  })) << t().dump();
  click(t(), kReturn);
  ASSERT_TRUE(t().wait_for([&] {
    return !t().find_text("SAVE FILE") && t().find_text("TRACE RESULTS") &&
           t().find_text("Messages of B.POV:");
  })) << t().dump();
  t().key("Esc");
  t().settle();
  ASSERT_TRUE(t().wait_for([&] {
    return !t().find_text("TRACE RESULTS") && t().find_text("<< LIBRARY PATHS >>") &&
           t().text_at(kNameLabel.row, kNameLabel.col, 15) == pad(" A.POV", 15);
  })) << t().dump();

  raytrace_failing();
  const std::vector<standin::Run> all = runs();
  ASSERT_EQ(all.size(), 4u);
  for (std::size_t i = 2; i < 4; ++i) {
    const std::string want = i == 2 ? "+iA.POV" : "+iB.POV";
    EXPECT_NE(std::find(all[i].begin(), all[i].end(), want), all[i].end())
        << "run " << i << " is not " << want;
  }
  EXPECT_EQ(std::filesystem::read_symlink(scenes_ + "/EVIL.POV"), "/etc/passwd");
}

}  // namespace
}  // namespace orv::test
