// Micro-benchmarks of the forms facility without a terminal: painting the main panel into
// the cell buffer, and a focus move followed by its repaint, with the scripted backend
// taking the frames. They show what the program spends per frame before any byte reaches
// the terminal.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "program.h"
#include "screen/facility.h"
#include "screen/scripted_backend.h"
#include "shell/session.h"
#include "trace/runner.h"

namespace orv::bench {
namespace {

namespace fs = std::filesystem;

// The whole program headless, in a copy of the demo working folder, with the panel shown.
struct Headless {
  Headless() : ui(backend), session{ui, runner, {}} {
    char pattern[] = "/tmp/orvalis-bench-XXXXXX";
    dir = mkdtemp(pattern);
    fs::copy(fs::path(ORVALIS_SOURCE_DIR) / "demo", dir, fs::copy_options::recursive);
    old_cwd = fs::current_path();
    fs::current_path(dir);
    define_forms(session);
    ui.show("Orvalis2");
    ui.render();
  }
  ~Headless() {
    fs::current_path(old_cwd);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  screen::ScriptedBackend backend;
  screen::Facility ui;
  trace::SystemRunner runner;
  shell::Session session;
  fs::path dir, old_cwd;
};

void BM_RenderMainPanel(benchmark::State& state) {
  Headless h;
  for (auto _ : state) {
    h.ui.render();
    benchmark::DoNotOptimize(h.backend.cell(0, 0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderMainPanel);

void BM_TabAndRender(benchmark::State& state) {
  Headless h;
  for (auto _ : state) {
    h.ui.dispatch(screen::KeyEvent{screen::Key::Tab});
    h.ui.render();
    benchmark::DoNotOptimize(h.backend.cell(0, 0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TabAndRender);

}  // namespace
}  // namespace orv::bench

BENCHMARK_MAIN();
