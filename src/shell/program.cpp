/*
 * Defines the panel and other forms on one shared session, then shows the panel; definitions come
 * first because leave_panel_for ignores a form that is not defined.
 */
#include "shell/program.h"

#include "forms/forms.h"
#include "shell/mainpanel.h"
#include "tools/about.h"
#include "tools/editor.h"
#include "tools/results.h"

namespace orv::shell {

void define_forms(Session& s) {
  define_orvalis2(s);
  forms::define_dirpath(s);
  forms::define_filepath(s);
  forms::define_display(s);
  forms::define_trace(s);
  tools::define_filexxx(s);
  tools::define_info(s);
  tools::define_results(s);
}

void start(Session& session) {
  define_forms(session);
  session.ui.show("Orvalis2");
}

}  // namespace orv::shell
