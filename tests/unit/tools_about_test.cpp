// The About box: centred over the panel, modeless, closed by OK, brought to the front by a
// second click.
#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "screen/cells.h"

namespace orv::test {
namespace {

using screen::Key;

class ToolsAbout : public PanelFixture {
 protected:
  screen::Form* about() { return ui.loaded("Info"); }
  void open_about() {
    click("Orvalis2", "About_Lbl");
    play();
  }
};

TEST_F(ToolsAbout, OpensCentredAtRowFiveColumnEight) {
  start();
  open_about();
  ASSERT_NE(about(), nullptr);
  EXPECT_EQ(about()->top, 5);
  EXPECT_EQ(about()->left, 8) << "(80 - 63) / 2 = 8.5 goes to the even 8";
  EXPECT_EQ(ui.active(), about());
  // The frame covers rows 5 to 19 and columns 8 to 70, cyan inside, the caption on top.
  EXPECT_EQ(backend.cell(5, 8).ch, U'\u250C');
  EXPECT_EQ(backend.cell(19, 70).ch, U'\u2518');
  EXPECT_EQ(backend.cell(10, 30).bg, screen::kCyan);
  EXPECT_NE(backend.text_at(5, 8, 63).find("About Orvalis 2.0"), std::string::npos);
  EXPECT_EQ(backend.text_at(6 + 7, 9 + 17, 23), "Version 2.0 - 15/10/93 ");
  EXPECT_EQ(backend.cell(6 + 7, 9 + 17).fg, screen::kBlue);
  EXPECT_EQ(about()->focus(), &about()->control("Command1"));
}

TEST_F(ToolsAbout, EveryLineFitsItsLabelAndIsCentredThere) {
  start();
  open_about();
  for (const char* name : {"Label1", "Label2", "Label3", "Label4"}) {
    SCOPED_TRACE(name);
    const screen::Label& label = about()->label(name);
    const int width = screen::display_width(label.caption);
    ASSERT_LE(width, label.width);
    const screen::Rect r = label.rect();
    const int lead = (label.width - width) / 2;
    const std::string shown = backend.text_at(r.row, r.col, r.width);
    EXPECT_EQ(shown.find_first_not_of(' '), static_cast<std::size_t>(lead)) << shown;
  }
}

TEST_F(ToolsAbout, IsModelessAndOkLeavesThePanelAsItWas) {
  screen::Form& p = start();
  click("Orvalis2", "Vis_Chk");
  play();
  p.label("InpFil_Lbl").caption = " KEPT.POV";  // a reload would refill it
  open_about();
  // The panel stays loaded and reachable: a click on a toggle beside the box still works.
  EXPECT_EQ(ui.loaded("Orvalis2"), &p);
  const screen::Rect toggle = where("Orvalis2", "Con_Chk");
  ASSERT_GT(toggle.col + toggle.width - 2, 70) << "the click must miss the box";
  backend.click(toggle.row, toggle.col + toggle.width - 2);
  play();
  EXPECT_EQ(p.check("Con_Chk").value, 1);
  EXPECT_EQ(p.check("Vis_Chk").value, 1);
  ASSERT_NE(about(), nullptr);
  // About again brings the box back up; OK closes it and uncovers the panel, not reloaded.
  open_about();
  ASSERT_EQ(ui.active(), about());
  click("Info", "Command1");
  play();
  EXPECT_EQ(about(), nullptr);
  EXPECT_EQ(ui.loaded("Orvalis2"), &p);
  EXPECT_EQ(p.label("InpFil_Lbl").caption, " KEPT.POV");
  EXPECT_EQ(p.check("Vis_Chk").value, 1);
  EXPECT_EQ(p.check("Con_Chk").value, 1);
  EXPECT_EQ(ui.active(), &p);
}

// Esc closes the box as OK does, whatever control has the focus, and uncovers the panel
// as it was; it used to do nothing, leaving the box up until OK was found.
TEST_F(ToolsAbout, EscClosesTheBoxLikeOk) {
  screen::Form& p = start();
  p.label("InpFil_Lbl").caption = " KEPT.POV";  // a reload would refill it
  open_about();
  ASSERT_EQ(ui.active(), about());
  backend.key(Key::Esc);
  play();
  EXPECT_EQ(about(), nullptr);
  EXPECT_EQ(ui.loaded("Orvalis2"), &p);
  EXPECT_EQ(ui.active(), &p);
  EXPECT_EQ(p.label("InpFil_Lbl").caption, " KEPT.POV");
  EXPECT_EQ(backend.beeps(), 0);
  // Esc on the panel, the box closed, opens nothing and closes nothing.
  backend.key(Key::Esc);
  play();
  EXPECT_EQ(ui.loaded("Orvalis2"), &p);
  // Opened again, the box is centred afresh.
  open_about();
  ASSERT_NE(about(), nullptr);
  EXPECT_EQ(about()->left, 8);
}

TEST_F(ToolsAbout, ASecondClickOnlyBringsItToTheFront) {
  screen::Form& p = start();
  open_about();
  screen::Form* box = about();
  box->top = 0;
  box->left = 0;
  click("Orvalis2", "Vis_Chk");  // the panel comes to the front
  play();
  EXPECT_EQ(ui.active(), &p);
  open_about();
  EXPECT_EQ(about(), box) << "not loaded again";
  EXPECT_EQ(ui.active(), box);
  EXPECT_EQ(box->top, 0);
  EXPECT_EQ(box->left, 0);
  // After OK the next click loads it afresh, centred again.
  backend.key(Key::Enter);
  play();
  EXPECT_EQ(about(), nullptr);
  open_about();
  EXPECT_EQ(about()->top, 5);
  EXPECT_EQ(about()->left, 8);
}

}  // namespace
}  // namespace orv::test
