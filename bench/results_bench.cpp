// TRACE RESULTS on a trace that kept 1 MB of output: F5 from the panel to the settled form
// in the real program, set against `less` showing the same bytes in the same pty and run;
// and, without a terminal, what F5 and each change of the selected scene cost per kept byte
// (a scene shown once is not wrapped again); and the instructions of F5 and Esc in the whole
// program, counted by callgrind as the difference of two runs that differ only by them,
// against those of `less`'s whole run on the same bytes (--no-instructions leaves them out).
//
// The tracer is this very program under the name `povray` (a link in a temporary folder put
// first on PATH): it prints the bench's text, lines of many lengths with a message naming a
// scene line now and then, as a tracer's log reads.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "program.h"
#include "pty_measure.h"
#include "pty_terminal.h"
#include "screen/facility.h"
#include "screen/scripted_backend.h"
#include "shell/session.h"
#include "tools/results.h"
#include "trace/runner.h"

namespace orv::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKept = trace::kOutputCap;  // 1 MiB, all of it kept

// Lines of 20 to 139 characters, every 40th one naming a line of the scene.
std::string tracer_text() {
  std::string text;
  for (int n = 0; text.size() < kKept; ++n) {
    if (n % 40 == 39) {
      text += "File 'A.POV' line " + std::to_string(n) + ": Parse Warning: something to see\n";
      continue;
    }
    text += "Rendering line " + std::to_string(n) + ": ";
    text.append(static_cast<std::size_t>(20 + (n * 37) % 120), static_cast<char>('a' + n % 26));
    text += '\n';
  }
  text.resize(kKept);
  return text;
}

int as_tracer(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("Bench tracer 1.0");
    return 0;
  }
  if (std::getenv("ORVALIS_BENCH_QUIET_TRACER") != nullptr) return 0;  // prints nothing
  const std::string text = tracer_text();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

struct Folder : SelfTracerFolder {
  fs::path text = root / "tracer.txt";
  Folder() : SelfTracerFolder("orvalis-results-bench") {
    std::ofstream(text, std::ios::binary) << tracer_text();
  }
};

// F5 after a QWKTRACE that kept the whole text, then Esc; the median of `runs` F5s.
double f5_ms(const Folder& f, const std::string& program, int runs) {
  PtyTerminal t({.program = program, .cwd = f.root, .env = {{"PATH", f.path_env()}}});
  if (!t.wait_for_text("EXIT") || !t.settle()) return 0;
  t.click(7, 25);  // SET beside the input file
  if (!t.wait_for_text("WORK FILES") || !t.settle()) return 0;
  t.click(6, 12);  // A.POV, the only file
  t.settle();
  t.click(7, 38);  // Add
  t.settle();
  t.click(19, 43);  // Return to Control
  if (!t.wait_for_text("<< LIBRARY PATHS >>") || !t.settle()) return 0;
  t.click(14, 62);  // QWKTRACE
  if (!t.wait_for_text("<< LIBRARY PATHS >>", 20s) || !t.settle()) return 0;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const Step s = measure_step(
        t, [&] { t.key("F5"); }, [&] { return t.find_text("Messages of").has_value(); }, 10s);
    if (s.ok) times.push_back(s.ms);
    t.key("Esc");
    t.wait_for_text("<< LIBRARY PATHS >>");
    t.settle();
  }
  t.click(20, 73);  // EXIT
  t.wait_exit();
  return median(times);
}

// `less` showing the same bytes, from its start to its settled first screen; with +G it
// reads them all to show the end.
double less_ms(const Folder& f, bool to_end, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    std::vector<std::string> args;
    if (to_end) args.push_back("+G");
    args.push_back(f.text.string());
    const auto start = Clock::now();
    PtyTerminal t({.program = "less", .args = args, .cwd = f.root});
    if (const auto ms = settle_timed(t, start, [&] { return t.bytes_received() > 0; }))
      times.push_back(*ms);
    t.send("q");
    t.wait_exit();
  }
  return median(times);
}

// ---- Instructions, counted by valgrind's callgrind

// Under valgrind a program runs some fifty times slower: generous waits, a longer quiet.
constexpr auto kGrindWait = 120s;
constexpr auto kGrindQuiet = 400ms;

