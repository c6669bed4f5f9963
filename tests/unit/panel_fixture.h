// A whole program run headless: the scripted backend, every form defined, a recording
// command runner, and a fresh working directory of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "program.h"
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

  // When not empty, the results of the runs in turn (the last one for any further run).
  std::vector<trace::RunResult> results;

  trace::RunResult run(const std::vector<std::string>& argv) override {
    runs.push_back(argv);
    if (during_run) during_run();
    if (results.empty()) return result;
    return results[std::min(runs.size(), results.size()) - 1];
  }
  std::vector<std::string> announced;
  void announce(std::string_view line) override { announced.emplace_back(line); }
  std::string version_answer() override {
    ++version_questions;
    return version;
  }
};

// A message box as it stood when it opened.
struct Box {
  std::string title;
  std::vector<std::string> rows;
  std::string focus;  // the button holding the focus when it opened
  int beeps_before = 0;
};

class PanelFixture : public ::testing::Test {
 protected:
  PanelFixture() : ui(backend), session{ui, runner, {}} {
    char pattern[] = "/tmp/orvalis-test-XXXXXX";
    dir = mkdtemp(pattern);
    old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    define_forms(session);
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
  // Starts the panel and opens a form through its SET button, as a user does.
  screen::Form& open_from_panel(std::string_view set_button, std::string_view form) {
    start();
    click("Orvalis2", set_button);
    play();
    screen::Form* opened = ui.loaded(form);
    if (!opened) throw std::runtime_error(std::string(form) + " did not open");
    return *opened;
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

  // Queues a look at the message box that will be open at this point (kept in boxes), then
  // the keys that answer it.
  void expect_box(std::vector<screen::Key> answer) {
    backend.probe([this] {
      screen::Form* box = ui.active();
      ASSERT_TRUE(box && box->modal) << "no message box is open";
      Box seen{box->caption, {}, box->focus() ? box->focus()->name() : "", backend.beeps()};
      for (int i = 1; box->find("Row" + std::to_string(i)); ++i)
        seen.rows.push_back(box->label("Row" + std::to_string(i)).caption);
      boxes.push_back(seen);
    });
    for (screen::Key k : answer) backend.key(k);
  }

  // While a help box is open: its rows hold exactly these lines, blanks included, and the
  // screen shows them left-aligned in one column, each padded to the longest.
  void check_help_rows(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    for (const auto& c : ui.active()->controls())
      if (c->kind() == screen::Kind::Label) rows.push_back(c->caption);
    EXPECT_EQ(rows, lines);
    int top = -1, col = 0;
    for (int r = 0; r < screen::kRows && top < 0; ++r) {
      const std::string row = backend.row_text(r);
      if (auto c = row.find(lines[0]); c != std::string::npos) {
        top = r;
        col = screen::display_width(row.substr(0, c));
      }
    }
    ASSERT_GE(top, 0) << "the first line is not on the screen";
    std::size_t width = 0;
    for (const std::string& l : lines) width = std::max(width, l.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string want = lines[i];
      want.resize(width, ' ');
      EXPECT_EQ(backend.text_at(top + static_cast<int>(i), col, static_cast<int>(width)), want)
          << "line " << i + 1;
    }
    // Nothing follows the last line but the margin row and the OK button.
    EXPECT_NE(backend.row_text(top + static_cast<int>(lines.size()) + 2).find("OK"),
              std::string::npos);
  }

  // The help box just asked for over `under`: it opens without a beep under `caption` with
  // exactly these rows (check_help_rows), and Enter closes it, still without a beep, with
  // `under` in front again.
  void expect_help_box(const std::string& caption, const std::vector<std::string>& lines,
                       const screen::Form& under) {
    backend.probe([&] {
      check_help_rows(lines);
      EXPECT_EQ(ui.active()->caption, caption);
      EXPECT_TRUE(backend.shows(caption));
      EXPECT_EQ(backend.beeps(), 0);
    });
    backend.key(screen::Key::Enter);
    play();
    EXPECT_EQ(backend.beeps(), 0);
    EXPECT_EQ(ui.active(), &under);
  }

  screen::ScriptedBackend backend;
  screen::Facility ui;
  std::vector<Box> boxes;
  RecordingRunner runner;
  shell::Session session;
  std::filesystem::path dir, old_cwd;
};

}  // namespace orv::test
