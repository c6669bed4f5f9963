// The preview: a trace's picture in the terminal, full screen, outside the panel as a trace
// is, until any key; then the panel comes back whole.
#pragma once

#include "shell/session.h"
#include "trace/record.h"

namespace orv::tools {

// Shows the picture of a trace; nullptr (no trace yet), a trace that wrote no picture, or a
// picture that cannot be read gives an ADVICE box instead.
void preview(shell::Session& s, const trace::TraceRecord* record);
// The last scene of the last run.
void preview_last(shell::Session& s);

}  // namespace orv::tools
