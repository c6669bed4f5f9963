// The stored definitions of the program's forms, one table each.
#pragma once

#include "screen/form_def.h"

namespace orv::screen::defs {

FormDef orvalis2();  // the main control panel
FormDef dirpath();   // library paths
FormDef filepath();  // work files
FormDef display();   // display options
FormDef trace();     // tracing options
FormDef filexxx();   // text editor
FormDef info();      // About box
FormDef results();   // the last run's scenes and the tracer's messages

}  // namespace orv::screen::defs
