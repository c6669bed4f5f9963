#include "shell/config_file.h"

namespace orv::shell {

void write_cfg(Session&, screen::Form&) {}
void load_cfg(Session&, screen::Form&) {}

}  // namespace orv::shell
