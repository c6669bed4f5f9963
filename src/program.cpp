#include "program.h"

#include "forms/forms.h"
#include "screen/defs/forms.h"
#include "shell/cluster_run.h"
#include "shell/mainpanel.h"
#include "tools/about.h"
#include "tools/editor.h"
#include "tools/preview.h"
#include "tools/results.h"

namespace orv {

void define_forms(shell::Session& s) {
  shell::define_orvalis2(s, {.about = [&s] { tools::show_about(s); },
                             .results = [&s] { tools::show_results(s); },
                             .preview = [&s] { tools::preview_last(s); }});
  forms::define_dirpath(s);
  forms::define_filepath(s);
  forms::define_display(s);
  forms::define_trace(s);
  tools::define_filexxx(s);
  tools::define_info(s);
  tools::define_results(s);
  forms::define_cluster(s);
  shell::define_cluster_run(s);
}

void start(shell::Session& session) {
  define_forms(session);
  session.ui.show(screen::defs::form::kOrvalis2);
}

}  // namespace orv
