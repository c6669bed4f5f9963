/*
 * Wires the main panel's buttons, labels and keys to their actions and moves control between the
 * panel and the option forms. Session settings are the shared state: loading the panel fills its
 * labels from them, so a form hands back values by changing the settings before the panel is shown
 * again. leave_panel_for must come first, because it takes the copy that leave_without_storing
 * puts back.
 */
#include "shell/mainpanel.h"

#include "persist/povray_def.h"
#include "screen/defs/forms.h"
#include "shell/config_file.h"
#include "shell/messages.h"
#include "shell/panel_values.h"
#include "shell/ray.h"
#include "shell/trace_buttons.h"

namespace orv::shell {
namespace {

using screen::Form;
using screen::On;

// A library label shows a directory's last 14 characters.
std::string last_14(const std::string& dir) {
  // The size test also guards the subtraction, which is unsigned: a 10-character path would wrap
  // round and make substr throw. A 20-character path is cut from index 6.
  return dir.size() <= 14 ? dir : dir.substr(dir.size() - 14);
}

const std::string& panel_help() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::string text = help_text({
      {"Control..                      Action", "---------                      ------",
       "Write .CFG         Click on control to save", "                   panel values to file.",
       "Load .CFG          Click on control to load", "                   saved values to panel.",
       "About...           Click to see info.", "                   about the panel."},
      {"QWKTRACE           Click to trace a file", "                   using basic values.",
       "RAYTRACE           Click to trace a file(s)", "                   using the panel values.",
       "EXIT               Click to exit the panel."},
  });
  return text;
}

}  // namespace

void load_panel(Session& s, Form& panel) {
  s.ui.set_appearance(screen::Appearance::CaptionBackground, screen::kMagenta);
  std::string error;
  const std::optional<persist::DefDirs> dirs = persist::read_def(persist::kDefFileName, &error);
  if (!dirs) return;  // without POVRAY.DEF every value label stays empty
  // Directories can come back along with a complaint; it is shown and the load goes on.
  if (!error.empty()) warn(s.ui, error, msg::kAdvice);
  // Taken from the file at every load, replacing what the session held.
  s.settings.IncDir = dirs->inc;
  s.settings.PovDir = dirs->pov;
  panel.label("IncLib_Lbl").caption = last_14(s.settings.IncDir);
  panel.label("PovLib_Lbl").caption = last_14(s.settings.PovDir);
  panel.label("InpFil_Lbl").caption = " " + s.settings.WorkFiles[0];
  // Each row pairs a label with a settings member; load_cfg writes the same members, so loaded
  // values survive a reload.
  for (const ValueRow& row : kValueRows)
    panel.label(row.label).caption = " " + s.settings.*row.field;
}

void leave_panel_for(Session& s, std::string_view form) {
  // Tested before anything is unloaded, so an undefined form leaves the panel standing.
  if (!s.ui.defined(form)) return;
  s.settings_on_leaving = s.settings;
  s.ui.unload(screen::defs::form::kOrvalis2);
  s.ui.show(form);
}

// Keeps the settings as the form left them.
void return_to_panel(Session& s, std::string_view form) {
  s.ui.unload(form);
  s.ui.show(screen::defs::form::kOrvalis2);
}

void leave_without_storing(Session& s, std::string_view form) {
  s.ui.unload(form);
  // Must precede the show, since load_panel reads the settings to fill the labels.
  s.settings = s.settings_on_leaving;
  s.ui.show(screen::defs::form::kOrvalis2);
}

// Handlers hold the session by reference, so it must outlive them; the tools are copied in, as the
// parameter ends with this call.
void define_orvalis2(Session& s, PanelTools tools) {
  s.ui.define(
      screen::defs::orvalis2(),
      {
          {"", On::Load, [&s](Form& f) { load_panel(s, f); }},
          {"SetPath_Cmd", On::Click,
           [&s](Form&) { leave_panel_for(s, screen::defs::form::kDirpath); }},
          {"SetPov_Cmd", On::Click,
           [&s](Form&) { leave_panel_for(s, screen::defs::form::kFilepath); }},
          {"SetDis_Cmd", On::Click,
           [&s](Form&) { leave_panel_for(s, screen::defs::form::kDisplay); }},
          {"SetTr_Cmd", On::Click, [&s](Form&) { leave_panel_for(s, screen::defs::form::kTrace); }},
          {"RT_Cmd", On::Click, [&s](Form& f) { full_trace(s, f); }},
          {"QT_Cmd", On::Click, [&s](Form& f) { quick_trace(s, f); }},
          {"WrCfg_Lbl", On::Click, [&s](Form& f) { write_cfg(s, f); }},
          {"LdCfg_Lbl", On::Click, [&s](Form& f) { load_cfg(s, f); }},
          {"About_Lbl", On::Click, [about = tools.about](Form&) { about(); }},
          {"Exit_Cmd", On::Click, [&s](Form&) { s.ui.end(); }},
          {"Help_Cmd", On::Click, [&s](Form&) { show_help(s.ui, panel_help(), msg::kPanelHelp); }},
          // The keyboard's way to the clickable labels and Help.
          {"F1", On::Key, screen::click_on("Help_Cmd")},
          {"F2", On::Key, screen::click_on("WrCfg_Lbl")},
          {"F3", On::Key, screen::click_on("LdCfg_Lbl")},
          {"F4", On::Key, screen::click_on("About_Lbl")},
          {"F5", On::Key, [results = tools.results](Form&) { results(); }},
          {"F6", On::Key, [preview = tools.preview](Form&) { preview(); }},
          // The cluster form stands over the panel, which keeps its values and toggles.
          {"F7", On::Key,
           [&s](Form&) {
             if (!s.ui.defined(screen::defs::form::kCluster)) return;
             // Hidden, not unloaded, and no copy of the settings is taken: settings_on_leaving
             // still dates from the last leave_panel_for.
             s.ui.hide(screen::defs::form::kOrvalis2);
             s.ui.show(screen::defs::form::kCluster);
           }},
          // So does the animation form.
          {"F8", On::Key,
           [&s](Form&) {
             if (!s.ui.defined(screen::defs::form::kAnimate)) return;
             s.ui.hide(screen::defs::form::kOrvalis2);
             s.ui.show(screen::defs::form::kAnimate);
           }},
      });
}

}  // namespace orv::shell
