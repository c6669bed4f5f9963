// What every form's handlers share for the whole run: the forms facility, the settings
// record and the way commands are run.
#pragma once

#include "screen/facility.h"
#include "shell/settings.h"
#include "trace/dialect.h"
#include "trace/record.h"
#include "trace/runner.h"

namespace orv::shell {

struct Session {
  screen::Facility& ui;
  trace::CommandRunner& runner;
  PanelSettings settings;
  PanelSettings settings_on_leaving;  // as they were when the panel last made way for a form
  trace::TracerProbe tracer{runner};  // asks the tracer's version once per run
  trace::TraceRun last_run;           // the last RAYTRACE or QWKTRACE; empty before any
};

// Defines every form with its handlers, bound to the session.
void define_forms(Session& session);

}  // namespace orv::shell
