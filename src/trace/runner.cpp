#include "trace/runner.h"

#include <cstdio>

#include "base/descriptor.h"
#include "screen/terminal_modes.h"
#include "trace/profile.h"

namespace orv::trace {

RunResult SystemRunner::run(const std::vector<std::string>& argv) {
  RelayOptions options;
  options.end_signal = end_signal;
  RunResult result = run_command(argv, options);
  // What the tracer left open or switched on is undone before the panel writes again (the
  // pause line comes next), so nothing of the panel's is swallowed or garbled.
  base::write_all(options.out_fd, screen::kAfterChild);
  // Origin mode only where the tracer left it on: switching it off moves the cursor home,
  // and the pause line and the next command belong below the tracer's last line.
  if (screen::leaves_origin_mode(result.output, !result.output_truncated))
    base::write_all(options.out_fd, screen::kOriginModeOff);
  return result;
}

std::string SystemRunner::version_answer() {
  const auto asked_to_end = [this] { return end_signal && end_signal() != 0; };
  return capture_output(version_question(), kVersionTimeout, asked_to_end).value_or(std::string());
}

void CommandRunner::announce(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputs("\r\n", stdout);
  std::fflush(stdout);
}

}  // namespace orv::trace
