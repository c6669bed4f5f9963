// The main panel's load, its help box, EXIT, and the message box conventions.
#include <gtest/gtest.h>

#include "../panel_help.h"
#include "panel_fixture.h"
#include "shell/messages.h"
#include "shell/ray.h"

namespace orv::test {
namespace {

using screen::Key;

// Captions that carry a leading blank once filled. The two library labels are left out because
// they show their directory without one.
const char* const kValueLabels[] = {"InpFil_Lbl", "OutFil_Lbl", "DisCrd_Lbl", "PalFil_Lbl",
                                    "TrHgt_Lbl",  "TrWid_Lbl",  "Aa_Lbl",     "Jit_Lbl",
                                    "Rays_Lbl",   "Buf_Lbl",    "Qual_Lbl",   "Bound_Lbl",
                                    "StRow_Lbl",  "EndRow_Lbl", "ClkVal_Lbl"};
const char* const kToggles[] = {"Con_Chk", "Pause_Chk", "Halt_Chk", "Ray1_Chk",
                                "Vis_Chk", "Verb_Chk",  "Sleep_Chk"};

using ShellPanel = PanelFixture;

TEST_F(ShellPanel, WithoutDefFileEveryValueLabelStaysEmpty) {
  // A chosen work file makes sure the empty captions below come from the missing POVRAY.DEF and
  // not from settings that are all empty.
  session.settings.WorkFiles[0] = "SCENE.POV";
  screen::Form& p = start();
  for (const char* l : kValueLabels) EXPECT_EQ(p.label(l).caption, "") << l;
  EXPECT_EQ(p.label("IncLib_Lbl").caption, "");
  EXPECT_EQ(ui.appearance(screen::Appearance::CaptionBackground), screen::kMagenta);
}

TEST_F(ShellPanel, WithDefFileLabelsShowOneBlankPlusTheirField) {
  // The first +l entry becomes IncDir and the second PovDir; the blank before each line end is not
  // part of the value.
  write("POVRAY.DEF", "+l/usr/include/pov \r\n+lscenes \r\n");
  session.settings.OutFmt = "t  Targa";
  session.settings.ClkVal = "1.5";
  screen::Form& p = start();
  EXPECT_EQ(session.settings.IncDir, "/usr/include/pov");
  EXPECT_EQ(session.settings.PovDir, "scenes");
  // An empty field still gives the lone blank, which tells a filled label from the "" of a panel
  // without POVRAY.DEF.
  EXPECT_EQ(p.label("InpFil_Lbl").caption, " ");
  EXPECT_EQ(p.label("OutFil_Lbl").caption, " t  Targa");
  EXPECT_EQ(p.label("ClkVal_Lbl").caption, " 1.5");
  EXPECT_EQ(p.label("Aa_Lbl").caption, " ");
  EXPECT_EQ(p.label("PovLib_Lbl").caption, "scenes");  // no leading blank
}

TEST_F(ShellPanel, LibraryLabelsShowTheLastFourteenCharacters) {
  struct Case {
    std::string dir, shown;
  };
  for (const Case& c : {Case{"/abcdefghijklm", "/abcdefghijklm"},   // 14: whole
                        Case{"/abcdefghijklmn", "abcdefghijklmn"},  // 15: first one gone
                        Case{"", ""}}) {
    // Both entries get the same directory, so one expected text serves both labels.
    write("POVRAY.DEF", "+l" + c.dir + " \r\n+l" + c.dir + " \r\n");
    screen::Form& p = start();
    EXPECT_EQ(p.label("IncLib_Lbl").caption, c.shown) << c.dir;
    EXPECT_EQ(p.label("PovLib_Lbl").caption, c.shown) << c.dir;
    ui.unload("Orvalis2");
  }
}

TEST_F(ShellPanel, ShortOrOddDefFilesStillOpenThePanel) {
  struct Case {
    std::string bytes, inc, pov;
  };
  // A missing second entry leaves PovDir empty, lines without +l give nothing, and a comma
  // separates entries as a line end does: "+la,+lb" yields "a" and "b".
  for (const Case& c : {Case{"", "", ""}, Case{"+lonly\r\n", "only", ""},
                        Case{"x\r\ny\r\n", "", ""}, Case{"+la,+lb\r\n", "a", "b"}}) {
    write("POVRAY.DEF", c.bytes);
    start();
    EXPECT_EQ(session.settings.IncDir, c.inc) << c.bytes;
    EXPECT_EQ(session.settings.PovDir, c.pov) << c.bytes;
    // Even an empty POVRAY.DEF counts as present, so the label holds its blank.
    EXPECT_EQ(panel().label("TrWid_Lbl").caption, " ");
    ui.unload("Orvalis2");
  }
}

TEST_F(ShellPanel, TogglesStartUncheckedAtEveryLoad) {
  screen::Form& p = start();
  // Every toggle is set first, so a 0 after the reload can only come from loading.
  for (const char* t : kToggles) p.check(t).value = 1;
  ui.unload("Orvalis2");
  screen::Form& again = start();
  for (const char* t : kToggles) EXPECT_EQ(again.check(t).value, 0) << t;
}

TEST_F(ShellPanel, HelpBoxShowsFourteenRowsWithoutBeep) {
  start();
  click("Orvalis2", "Help_Cmd");
  expect_help_box("PANEL CONTROLS Help", kPanelHelp, panel());
}

TEST_F(ShellPanel, ExitEndsTheProgramAtOnce) {
  start();
  // A changed toggle gives EXIT something it could have saved; the missing ORVALIS2.CFG afterwards
  // shows that it writes nothing.
  panel().check("Vis_Chk").value = 1;
  click("Orvalis2", "Exit_Cmd");
  play();
  EXPECT_TRUE(ui.ended());
  EXPECT_FALSE(std::filesystem::exists(dir / "ORVALIS2.CFG"));
}

TEST_F(ShellPanel, BeepBoxBeepsFirstAndAnswersOneOnlyForOk) {
  start();
  struct Case {
    std::vector<Key> keys;
    float answer;
  };
  // Enter alone answers 2, as Esc does, so OK takes a deliberate Tab first.
  for (const Case& c :
       {Case{{Key::Enter}, 2.0f}, Case{{Key::Esc}, 2.0f}, Case{{Key::Tab, Key::Enter}, 1.0f}}) {
    // The beep count runs on across the cases, so each one compares with its own starting value.
    const int before = backend.beeps();
    // BeepBox returns only once answered, so the probe and the keys are queued before the call;
    // the probe comes first and sees the box still open.
    backend.probe([&] {
      EXPECT_EQ(backend.beeps(), before + 1);  // the beep came before the box
      EXPECT_NE(backend.screen().row_text(9).size(), 0u);
    });
    for (Key k : c.keys) backend.key(k);
    EXPECT_EQ(shell::BeepBox(ui, shell::msg::kOverwrite, 257, shell::msg::kWarning), c.answer);
  }
}

TEST(ShellRay, HelpTextJoinsGroupsWithOneEmptyLine) {
  // Lines are joined by one CR LF and groups by two, with none after the last line.
  EXPECT_EQ(shell::help_text({{"a", "b"}, {"c"}}), "a\r\nb\r\n\r\nc");
  EXPECT_EQ(shell::help_text({{"only"}}), "only");
}

TEST(ShellRay, NumbersAndRounding) {
  // A blank stands where a negative number has its minus sign.
  EXPECT_EQ(shell::number_text(5), " 5");
  EXPECT_EQ(shell::number_text(0), " 0");
  EXPECT_EQ(shell::number_text(-5), "-5");
  // Halves go to the even neighbour: 8.5 gives 8 where rounding away from zero would give 9, and
  // 9.5 gives 10 where truncation would give 9.
  EXPECT_EQ(shell::round_half_even(8.5), 8);
  EXPECT_EQ(shell::round_half_even(9.5), 10);
  EXPECT_EQ(shell::round_half_even(1.0f), 1);
  EXPECT_EQ(shell::round_half_even(-2.5), -2);
}

}  // namespace
}  // namespace orv::test
