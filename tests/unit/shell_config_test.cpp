// " Write .CFG" and " Load .CFG" on the headless panel, with real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "panel_fixture.h"
#include "persist/atomic_file.h"

namespace orv::test {
namespace {

using screen::Key;

constexpr const char* kLabels[] = {
    "DisCrd_Lbl", "OutFil_Lbl", "PalFil_Lbl", "TrWid_Lbl", "TrHgt_Lbl", "Aa_Lbl",     "Jit_Lbl",
    "Rays_Lbl",   "Buf_Lbl",    "Qual_Lbl",   "Bound_Lbl", "StRow_Lbl", "EndRow_Lbl", "ClkVal_Lbl"};
constexpr const char* kToggles[] = {"Vis_Chk",  "Con_Chk",  "Pause_Chk",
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
  p.label("ClkVal_Lbl").caption = " 1,5";  // a comma survives, quoted
  p.label("Qual_Lbl").caption = " 7   ";   // trailing blanks are dropped by the reader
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
  backend.probe([&] { EXPECT_TRUE(backend.shows(".CFG File has not been created!")); });
  backend.key(Key::Enter);
  play();
  EXPECT_EQ(backend.beeps(), 1);
  EXPECT_EQ(p.label("OutFil_Lbl").caption, " v2");
}

TEST_F(ShellConfig, OverwriteAsksFirstAndCancelWritesNothing) {
  write("ORVALIS2.CFG", "old\r\n");
  filled();
  struct Case {
    std::vector<Key> keys;
    bool replaced;
  };
  for (const Case& c : {Case{{Key::Enter}, false},  // Cancel holds the focus
                        Case{{Key::Esc}, false}, Case{{Key::Tab, Key::Enter, Key::Enter}, true}}) {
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
  backend.probe([&] { EXPECT_TRUE(backend.shows("No space left on device")); });
  backend.key(Key::Enter);
  play();
  EXPECT_EQ(read("ORVALIS2.CFG"), "old\r\n");
  EXPECT_EQ(backend.beeps(), 2);
  EXPECT_NE(ui.loaded("Orvalis2"), nullptr);
}

// Loaded values go into the settings as well as onto the labels, so they survive a visit to
// a form and are what the next trace uses; before, one visit to WORK FILES brought the old
// values back on the panel and into the next RAYTRACE. The toggles, like the panel's own,
// start unchecked again at the panel's next load.
TEST_F(ShellConfig, LoadedValuesSurviveAVisitToAForm) {
  std::string cfg;
  for (int i = 1; i <= 14; ++i) cfg += " c" + std::to_string(i) + "\r\n";
  cfg += "1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n";
  write("ORVALIS2.CFG", cfg);
  filled();
  // Folders that are there, so the forms open without advice.
  write("POVRAY.DEF", "+l" + dir.string() + " \r\n+l" + dir.string() + " \r\n");
  session.settings.IncDir = session.settings.PovDir = dir.string();
  press("LdCfg_Lbl");
  play();
  const shell::PanelSettings& p = session.settings;
  const std::string* fields[] = {&p.DisCard,  &p.OutFmt,   &p.PalType,   &p.TrWid,  &p.TrHgt,
                                 &p.AaVal,    &p.JitVal,   &p.RaysVal,   &p.BufVal, &p.QualVal,
                                 &p.BoundVal, &p.StRowVal, &p.EndRowVal, &p.ClkVal};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(*fields[i], "c" + std::to_string(i + 1)) << kLabels[i];
  const struct {
    const char* set_button;
    const char* form;
    const char* back;
  } visits[] = {{"SetPov_Cmd", "Filepath", "Ok_Fil_Sel_Cmd"},
                {"SetPath_Cmd", "Dirpath", "Ok_Dir_Sel_Cmd"}};
  for (const auto& v : visits) {
    SCOPED_TRACE(v.form);
    click("Orvalis2", v.set_button);
    play();
    ASSERT_NE(ui.loaded(v.form), nullptr);
    click(v.form, v.back);
    play();
    screen::Form& q = panel();
    for (int i = 0; i < 14; ++i)
      EXPECT_EQ(q.label(kLabels[i]).caption, " c" + std::to_string(i + 1)) << kLabels[i];
    for (const char* t : kToggles) EXPECT_EQ(q.check(t).value, 0) << t;
  }
}

// What stops a load is told with its reason, with the beep, and the panel stays as it was:
// a name that is a directory or a FIFO is not called "not created", and a file too large
// for a settings file is not read.
TEST_F(ShellConfig, AFileThatCannotBeLoadedSaysWhyAndChangesNothing) {
  const struct {
    const char* name;
    void (*make)();
    const char* reason;
  } cases[] = {
      {"a directory", [] { std::filesystem::create_directory("ORVALIS2.CFG"); }, "Is a directory"},
      {"a named pipe", [] { ASSERT_EQ(::mkfifo("ORVALIS2.CFG", 0600), 0); }, "Is a named pipe"},
      {"over 64 KiB",
       [] {
         std::ofstream("ORVALIS2.CFG", std::ios::binary)
             << std::string(persist::kSettingsFileLimit + 1, 'x');
       },
       "File too large (more than 64 KiB)"},
  };
  screen::Form& p = filled();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("ORVALIS2.CFG");
    c.make();
    boxes.clear();
    const int beeps = backend.beeps();
    press("LdCfg_Lbl");
    expect_box({Key::Enter});
    play();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "ADVICE");
    EXPECT_EQ(boxes[0].rows, (std::vector<std::string>{"Cannot read ORVALIS2.CFG:", c.reason}));
    EXPECT_EQ(boxes[0].beeps_before, beeps + 1);
    EXPECT_EQ(p.label("OutFil_Lbl").caption, " v2");
    EXPECT_EQ(session.settings.OutFmt, "");
  }
}

// A POVRAY.DEF over the limit is not read at the panel's load: the advice says why and the
// panel opens, as for a file that cannot be read.
TEST_F(ShellConfig, APovrayDefOverTheLimitIsRefusedAndThePanelOpens) {
  write("POVRAY.DEF", "+l/inc \r\n+l/scenes \r\n" + std::string(persist::kSettingsFileLimit, ' '));
  expect_box({Key::Enter});
  start();
  play();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "ADVICE");
  EXPECT_EQ(boxes[0].rows,
            std::vector<std::string>{"Cannot read POVRAY.DEF: File too large (more than 64 KiB)"});
  EXPECT_NE(ui.loaded("Orvalis2"), nullptr);
  EXPECT_EQ(session.settings.PovDir, "");
}

}  // namespace
}  // namespace orv::test
