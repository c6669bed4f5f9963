// The four option forms, one module each.
#pragma once

#include "shell/session.h"

namespace orv::forms {

void define_dirpath(shell::Session& s);   // library paths
void define_filepath(shell::Session& s);  // work files
void define_display(shell::Session& s);   // display options
void define_trace(shell::Session& s);     // tracing options

// The cluster form (F7): where RAYTRACE runs. Shown over the panel, which stays loaded.
void define_cluster(shell::Session& s);

}  // namespace orv::forms
