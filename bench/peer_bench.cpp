// The panel's figures against the leanest peer for each, measured in the same run through the
// pseudo-terminal harness:
//   - Tab on the panel, bytes: against Tab in a whiptail checklist;
//   - idle wake-ups in 20 s after the first frame (voluntary and forced context switches of
//     the process, /proc/<pid>/status): against whiptail, dialog and nano, all started
//     together and left alone for the same 20 s;
//   - Esc back from TRACE RESULTS, ms from the key to the last byte of the panel: against the
//     25 ms escape delay every curses program waits before it believes a lone Esc;
//   - a trace's hand-over: the bytes drawn on the alternate screen between the click on
//     QWKTRACE and the switch back to the normal screen, which nobody sees.
//
//   peer_bench [--tabs N] [--runs N] [--idle SECONDS] [--orvalis2 PATH]
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pty_measure.h"
#include "pty_terminal.h"
#include "subjects.h"
#include "test_support.h"

namespace orv::bench {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string g_program = ORVALIS2_BIN;

PtyTerminal::Options panel_options(const fs::path& dir) {
  return {.program = g_program, .cwd = dir, .env = {{"PATH", standin_first_path()}}};
}

PtyTerminal::Options checklist_options(const std::string& program) {
  return {.program = program, .args = checklist_args()};
}

// Context switches of a process so far: each is a sleep it woke from (or a preemption).
long switches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long n = 0;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      n += std::stol(line.substr(line.find(':') + 1));
  }
  return n;
}

std::optional<double> mean_tab_bytes(PtyTerminal& t, int tabs) {
  if (!t.settle(kQuiet)) return std::nullopt;
  double sum = 0;
  for (int i = 0; i < tabs; ++i) {
    const Step s = measure_step(t, [&] { t.key("Tab"); });
    if (!s.ok) return std::nullopt;
    sum += static_cast<double>(s.bytes);
  }
  return sum / tabs;
}

struct Row {
  std::string measure;
  std::optional<double> ours;
  std::string reference;
  std::optional<double> theirs;
  bool at_most = true;  // the target: at or below the reference
};

void print(const std::vector<Row>& rows) {
  std::cout << "| measure | orvalis2 | reference | ref. value | ratio | target | result |\n"
               "|---|---|---|---|---|---|---|\n";
  for (const Row& r : rows) {
    char ours[32] = "-", theirs[32] = "-", ratio[32] = "-";
    if (r.ours) std::snprintf(ours, sizeof ours, "%.1f", *r.ours);
    if (r.theirs) std::snprintf(theirs, sizeof theirs, "%.1f", *r.theirs);
    std::string result = "-";
    if (r.ours && r.theirs) {
      if (*r.theirs > 0) std::snprintf(ratio, sizeof ratio, "%.2f", *r.ours / *r.theirs);
      if (r.at_most) result = *r.ours <= *r.theirs ? "met" : "NOT MET";
    }
    std::cout << "| " << r.measure << " | " << ours << " | " << r.reference << " | " << theirs
              << " | " << ratio << " | " << (r.at_most ? "<= 1.0x" : "-") << " | " << result
              << " |\n";
  }
  std::cout.flush();
}

