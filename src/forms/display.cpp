#include "forms/forms.h"

namespace orv::forms {

void define_display(shell::Session&) {}

}  // namespace orv::forms
