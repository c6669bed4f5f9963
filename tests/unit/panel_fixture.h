// A whole program run headless: the scripted backend, every form defined, a recording
// command runner, and a fresh working directory of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "screen/facility.h"
#include "screen/scripted_backend.h"
#include "shell/session.h"
#include "trace/runner.h"

namespace orv::test {

// Records every command instead of running it; answers the version question as told.
class RecordingRunner : public trace::CommandRunner {
 public:
  std::vector<std::vector<std::string>> runs;
  std::string version = "Stand-in tracer 1.0";
  int version_questions = 0;
  trace::RunResult result{true, 0, 0, ""};

  std::function<void()> during_run;  // called while each command "runs"

  trace::RunResult run(const std::vector<std::string>& argv) override {
    runs.push_back(argv);
    if (during_run) during_run();
    return result;
  }
  std::vector<std::string> announced;
  void announce(std::string_view line) override { announced.emplace_back(line); }
  std::string version_answer() override {
    ++version_questions;
    return version;
  }
};

class PanelFixture : public ::testing::Test {
 protected:
  PanelFixture() : ui(backend), session{ui, runner, {}} {
    char pattern[] = "/tmp/orvalis-test-XXXXXX";
    dir = mkdtemp(pattern);
    old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    shell::define_forms(session);
  }
  ~PanelFixture() override {
    std::filesystem::current_path(old_cwd);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  void write(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  screen::Form& panel() { return *ui.loaded("Orvalis2"); }
  screen::Form& start() {
    ui.show("Orvalis2");
    ui.render();
    return panel();
  }
  // Plays the queued input through the event loop.
  void play() { screen::play(ui, backend); }
  // Screen cell of a control's cell (r, c) inside its own rectangle.
  screen::Rect where(std::string_view form, std::string_view control) {
    return ui.loaded(form)->control(control).rect();
  }
  void click(std::string_view form, std::string_view control) {
    const screen::Rect r = where(form, control);
    backend.click(r.row + r.height / 2, r.col + r.width / 2);
  }

  screen::ScriptedBackend backend;
  screen::Facility ui;
  RecordingRunner runner;
  shell::Session session;
  std::filesystem::path dir, old_cwd;
};

}  // namespace orv::test