int run(int tabs, int runs, int idle_s) {
  TempDir tmp;
  const fs::path demo = tmp.path() / "demo";
  fs::copy(fs::path(ORVALIS_SOURCE_DIR) / "demo", demo, fs::copy_options::recursive);
  std::vector<Row> rows;

  // Tab: mean bytes over `tabs` Tabs from the start-up focus.
  {
    PtyTerminal o(panel_options(demo));
    PtyTerminal w(checklist_options("whiptail"));
    std::optional<double> ours, theirs;
    if (panel_up(o)) ours = mean_tab_bytes(o, tabs);
    if (w.wait_for_text("Cancel")) theirs = mean_tab_bytes(w, tabs);
    rows.push_back({"Tab on the panel, mean of " + std::to_string(tabs) + ", bytes", ours,
                    "whiptail checklist, Tab", theirs});
  }

  // Idle: every program up and settled, then left alone together.
  {
    struct Idle {
      std::string name;
      std::unique_ptr<PtyTerminal> t;
      std::function<bool(PtyTerminal&)> up;
      long before = -1;
    };
    std::vector<Idle> idle;
    idle.push_back({"orvalis2", std::make_unique<PtyTerminal>(panel_options(demo)),
                    [](PtyTerminal& t) { return panel_up(t); }});
    for (const char* p : {"whiptail", "dialog"})
      idle.push_back({std::string(p) + " --checklist",
                      std::make_unique<PtyTerminal>(checklist_options(p)),
                      [](PtyTerminal& t) { return t.wait_for_text("Cancel") && t.settle(); }});
    idle.push_back(
        {"nano", std::make_unique<PtyTerminal>(nano_options(demo, demo / "scenes" / "sphere.pov")),
         [](PtyTerminal& t) { return t.wait_for_text("GNU nano") && t.settle(); }});
    for (Idle& i : idle)
      if (i.up(*i.t)) i.before = switches(i.t->pid());
    std::this_thread::sleep_for(std::chrono::seconds(idle_s));
    std::vector<std::optional<double>> woke;
    for (Idle& i : idle) {
      if (i.before < 0) {
        woke.emplace_back();
        continue;
      }
      woke.emplace_back(static_cast<double>(switches(i.t->pid()) - i.before));
    }
    const std::string m = "idle wake-ups in " + std::to_string(idle_s) + " s after the first frame";
    for (std::size_t i = 1; i < idle.size(); ++i)
      rows.push_back({m, woke[0], idle[i].name, woke[i]});
  }

  // Esc back from TRACE RESULTS: F5 on a panel with no run yet, then Esc; median of `runs`.
  {
    PtyTerminal o(panel_options(demo));
    std::vector<double> ms;
    if (panel_up(o)) {
      for (int i = 0; i < runs; ++i) {
        o.key("F5");
        if (!o.wait_for_text("TRACE RESULTS") || !o.settle()) break;
        const Step s = measure_step(
            o, [&] { o.key("Esc"); }, [&] { return !o.find_text("TRACE RESULTS"); });
        if (!s.ok) break;
        ms.push_back(s.ms);
      }
    }
    rows.push_back({"Esc back from TRACE RESULTS, median of " + std::to_string(runs) + ", ms",
                    ms.empty() ? std::nullopt : std::optional<double>(median(ms)),
                    "the 25 ms escape delay", 25.0, false});
  }

  // A trace's hand-over: what is drawn before the normal screen comes back.
  {
    PtyTerminal o(panel_options(demo));
    std::optional<double> drawn;
    if (open_work_files(o) && click_entry(o, kFileListLeft, "sphere.pov")) {
      o.settle();
      o.click(kAdd.row, kAdd.col);
      o.settle();
      click_centre(o, "Return to Control");
      if (o.wait_for_text("EXIT") && o.settle()) {
        const Step s = measure_step(o, [&] { click_centre(o, "QWKTRACE"); });
        const std::size_t leave = s.raw.find("\033[?1049l");
        if (s.ok && leave != std::string::npos) drawn = static_cast<double>(leave);
      }
    }
    rows.push_back({"a trace's hand-over: bytes on the alternate screen before it is left", drawn,
                    "nothing drawn (endwin's own bytes)", std::nullopt, false});
  }
  print(rows);
  return 0;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  int tabs = 20, runs = 9, idle = 20;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tabs") == 0 && i + 1 < argc) {
      tabs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc) {
      idle = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--orvalis2") == 0 && i + 1 < argc) {
      orv::bench::g_program = argv[++i];
    } else {
      std::cerr << "usage: peer_bench [--tabs N] [--runs N] [--idle SECONDS] [--orvalis2 PATH]\n";
      return 2;
    }
  }
  return orv::bench::run(tabs, runs, idle);
}
