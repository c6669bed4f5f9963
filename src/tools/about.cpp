#include "tools/about.h"

namespace orv::tools {

void define_info(shell::Session&) {}
void show_about(shell::Session&) {}

}  // namespace orv::tools
