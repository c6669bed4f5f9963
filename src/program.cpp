/*
 * Ties each form's identifier to a function that defines it, then brings up the program. start
 * registers the definitions first, because showing the main panel makes the facility look its
 * definition up, and offers unfinished runs only once that panel has been shown.
 */
#include "program.h"

#include "forms/forms.h"
#include "screen/defs/forms.h"
#include "shell/cluster_run.h"
#include "shell/mainpanel.h"
#include "tools/about.h"
#include "tools/editor.h"
#include "tools/preview.h"
#include "tools/results.h"
#include "tools/video.h"

namespace orv {

// Each form is defined the first time it is shown or looked up: a start builds only the
// main panel's controls and handlers.
void define_forms(shell::Session& s) {
  namespace form = screen::defs::form;
  screen::Facility& ui = s.ui;
  // The facility keeps these functions and calls them later. They hold the session by reference,
  // so it must stay alive and in place as long as a form may still be defined.
  ui.define_when_needed(form::kOrvalis2, [&s] {
    shell::define_orvalis2(s, {.about = [&s] { tools::show_about(s); },
                               .results = [&s] { tools::show_results(s); },
                               .preview = [&s] { tools::preview_last(s); }});
  });
  ui.define_when_needed(form::kDirpath, [&s] { forms::define_dirpath(s); });
  ui.define_when_needed(form::kFilepath, [&s] { forms::define_filepath(s); });
  ui.define_when_needed(form::kDisplay, [&s] { forms::define_display(s); });
  ui.define_when_needed(form::kTrace, [&s] { forms::define_trace(s); });
  ui.define_when_needed(form::kFilexxx, [&s] { tools::define_filexxx(s); });
  ui.define_when_needed(form::kInfo, [&s] { tools::define_info(s); });
  ui.define_when_needed(form::kResults, [&s] { tools::define_results(s); });
  ui.define_when_needed(form::kCluster, [&s] { forms::define_cluster(s); });
  ui.define_when_needed(form::kClusterRun, [&s] { shell::define_cluster_run(s); });
  // `make` is handed the form at the time of the call, while `status` needs neither form nor
  // session and captures nothing.
  ui.define_when_needed(form::kAnimate, [&s] {
    forms::define_animate(s, {.status = [] { return tools::video_status(); },
                              .make = [&s](screen::Form& f) { tools::make_videos(s, f); }});
  });
}

void start(shell::Session& session) {
  define_forms(session);
  session.ui.show(screen::defs::form::kOrvalis2);
  shell::offer_unfinished_runs(session);
}

}  // namespace orv
