// Every form's whole screen right after it opens, as text with a map of its text and
// background colours, against a reviewed copy in tests/golden/. Any change to how a form is
// drawn shows up here as a diff of the golden file.
//
// To accept a deliberate change: ORVALIS_UPDATE_GOLDEN=1 build/debug/tests/unit_tests
// --gtest_filter='Golden*', then review the diff of tests/golden/ before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "panel_fixture.h"
#include "screen/cells.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = fs::path(ORVALIS_SOURCE_DIR) / "tests" / "golden";

char hex_digit(int v) { return "0123456789ABCDEF"[v & 15]; }

class Golden : public PanelFixture {
 protected:
  Golden() {
    write("POVRAY.DEF", "+l/usr/share/povray-3.7/include \r\n+lscenes \r\n");
    write("scenes/ball.pov", "sphere { 0, 1 }\r\n");
    write("scenes/cube.pov", "box { -1, 1 }\r\n");
    write("scenes/notes.txt", "notes\r\n");
  }

  // The screen as three blocks of 25 rows: characters, text colours, background colours
  // (one hexadecimal digit per cell), then where the cursor stands. The test folder's
  // random name is written as XXXXXX so the directory list reads the same in every run.
  std::string picture() {
    ui.render();
    std::ostringstream out;
    const std::string random = dir.filename().string().substr(std::string("orvalis-test-").size());
    for (int r = 0; r < screen::kRows; ++r) {
      std::string row = backend.row_text(r);
      for (std::size_t at = row.find(random); at != std::string::npos; at = row.find(random))
        row.replace(at, random.size(), std::string(random.size(), 'X'));
      out << row << "\n";
    }
    for (auto part : {&screen::Cell::fg, &screen::Cell::bg}) {
      out << "\n";
      for (int r = 0; r < screen::kRows; ++r) {
        for (int c = 0; c < screen::kCols; ++c) out << hex_digit(backend.cell(r, c).*part);
        out << "\n";
      }
    }
    const auto& cursor = backend.cursor();
    out << "\ncursor "
        << (cursor ? std::to_string(cursor->row) + "," + std::to_string(cursor->col)
                   : std::string("hidden"))
        << "\n";
    return out.str();
  }

  void check(const std::string& name) {
    const std::string seen = picture();
    const fs::path file = kGoldenDir / (name + ".txt");
    if (const char* update = std::getenv("ORVALIS_UPDATE_GOLDEN"); update && *update == '1') {
      fs::create_directories(kGoldenDir);
      std::ofstream(file, std::ios::binary) << seen;
      return;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file << " is missing; make it with ORVALIS_UPDATE_GOLDEN=1";
    std::stringstream want;
    want << in.rdbuf();
    if (seen == want.str()) return;
    ADD_FAILURE() << "the screen of " << name << " differs from " << file << ":\n"
                  << line_diff(want.str(), seen);
  }

  // The lines that differ, numbered, at most a screenful.
  static std::string line_diff(const std::string& want, const std::string& seen) {
    const std::vector<std::string> a = lines_of(want), b = lines_of(seen);
    std::string out;
    int shown = 0;
    for (std::size_t n = 0; n < std::max(a.size(), b.size()) && shown < 12; ++n) {
      const std::string wa = n < a.size() ? a[n] : "", sb = n < b.size() ? b[n] : "";
      if (wa == sb) continue;
      out += "line " + std::to_string(n + 1) + " want: " + wa + "\n";
      out += "line " + std::to_string(n + 1) + " seen: " + sb + "\n";
      ++shown;
    }
    return out;
  }
  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(Golden, MainPanel) {
  start();
  check("Orvalis2");
}

struct OptionForm {
  const char* set_button;
  const char* form;
};

// GoogleTest prints a failing case's parameter: the form and its button, not the pointers.
void PrintTo(const OptionForm& f, std::ostream* out) { *out << f.form << " via " << f.set_button; }

class GoldenOptionForm : public Golden, public ::testing::WithParamInterface<OptionForm> {};

TEST_P(GoldenOptionForm, OpensAsDesigned) {
  open_from_panel(GetParam().set_button, GetParam().form);
  check(GetParam().form);
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenOptionForm,
                         ::testing::Values(OptionForm{"SetPath_Cmd", "Dirpath"},
                                           OptionForm{"SetPov_Cmd", "Filepath"},
                                           OptionForm{"SetDis_Cmd", "Display"},
                                           OptionForm{"SetTr_Cmd", "Trace"}),
                         [](const auto& info) { return std::string(info.param.form); });

TEST_F(Golden, Editor) {
  open_from_panel("SetPov_Cmd", "Filepath");
  ui.loaded("Filepath")->combo("File_Cmb").set_text("ball.pov");
  click("Filepath", "Fil_Ed_Cmd");
  play();
  ASSERT_NE(ui.loaded("Filexxx"), nullptr);
  check("Filexxx");
}

TEST_F(Golden, AboutBoxOverThePanel) {
  start();
  click("Orvalis2", "About_Lbl");
  play();
  ASSERT_NE(ui.loaded("Info"), nullptr);
  check("Info");
}

TEST_F(Golden, AnimationFormOnF8) {
  // Whether ffmpeg is installed shows on the form: here it is not, on any machine.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  struct Restore {
    std::string path;
    ~Restore() { setenv("PATH", path.c_str(), 1); }
  } restore{path};
  start();
  backend.key(screen::Key::F8);
  play();
  ASSERT_NE(ui.loaded("Animate"), nullptr);
  check("Animate");
}

TEST_F(Golden, TraceResultsBeforeAnyRun) {
  start();
  backend.key(screen::Key::F5);
  play();
  ASSERT_NE(ui.loaded("Results"), nullptr);
  check("Results-empty");
}

TEST_F(Golden, TraceResultsOfARunWithAFailure) {
  trace::TraceRecord done;
  done.scene = "ball.pov";
  done.ending = trace::Ending::Exited;
  done.exit_status = 0;
  done.duration = std::chrono::milliseconds(1234);
  done.output_file = "ball.png";
  done.output_exists = done.output_written = true;
  trace::TraceRecord failed = done;
  failed.scene = "cube.pov";
  failed.exit_status = 1;
  failed.output_exists = failed.output_written = false;
  failed.output_file = "cube.png";
  failed.output =
      "Parsing...\r\nFile 'cube.pov' line 1: Parse Error: Expected 'object', } found\r\n";
  session.last_run.records = {done, failed};
  start();
  backend.key(screen::Key::F5);
  play();
  ASSERT_NE(ui.loaded("Results"), nullptr);
  check("Results");
}

}  // namespace
}  // namespace orv::test
