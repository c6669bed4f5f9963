// What every form's handlers share for the whole run: the forms facility, the settings
// record, the way commands are run and what the last run of traces did.
#pragma once

#include "screen/facility.h"
#include "shell/settings.h"
#include "trace/dialect.h"
#include "trace/record.h"
#include "trace/runner.h"

namespace orv::screen {
class PictureTerminal;
}

namespace orv::shell {

struct Session {
  screen::Facility& ui;
  trace::CommandRunner& runner;
  PanelSettings settings;
  PanelSettings settings_on_leaving;  // as they were when the panel last made way for a form
  trace::TracerProbe tracer{runner};  // asks the tracer's version once per run
  trace::TraceRun last_run;           // the last RAYTRACE or QWKTRACE; empty before any
  screen::PictureTerminal* pictures = nullptr;  // where previews draw; null: the terminal
};

}  // namespace orv::shell
