// The main control panel "Orvalis2": the program's hub and start-up form.
#pragma once

#include <functional>

#include "shell/session.h"

namespace orv::shell {

// What the panel opens from the tools, which it does not know: the About box ("About..."),
// TRACE RESULTS (F5) and the preview of the last trace (F6).
struct PanelTools {
  std::function<void()> about, results, preview;
};
void define_orvalis2(Session& s, PanelTools tools);

// Unloads the panel and shows an option form; a form the program does not have is ignored.
void leave_panel_for(Session& s, std::string_view form);
// Unloads a form and shows the panel again, which loads afresh.
void return_to_panel(Session& s, std::string_view form);
// Esc on a form the panel made way for: the form goes and the settings are put back as
// they were when the panel was left, so nothing the form stored or was about to store stays.
void leave_without_storing(Session& s, std::string_view form);

// The panel's load: POVRAY.DEF into the directories, the settings onto the value labels.
void load_panel(Session& s, screen::Form& panel);

}  // namespace orv::shell
