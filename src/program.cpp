#include "program.h"

#include "forms/forms.h"
#include "shell/mainpanel.h"
#include "tools/about.h"
#include "tools/editor.h"

namespace orv {

void define_forms(shell::Session& s) {
  shell::define_orvalis2(s, [&s] { tools::show_about(s); });
  forms::define_dirpath(s);
  forms::define_filepath(s);
  forms::define_display(s);
  forms::define_trace(s);
  tools::define_filexxx(s);
  tools::define_info(s);
}

void start(shell::Session& session) {
  define_forms(session);
  session.ui.show("Orvalis2");
}

}  // namespace orv
