// What the end-to-end tests that drive the panel share: the cells of the controls they press,
// the screen as text with its colours, and a fixture that runs the real program in a working
// directory of its own with a scene directory, choosing work files and tracing with the mouse.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pty_terminal.h"
#include "test_support.h"

namespace orv::test {

using Env = std::vector<std::pair<std::string, std::string>>;

// Screen cells. The panel stands at (0, 0), so a control's cell (r, c) is (1 + r, 1 + c);
// the work files form stands at (2, 9), so its (r, c) is (3 + r, 10 + c). These are the
// middle cells of the controls the tests press.
constexpr Pos kSetPath{3, 25}, kSetPov{7, 25}, kDisplayTrace{4, 62}, kContinue{5, 59},
    kQuickTrace{14, 62}, kRayTrace{14, 73}, kHelp{20, 62}, kExit{20, 73}, kLoadCfg{23, 21};
constexpr Pos kAdd = centre(2, 9, 3, 23, 3, 12), kEdit = centre(2, 9, 11, 23, 3, 12),
              kReturnToControl{19, 43};
// The work files form's file list: its entries, inside its frame.
constexpr int kFilesTop = 6, kFilesBottom = 19, kFilesLeft = 11, kFilesWidth = 18;
// Where the file list's and the work list's text begins, and how much of an entry
// find_entry() reads.
constexpr int kFileListLeft = kFilesLeft, kWorkListLeft = 49, kListWidth = 17;

inline const std::string kIncludeDir = "/usr/share/povray-3.7/include";
inline const std::string kScenes = ORVALIS_SOURCE_DIR "/tests/scenes";
// How long a run of Debian's POV-Ray may take.
constexpr auto kPovrayTimeout = 60s;

// Why Debian's POV-Ray 3.7 and its include files cannot be run here; empty when they can.
inline std::string missing_povray() {
  if (!std::filesystem::exists("/usr/bin/povray")) return "/usr/bin/povray is not installed";
  if (!std::filesystem::exists(kIncludeDir + "/colors.inc"))
    return kIncludeDir + " holds no colors.inc";
  return "";
}

// The screen as text with each cell's colours, to compare two screens exactly.
inline std::string snapshot(const PtyTerminal& t) {
  std::string out;
  for (int row = 0; row < t.rows(); ++row) {
    for (int col = 0; col < t.cols(); ++col) {
      const Cell c = t.cell(row, col);
      out += c.text() + static_cast<char>('A' + c.fg + 2) + static_cast<char>('A' + c.bg + 2);
    }
    out += '\n';
  }
  return out;
}

// Waits until the panel is drawn and the screen settles.
inline ::testing::AssertionResult panel_shown(PtyTerminal& t) {
  if (!t.wait_for_text("Orvalis 2.0") || !t.settle())
    return ::testing::AssertionFailure() << "the panel did not open\n" << t.dump();
  return ::testing::AssertionSuccess();
}

// Where a list whose text starts at column `left` shows a name: the cell after the name's
// first character.
inline std::optional<Pos> find_entry(const PtyTerminal& t, int left, const std::string& name) {
  for (int row = 0; row < t.rows(); ++row) {
    const std::size_t at = t.text_at(row, left, kListWidth).find(name);
    if (at != std::string::npos) return Pos{row, left + static_cast<int>(at) + 1};
  }
  return std::nullopt;
}

inline bool click_entry(PtyTerminal& t, int left, const std::string& name) {
  const std::optional<Pos> at = find_entry(t, left, name);
  if (at) t.click(at->row, at->col);
  return at.has_value();
}

// PATH with the stand-in tracer's directory first.
inline std::string path_with_standin() {
  const char* path = std::getenv("PATH");
  return standin_path() + ":" + (path ? path : "/usr/bin:/bin");
}

// A working directory with a scene directory, and POVRAY.DEF naming Debian's include
// directory and that scene directory; the program runs in it.
class PanelE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::filesystem::canonical(dir_.path()).string();
    scenes_ = cwd_ + "/scenes";
    std::filesystem::create_directory(scenes_);
    dir_.write("POVRAY.DEF", "+l" + kIncludeDir + " \r\n+l" + scenes_ + " \r\n");
  }

  // Starts the program and waits for the panel; `env` adds to or overrides the child's
  // environment.
  void start(Env env = {}) {
    env.emplace_back("HOME", cwd_);  // the tracer's user settings stay in the test
    t_ = std::make_unique<PtyTerminal>(PtyTerminal::Options{.cwd = dir_.path(), .env = env});
    ASSERT_TRUE(panel_shown(*t_));
  }

  // The stand-in tracer first on PATH, recording into args.log.
  void start_with_standin(Env env = {}) {
    env.emplace_back("PATH", path_with_standin());
    env.emplace_back("ORVALIS_STANDIN_LOG", log_path());
    start(std::move(env));
  }

  std::string log_path() const { return cwd_ + "/args.log"; }

  // F3: the values of ORVALIS2.CFG loaded, until the output format's box shows Targa.
  void load_values() {
    t().key("F3");
    ASSERT_TRUE(t().wait_for([&] { return t().text_at(15, 6, 15) == pad(" t  Targa", 15); }))
        << t().dump();
    t().settle();
  }

  static std::string pad(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
  }

  // Puts `names` on the work list with the mouse: SET beside the input file, then for each
  // name a click on it in the file list and one on Add, then Return to Control.
  void choose_work_files(const std::vector<std::string>& names) {
    t().click(kSetPov.row, kSetPov.col);
    ASSERT_TRUE(t().wait_for_text("WORK FILES")) << t().dump();
    t().settle();
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::optional<int> row = file_row(names[i]);
      ASSERT_TRUE(row) << names[i] << "\n" << t().dump();
      t().click(*row, kFilesLeft + 1);
      t().settle();
      t().click(kAdd.row, kAdd.col);
      // The work list's entries stand inside its list frame, from row 8, column 49.
      ASSERT_TRUE(t().wait_for([&] {
        return t().text_at(8 + static_cast<int>(i), 49, 5) == names[i].substr(0, 5);
      })) << names[i]
          << "\n"
          << t().dump();
      t().settle();
    }
    t().click(kReturnToControl.row, kReturnToControl.col);
    ASSERT_TRUE(t().wait_for_text("<< LIBRARY PATHS >>")) << t().dump();
    t().settle();
    EXPECT_EQ(t().text_at(7, 6, 15), pad(" " + names[0], 15)) << t().dump();
  }

  // The screen row of a name in the file list (the list shows as much of it as fits).
  std::optional<int> file_row(const std::string& name) const {
    const std::string shown = pad(name.substr(0, kFilesWidth), kFilesWidth);
    for (int row = kFilesTop; row <= kFilesBottom; ++row) {
      if (t_->text_at(row, kFilesLeft, kFilesWidth) == shown) return row;
    }
    return std::nullopt;
  }

  // Presses a trace button and waits until the panel is drawn again after the command that
  // begins with `last`: the panel writes each command on the terminal before it runs it.
  void trace(Pos button, const std::string& last, std::chrono::milliseconds timeout = 10s) {
    t().mark();
    t().click(button.row, button.col);
    ASSERT_TRUE(t().wait_for(
        [&] {
          const std::string& out = t().raw_output_since_mark();
          const std::size_t at = out.find(last);
          return at != std::string::npos && out.find("Orvalis 2.0", at) != std::string::npos;
        },
        timeout))
        << "no panel after " << last << "\n"
        << t().dump();
    ASSERT_TRUE(t().settle()) << t().dump();
  }

  void copy_scene(const std::string& name) const {
    std::filesystem::copy_file(kScenes + "/" + name, scenes_ + "/" + name);
  }

  PtyTerminal& t() { return *t_; }

  TempDir dir_;
  std::string cwd_, scenes_;
  std::unique_ptr<PtyTerminal> t_;
};

}  // namespace orv::test