// The whole panel run under callgrind: a QWKTRACE that keeps the whole text (or, `quiet`,
// one whose tracer printed nothing), then `f5s` times F5 and Esc, then EXIT; with
// `end_on_results`, the last F5 is not left with Esc and SIGTERM ends the program there (and
// from the panel when `f5s` is 0). Its instructions.
std::optional<double> orvalis_instructions(const Folder& f, const std::string& program, int f5s,
                                           bool quiet = false, bool end_on_results = false) {
  const fs::path out = f.root / ("orvalis-" + std::to_string(f5s) + ".callgrind");
  PtyTerminal::Options o{.program = program, .cwd = f.root, .env = {{"PATH", f.path_env()}}};
  if (quiet) o.env.emplace_back("ORVALIS_BENCH_QUIET_TRACER", "1");
  PtyTerminal t(under_callgrind(o, out));
  const auto settled = [&] { return t.settle(kGrindQuiet, kGrindWait); };
  if (!t.wait_for_text("EXIT", kGrindWait) || !settled()) return std::nullopt;
  t.click(7, 25);  // SET beside the input file
  if (!t.wait_for_text("WORK FILES", kGrindWait) || !settled()) return std::nullopt;
  t.click(6, 12);  // A.POV
  settled();
  t.click(7, 38);  // Add
  settled();
  t.click(19, 43);  // Return to Control
  if (!t.wait_for_text("<< LIBRARY PATHS >>", kGrindWait) || !settled()) return std::nullopt;
  t.mark();
  t.click(14, 62);  // QWKTRACE: the command shown, then the panel drawn again
  if (!t.wait_for(
          [&] {
            const std::string& seen = t.raw_output_since_mark();
            const std::size_t at = seen.find("povray +i");
            return at != std::string::npos && seen.find("Orvalis 2.0", at) != std::string::npos;
          },
          kGrindWait) ||
      !settled())
    return std::nullopt;
  for (int i = 0; i < f5s; ++i) {
    t.key("F5");
    if (!t.wait_for_text("Messages of", kGrindWait) || !settled()) return std::nullopt;
    if (end_on_results && i + 1 == f5s) break;
    t.key("Esc");
    if (!t.wait_for_text("<< LIBRARY PATHS >>", kGrindWait) || !settled()) return std::nullopt;
  }
  if (end_on_results) {
    t.signal(SIGTERM);  // ends it where it stands, as it ends from the panel
  } else {
    t.click(20, 73);  // EXIT
  }
  if (!t.wait_exit(kGrindWait)) return std::nullopt;
  return callgrind_total(out);
}

// `less` on the same text under callgrind, from its start to its first screen and `q`.
std::optional<double> less_instructions(const Folder& f) {
  const fs::path out = f.root / "less.callgrind";
  PtyTerminal t(
      under_callgrind({.program = "less", .args = {f.text.string()}, .cwd = f.root}, out));
  if (!t.wait_for([&] { return t.bytes_received() > 0; }, kGrindWait) ||
      !t.settle(kGrindQuiet, kGrindWait))
    return std::nullopt;
  t.send("q");
  if (!t.wait_exit(kGrindWait)) return std::nullopt;
  return callgrind_total(out);
}

// The form without a terminal: F5 on two scenes of 1 MB each, then the selected scene
// changed back and forth.
struct Headless {
  Headless() : ui(backend), session{ui, runner, {}} {
    define_forms(session);
    trace::TraceRecord r;
    r.ending = trace::Ending::Exited;
    r.exit_status = 0;
    r.output = tracer_text();
    for (const char* scene : {"A.POV", "B.POV"}) {
      r.scene = scene;
      session.last_run.records.push_back(r);
    }
    ui.show("Orvalis2");
    ui.render();
  }
  screen::ScriptedBackend backend;
  screen::Facility ui;
  trace::SystemRunner runner;
  shell::Session session;
};

struct FormCosts {
  double f5_ms = 0, change_ms = 0;
};

