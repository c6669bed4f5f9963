// The About box: shown modeless over the panel, which stays loaded underneath, and centred
// on the screen each time it loads.
#include "tools/about.h"

#include "screen/defs/forms.h"
#include "shell/ray.h"

namespace orv::tools {
namespace {

using screen::Form;
using screen::On;

void centre(Form& f) {
  f.left = static_cast<int>(shell::round_half_even((screen::kCols - f.width) / 2.0));
  f.top = static_cast<int>(shell::round_half_even((screen::kRows - f.height) / 2.0));
}

}  // namespace

void define_info(shell::Session& s) {
  s.ui.define(screen::defs::info(),
              {
                  {"", On::Load, centre},
                  {"Command1", On::Click, [&s](Form&) { s.ui.unload(screen::defs::form::kInfo); }},
                  {"Esc", On::Key, screen::click_on("Command1")},
              });
}

// Showing a loaded form only brings it to the front: a second click keeps its place.
void show_about(shell::Session& s) { s.ui.show(screen::defs::form::kInfo); }

}  // namespace orv::tools
