// The main control panel "Orvalis2": the program's hub and start-up form.
#pragma once

#include <functional>

#include "shell/session.h"

namespace orv::shell {

// `about` shows the About box (it lives with the tools, which the panel does not know).
void define_orvalis2(Session& s, std::function<void()> about);

// Unloads the panel and shows an option form; a form the program does not have is ignored.
void leave_panel_for(Session& s, std::string_view form);
// Unloads a form and shows the panel again, which loads afresh.
void return_to_panel(Session& s, std::string_view form);

// The panel's load: POVRAY.DEF into the directories, the settings onto the value labels.
void load_panel(Session& s, screen::Form& panel);

}  // namespace orv::shell
