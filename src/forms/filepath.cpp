#include "forms/forms.h"

namespace orv::forms {

void define_filepath(shell::Session&) {}

}  // namespace orv::forms
