// The function keys and Esc on the headless program: F1 presses Help on the panel and the
// option forms, F2, F3 and F4 do on the panel exactly what a click on " Write .CFG",
// " Load .CFG" and "About..." does, and Esc leaves an option form without storing anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "panel_fixture.h"
#include "persist/orvalis_cfg.h"

namespace orv::test {
namespace {

using screen::Key;

class ShellKeys : public PanelFixture {
 protected:
  // The form on top and what it shows, with the beeps so far.
  std::string describe(int beeps_before) {
    const screen::Form* top = ui.active();
    if (!top) return "nothing";
    std::string seen = top->name() + " [" + top->caption + "]";
    if (top->modal)
      for (const auto& c : top->controls())
        if (c->kind() == screen::Kind::Label) seen += " / " + c->caption;
    return seen + " beeps " + std::to_string(backend.beeps() - beeps_before);
  }

  // What one trigger does: the screen it opens, the screen after Enter answers that, and
  // the configuration file it leaves (which is removed again).
  std::vector<std::string> outcome(const std::function<void()>& trigger) {
    std::vector<std::string> seen;
    const int beeps = backend.beeps();
    trigger();
    backend.probe([&] { seen.push_back(describe(beeps)); });
    backend.key(Key::Enter);
    backend.probe([&] { seen.push_back(describe(beeps)); });
    play();
    const std::filesystem::path cfg = dir / std::string(persist::kCfgFileName);
    seen.push_back(std::filesystem::exists(cfg) ? "written: " + read(cfg.filename())
                                                : "nothing written");
    std::filesystem::remove(cfg);
    return seen;
  }
};

TEST_F(ShellKeys, EachFunctionKeyDoesExactlyWhatAClickOnItsControlDoes) {
  struct Case {
    const char* set_button;  // empty: the panel itself
    const char* form;
    Key key;
    const char* control;
    const char* opens;  // the form on top right after
  };
  const Case cases[] = {
      {"", "Orvalis2", Key::F1, "Help_Cmd", "PANEL CONTROLS Help"},
      {"", "Orvalis2", Key::F2, "WrCfg_Lbl", ""},
      {"", "Orvalis2", Key::F3, "LdCfg_Lbl", ""},
      {"", "Orvalis2", Key::F4, "About_Lbl", "About Orvalis 2.0"},
      {"SetPath_Cmd", "Dirpath", Key::F1, "Help_Cmd", "Help"},
      {"SetPov_Cmd", "Filepath", Key::F1, "Help_Cmd", "Help"},
      {"SetDis_Cmd", "Display", Key::F1, "Help_Cmd", "Help"},
      {"SetTr_Cmd", "Trace", Key::F1, "Help_Cmd", "Help"},
  };
  write("POVRAY.DEF", "+linc \r\n+lscenes \r\n");
  write("inc/colors.inc", "");
  write("scenes/A.POV", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + c.control);
    if (*c.set_button)
      open_from_panel(c.set_button, c.form);
    else
      start();
    const std::vector<std::string> by_click = outcome([&] { click(c.form, c.control); });
    const std::vector<std::string> by_key = outcome([&] { backend.key(c.key); });
    EXPECT_EQ(by_key, by_click);
    // Something did happen: a box or form came up over the form.
    EXPECT_NE(by_key[0].rfind(c.form, 0), 0u) << by_key[0];
    EXPECT_NE(by_key[0].find(c.opens), std::string::npos) << by_key[0];
    EXPECT_EQ(by_key[1].rfind(c.form, 0), 0u) << "Enter answered it: " << by_key[1];
    ui.unload(c.form);
  }
}

TEST_F(ShellKeys, FunctionKeysDoNothingWhereNoFormBindsThem) {
  start();
  // The About box over the panel has no Help, and F2 to F4 belong to the panel alone; on
  // the panel F9 to F12 mean nothing (F5 to F8 open TRACE RESULTS, the preview, the cluster
  // form and the animation form).
  backend.key(Key::F4);
  for (Key k : {Key::F1, Key::F2, Key::F3, Key::F4}) backend.key(k);
  backend.probe([&] { EXPECT_EQ(describe(0), "Info [About Orvalis 2.0] beeps 0"); });
  backend.key(Key::Enter);
  for (Key k : {Key::F9, Key::F10, Key::F11, Key::F12}) backend.key(k);
  backend.probe([&] { EXPECT_EQ(describe(0), "Orvalis2 [" + panel().caption + "] beeps 0"); });
  play();
  EXPECT_FALSE(std::filesystem::exists(dir / std::string(persist::kCfgFileName)));
}

TEST_F(ShellKeys, EscLeavesAnOptionFormWithoutStoringAnything) {
  struct Case {
    const char* set_button;
    const char* form;
    std::function<void(screen::Form&)> change;  // what the user did on the form
    const char* keep_button;                    // the button that would have kept it
    std::function<std::string(const shell::PanelSettings&)> field;
  };
  const Case cases[] = {
      {"SetDis_Cmd", "Display", [](screen::Form& f) { f.list("OutFil_Lst").set_index(1); },
       "RTC_Cmd", [](const shell::PanelSettings& p) { return p.OutFmt; }},
      {"SetTr_Cmd", "Trace", [](screen::Form& f) { f.textbox("ClkVal_Txt").set_text("0.5"); },
       "RTC_Cmd", [](const shell::PanelSettings& p) { return p.ClkVal; }},
      {"SetPath_Cmd", "Dirpath",
       [](screen::Form& f) {
         f.option("InDir_Opt").value = 1;
         f.dirs("Dir1").open("/");
       },
       "Ok_Dir_Sel_Cmd", [](const shell::PanelSettings& p) { return p.IncDir; }},
      {"SetPov_Cmd", "Filepath", [](screen::Form& f) { f.combo("File_Cmb").add("SCENE.POV"); },
       "Ok_Fil_Sel_Cmd", [](const shell::PanelSettings& p) { return p.WorkFiles[0]; }},
  };
  // No POVRAY.DEF, whose directories the panel would take again at every load.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    screen::Form& form = open_from_panel(c.set_button, c.form);
    const shell::PanelSettings before = session.settings;
    c.change(form);
    backend.key(Key::Esc);
    play();
    EXPECT_EQ(ui.active(), ui.loaded("Orvalis2")) << "back on the panel";
    EXPECT_EQ(ui.loaded(c.form), nullptr);
    EXPECT_EQ(c.field(session.settings), c.field(before));
    EXPECT_TRUE(session.settings == before) << "nothing else changed either";
    EXPECT_EQ(backend.beeps(), 0);

    // The same change and the form's own way back do store it.
    screen::Form& again = open_from_panel(c.set_button, c.form);
    c.change(again);
    click(c.form, c.keep_button);
    play();
    EXPECT_NE(c.field(session.settings), c.field(before)) << "the change would have stayed";
    session.settings = before;
    ui.unload("Orvalis2");
  }
}

}  // namespace
}  // namespace orv::test
