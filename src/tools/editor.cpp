#include "tools/editor.h"

namespace orv::tools {

void define_filexxx(shell::Session&) {}

}  // namespace orv::tools