FormCosts form_costs(int runs) {
  Headless h;
  std::vector<double> f5, change;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    tools::show_results(h.session);
    h.ui.render();
    f5.push_back(ms_between(start, Clock::now()));
    screen::Form* results = h.ui.loaded("Results");
    if (results == nullptr) return {};
    results->set_focus(&results->list("Scene_Lst"));
    for (screen::Key key : {screen::Key::Down, screen::Key::Up, screen::Key::Down}) {
      start = Clock::now();
      h.ui.dispatch(screen::KeyEvent{key});
      h.ui.render();
      change.push_back(ms_between(start, Clock::now()));
    }
    h.ui.dispatch(screen::KeyEvent{screen::Key::Esc});
    h.ui.render();
  }
  return {median(f5), median(change)};
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  using namespace orv::bench;
  if (fs::path(argv[0]).filename() == "povray") return as_tracer(argc, argv);
  int runs = 9;
  std::string program = ORVALIS2_BIN;
  // --form-only: the terminal-free part alone, as callgrind counts it.
  if (argc == 2 && std::strcmp(argv[1], "--form-only") == 0) {
    const FormCosts form = form_costs(1);
    std::printf("F5 %.2f ms, change %.3f ms\n", form.f5_ms, form.change_ms);
    return 0;
  }
  bool instructions = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-instructions") == 0) instructions = false;
    if (i + 1 == argc) break;
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--orvalis2") == 0) program = argv[i + 1];
  }
  Folder folder;
  std::printf("| measure | orvalis2 | reference | ref. value | ratio |\n|---|---|---|---|---|\n");
  if (instructions) {
    // F5 alone: a run ended by SIGTERM on TRACE RESULTS less one ended on the panel; on the
    // kept MB and on a trace that printed nothing (the form and its drawing alone). F5 and
    // Esc: the difference of two runs that differ only by them.
    const auto on_panel = orvalis_instructions(folder, program, 0, false, true);
    const auto on_results = orvalis_instructions(folder, program, 1, false, true);
    const auto quiet_on_panel = orvalis_instructions(folder, program, 0, true, true);
    const auto quiet_on_results = orvalis_instructions(folder, program, 1, true, true);
    const auto once = orvalis_instructions(folder, program, 1);
    const auto thrice = orvalis_instructions(folder, program, 3);
    const auto less = less_instructions(folder);
    if (on_panel && on_results && quiet_on_panel && quiet_on_results && once && thrice && less) {
      const double f5 = *on_results - *on_panel, drawn = *quiet_on_results - *quiet_on_panel;
      const double f5_esc = (*thrice - *once) / 2;
      const auto row = [&](const char* what, double value) {
        std::printf(
            "| %s, instructions (callgrind) | %.2f M | less on the same bytes, its whole "
            "run | %.2f M | %.2f |\n",
            what, value / 1e6, *less / 1e6, value / *less);
      };
      row("F5 on a trace that kept 1 MB", f5);
      row("F5 on a trace that printed nothing (the form and its drawing)", drawn);
      row("what the kept 1 MB adds to F5 (the difference)", f5 - drawn);
      row("F5 and Esc on a trace that kept 1 MB", f5_esc);
    } else {
      std::printf("note: the instructions could not be counted (is valgrind installed?)\n");
    }
  }
  const double f5 = f5_ms(folder, program, runs);
  const double less = less_ms(folder, false, runs);
  const double less_end = less_ms(folder, true, runs);
  const FormCosts form = form_costs(runs);
  const double kept = static_cast<double>(kKept);

  std::printf(
      "| F5 on a trace that kept 1 MB, median of %d, ms | %.1f | less on the same bytes | "
      "%.1f | %.2f |\n",
      runs, f5, less, less > 0 ? f5 / less : 0);
  std::printf(
      "| F5 on a trace that kept 1 MB, median of %d, ms | %.1f | less +G on the same bytes "
      "(reads them all) | %.1f | %.2f |\n",
      runs, f5, less_end, less_end > 0 ? f5 / less_end : 0);
  std::printf("| F5 without a terminal, ns per kept byte | %.1f | - | - | - |\n",
              form.f5_ms * 1e6 / kept);
  std::printf(
      "| change of the selected scene without a terminal, ms (ns per kept byte) | %.2f "
      "(%.2f) | F5 without a terminal | %.1f | %.3f |\n",
      form.change_ms, form.change_ms * 1e6 / kept, form.f5_ms,
      form.f5_ms > 0 ? form.change_ms / form.f5_ms : 0);
  return 0;
}
