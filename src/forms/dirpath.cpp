#include "forms/forms.h"

namespace orv::forms {

void define_dirpath(shell::Session&) {}

}  // namespace orv::forms
