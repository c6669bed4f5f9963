// " Write .CFG" and " Load .CFG" on the headless panel, with real files.
#include <gtest/gtest.h>

#include <cerrno>

#include "panel_fixture.h"
#include "persist/atomic_file.h"

namespace orv::test {
namespace {

using screen::Key;

constexpr const char* kLabels[] = {"DisCrd_Lbl", "OutFil_Lbl", "PalFil_Lbl", "TrWid_Lbl",
                                   "TrHgt_Lbl",  "Aa_Lbl",     "Jit_Lbl",    "Rays_Lbl",
                                   "Buf_Lbl",    "Qual_Lbl",   "Bound_Lbl",  "StRow_Lbl",
                                   "EndRow_Lbl", "ClkVal_Lbl"};
constexpr const char* kToggles[] = {"Vis_Chk", "Con_Chk", "Pause_Chk",
                                    "Halt_Chk", "Ray1_Chk", "Verb_Chk"};

class ShellConfig : public PanelFixture {
 protected:
  ~ShellConfig() override { persist::set_io_hooks_for_testing({}); }
  // A panel with a value on every label and the toggles given.
  screen::Form& filled(std::vector<int> toggles = {1, 0, 1, 0, 0, 1}) {
    write("POVRAY.DEF", "+l/inc \r\n+l/scenes \r\n");
    screen::Form& p = start();
    int n = 0;
    for (const char* l : kLabels) p.label(l).caption = " v" + std::to_string(++n);
    p.label("DisCrd_Lbl").caption = " 1  VGA 320x200";
    for (std::size_t i = 0; i < toggles.size(); ++i) p.check(kToggles[i]).value = toggles[i];
    return p;
  }
  void press(std::string_view label) { click("Orvalis2", label); }
};

TEST_F(ShellConfig, WritesTwentyLinesExactly) {
  filled();
  press("WrCfg_Lbl");
  backend.key(Key::Enter);  // "CFG File written!"
  play();
  EXPECT_EQ(read("ORVALIS2.CFG"),
            " 1  VGA 320x200\r\n v2\r\n v3\r\n v4\r\n v5\r\n v6\r\n v7\r\n v8\r\n v9\r\n v10\r\n"
            " v11\r\n v12\r\n v13\r\n v14\r\n1\r\n0\r\n1\r\n0\r\n0\r\n1\r\n");
  EXPECT_EQ(backend.beeps(), 0);  // no question, no beep for the success notice
}

TEST_F(ShellConfig, EmptyLabelsGiveFourteenEmptyLinesAndLoadAsOneBlank) {
  screen::Form& p = start();  // without POVRAY.DEF the labels are empty
  press("WrCfg_Lbl");
  backend.key(Key::Enter);
  play();
  std::string expected;
  for (int i = 0; i < 14; ++i) expected += "\r\n";
  for (int i = 0; i < 6; ++i) expected += "0\r\n";
  EXPECT_EQ(read("ORVALIS2.CFG"), expected);
  press("LdCfg_Lbl");
  play();
  for (const char* l : kLabels) EXPECT_EQ(p.label(l).caption, " ") << l;
}

TEST_F(ShellConfig, LoadAfterSaveShowsThePanelAsItWas) {
  screen::Form& p = filled();
  p.label("ClkVal_Lbl").caption = " 1,5";    // a comma survives, quoted
  p.label("Qual_Lbl").caption = " 7   ";     // trailing blanks are dropped by the reader
  press("WrCfg_Lbl");
  backend.key(Key::Enter);
  play();
  EXPECT_NE(read("ORVALIS2.CFG").find("\r\n \"1,5\"\r\n"), std::string::npos);
  // Back through a SET button and return: labels refreshed, toggles cleared.
  ui.unload("Orvalis2");
  screen::Form& q = start();
  EXPECT_EQ(q.check("Vis_Chk").value, 0);
  q.check("Con_Chk").value = 1;  // saved as "0": loading unchecks it
  press("LdCfg_Lbl");
  play();
  EXPECT_EQ(q.label("DisCrd_Lbl").caption, " 1  VGA 320x200");
  EXPECT_EQ(q.label("ClkVal_Lbl").caption, " 1,5");
  EXPECT_EQ(q.label("Qual_Lbl").caption, " 7");
  EXPECT_EQ(q.label("Bound_Lbl").caption, " v11");
  const int expected[] = {1, 0, 1, 0, 0, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(q.check(kToggles[i]).value, expected[i]) << kToggles[i];
}

TEST_F(ShellConfig, LoadLeavesTheOtherPanelControlsAlone) {
  write("ORVALIS2.CFG", "a\r\nb\r\n");  // a short file: two labels only
  screen::Form& p = filled();
  session.settings.WorkFiles[0] = "X.POV";
  p.label("InpFil_Lbl").caption = " X.POV";
  p.label("TrNum_Lbl").caption = " 2";
  p.check("Sleep_Chk").value = 1;
  press("LdCfg_Lbl");
  play();
  EXPECT_EQ(p.label("DisCrd_Lbl").caption, " a");
  EXPECT_EQ(p.label("OutFil_Lbl").caption, " b");
  EXPECT_EQ(p.label("PalFil_Lbl").caption, " v3");
  EXPECT_EQ(p.check("Vis_Chk").value, 1);
  EXPECT_EQ(p.label("InpFil_Lbl").caption, " X.POV");
  EXPECT_EQ(p.label("TrNum_Lbl").caption, " 2");
  EXPECT_EQ(p.label("IncLib_Lbl").caption, "/inc");
  EXPECT_EQ(p.check("Sleep_Chk").value, 1);
  EXPECT_EQ(backend.beeps(), 0);
}

TEST_F(ShellConfig, MissingFileIsReportedWithABeep) {
  screen::Form& p = filled();
  press("LdCfg_Lbl");
  backend.probe([&] {
    bool shown = false;
    for (int r = 0; r < screen::kRows; ++r)
      shown |= backend.row_text(r).find(".CFG File has not been created!") != std::string::npos;
    EXPECT_TRUE(shown);
  });
  backend.key(Key::Enter);
  play();
  EXPECT_EQ(backend.beeps(), 1);
  EXPECT_EQ(p.label("OutFil_Lbl").caption, " v2");
}

TEST_F(ShellConfig, OverwriteAsksFirstAndCancelWritesNothing) {
  write("ORVALIS2.CFG", "old\r\n");
  filled();
  struct Case { std::vector<Key> keys; bool replaced; };
  for (const Case& c : {Case{{Key::Enter}, false},            // Cancel holds the focus
                        Case{{Key::Esc}, false},
                        Case{{Key::Tab, Key::Enter, Key::Enter}, true}}) {
    const int before = backend.beeps();
    press("WrCfg_Lbl");
    for (Key k : c.keys) backend.key(k);
    play();
    EXPECT_EQ(backend.beeps() - before, 1);
    EXPECT_EQ(read("ORVALIS2.CFG") == "old\r\n", !c.replaced);
    EXPECT_EQ(backend.pending(), 0u);
  }
}

TEST_F(ShellConfig, AValueTheFileCannotGiveBackIsRefusedAndTheOldFileKept) {
  write("ORVALIS2.CFG", "old\r\n");
  screen::Form& p = filled();
  for (const char* value : {" \"640", " 1,\"5"}) {
    p.label("TrWid_Lbl").caption = value;
    press("WrCfg_Lbl");
    expect_box({Key::Enter});  // refused before any question is asked
    play();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().title, "WARNING");
    EXPECT_EQ(boxes.back().rows.back(), value);
    EXPECT_EQ(read("ORVALIS2.CFG"), "old\r\n");
  }
  // A quote the file can keep (no comma, not first) is written and read back.
  p.label("TrWid_Lbl").caption = " 6\"40";
  press("WrCfg_Lbl");
  backend.key(Key::Tab).key(Key::Enter).key(Key::Enter);
  play();
  EXPECT_NE(read("ORVALIS2.CFG").find("\r\n 6\"40\r\n"), std::string::npos);
}

TEST_F(ShellConfig, FailedWriteKeepsTheOldFileAndSaysSo) {
  write("ORVALIS2.CFG", "old\r\n");
  filled();
  persist::set_io_hooks_for_testing({.write = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  }});
  press("WrCfg_Lbl");
  backend.key(Key::Tab).key(Key::Enter);  // OK to the overwrite question
  backend.probe([&] {
    bool shown = false;
    for (int r = 0; r < screen::kRows; ++r)
      shown |= backend.row_text(r).find("No space left on device") != std::string::npos;
    EXPECT_TRUE(shown);
  });
  backend.key(Key::Enter);
  play();
  EXPECT_EQ(read("ORVALIS2.CFG"), "old\r\n");
  EXPECT_EQ(backend.beeps(), 2);
  EXPECT_NE(ui.loaded("Orvalis2"), nullptr);
}

}  // namespace
}  // namespace orv::test
