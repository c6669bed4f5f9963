// The text editor through the real program: a scene opened from the work files form, a
// selection made with the keyboard, cut and pasted, renamed, saved, and its new name on the
// panel; and the About box over the panel.
#include <gtest/gtest.h>

#include <optional>
#include <string>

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

}  // namespace
}  // namespace orv::test
