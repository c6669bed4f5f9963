// orvalis2: the control panel for the POV-Ray tracer, in an 80x25 terminal.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "program.h"
#include "screen/curses_backend.h"
#include "screen/facility.h"
#include "trace/runner.h"
#include "trace/terminal_text.h"

namespace {

constexpr const char kUsage[] = "usage: orvalis2 [--help | --version]\n";

void print_help() {
  std::fputs(
      "Orvalis 2.0: a full-screen control panel for the POV-Ray ray tracer.\n"
      "\n"
      "usage: orvalis2 [--help | --version]\n"
      "\n"
      "Run it in a terminal of at least 80x25, in the folder where POVRAY.DEF and\n"
      "ORVALIS2.CFG are kept. It composes the tracer's command line from the choices\n"
      "on its panel and runs povray. Use the keyboard (Tab, Shift-Tab, arrows, Enter,\n"
      "Space, Esc) or the mouse; the EXIT button ends it, Ctrl-Z suspends it.\n"
      "F1 presses a form's Help button; on the panel F2 is \" Write .CFG\", F3 is\n"
      "\" Load .CFG\" and F4 is \"About...\". Esc leaves an option form or the work\n"
      "files form without storing anything and closes the About box; at the pause\n"
      "after a trace (\"Error On\") it ends the run, as Ctrl-C does.\n"
      "F5 shows the last run's results and the tracer's messages (a click on a\n"
      "message naming a scene line opens it in the editor, which comes back there);\n"
      "F6 shows the traced picture in the terminal until any key, then its form again.\n"
      "F7 chooses where RAYTRACE runs: on this machine or on a Slurm cluster\n"
      "(CLUSTER.CFG); Esc on CLUSTER RUN asks: cancel the run, leave it, or watch.\n"
      "F8 chooses one picture per scene or frames over a clock range (ANIMATE.CFG);\n"
      "F6 then plays the frames (Space pauses, Left/Right step, Home/End, Esc back).\n"
      "\n"
      "  --help     show this text and exit\n"
      "  --version  show the version and exit\n",
      stdout);
}

// The order of the locals matters: ui and the runner's callback refer to backend, so it is
// declared first and destroyed last, also when an exception unwinds this function.
int run_panel() {
  orv::screen::CursesBackend backend;
  orv::screen::Facility ui(backend);
  orv::trace::SystemRunner runner;
  // An end signal while the tracer runs is passed on to it (see trace::RelayOptions).
  runner.end_signal = [&backend] { return backend.end_signal(); };
  orv::shell::Session session{ui, runner, {}};
  orv::start(session);
  ui.run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    print_help();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("orvalis2 " ORVALIS_VERSION);
    return 0;
  }
  if (argc != 1) {
    // The argument it did not take, escaped: it is the caller's text, written to a terminal.
    // After --help or --version, the argument after it; a word without a dash is no option.
    const bool known =
        std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0;
    const char* arg = argv[known ? 2 : 1];
    const char* what = !known && arg[0] == '-' ? "unknown option" : "unexpected argument";
    const std::string shown = orv::trace::printable(arg, 200);
    std::fprintf(stderr, "orvalis2: %s '%s'\n", what, shown.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::setlocale(LC_ALL, "");
  try {
    return run_panel();
  } catch (const std::exception& e) {
    // The backend has given the terminal back by now (or never took it).
    std::fprintf(stderr, "orvalis2: %s\n", e.what());
    return 1;
  }
}
