#include "forms/forms.h"

namespace orv::forms {

void define_trace(shell::Session&) {}

}  // namespace orv::forms
