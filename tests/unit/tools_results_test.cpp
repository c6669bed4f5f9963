// The TRACE RESULTS form, opened with F5 from the panel over records of a run made in the
// test: its rows, the scene it opens on, the tracer's messages, the way back, and a message
// line leading into the editor.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "panel_fixture.h"
#include "shell/messages.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using screen::Key;
using trace::Ending;
using trace::TraceRecord;

TraceRecord exited(std::string scene, int status, std::chrono::milliseconds took = 1500ms,
                   std::string output = {}) {
  TraceRecord r;
  r.scene = std::move(scene);
  r.ending = Ending::Exited;
  r.exit_status = status;
  r.duration = took;
  r.output = std::move(output);
  return r;
}

class ToolsResults : public PanelFixture {
 protected:
  void run_of(std::vector<TraceRecord> records) { session.last_run.records = std::move(records); }

  screen::Form& open_results() {
    start();
    backend.key(Key::F5);
    play();
    screen::Form* f = ui.loaded("Results");
    if (!f) throw std::runtime_error("TRACE RESULTS did not open");
    return *f;
  }
  std::vector<std::string> entries(std::string_view list) {
    std::vector<std::string> out;
    const screen::ListBox& l = ui.loaded("Results")->list(list);
    for (int i = 0; i < l.count(); ++i) out.push_back(l.entry(i));
    return out;
  }
  // The row of the message list whose text begins so, or -1.
  int message_row(std::string_view begins) {
    const std::vector<std::string> rows = entries("Msg_Lst");
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].starts_with(begins)) return static_cast<int>(i);
    return -1;
  }
  void click_message(int row) {
    const screen::ListBox& l = ui.loaded("Results")->list("Msg_Lst");
    const screen::Rect r = l.rect();
    backend.click(r.row + 1 + row - l.top_index(), r.col + 3);
  }
  // A scene directory holding B.POV of four lines.
  void scene_dir() {
    write("scenes/B.POV", "#version 3.7;\r\ncamera{}\r\nsphere{0,1\r\nlight\r\n");
    session.settings.PovDir = (dir / "scenes").string();
  }
};

// POV-Ray's own output, captured from Debian's povray tracing two scenes that stand under a
// long path: the lines it folded at 80 columns are joined again before they are wrapped to
// the list's 75, so a folded line takes the rows its text needs, and its rules of 76 "=" or
// "-" fit their row. Before, the build line showed as three rows (a full one, "ian.o",
// "rg> for Debian ..."), and each rule left a row holding one "=".
TEST_F(ToolsResults, LinesPovRayFoldedAreJoinedBeforeTheyAreWrapped) {
  const auto capture = [](const char* name) {
    std::ifstream in(std::string(ORVALIS_SOURCE_DIR "/tests/captures/") + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string folder =
      "/tmp/povcap/a-rather-long-folder-name-for-scenes/with-another-level-of-folders-below-it";
  const std::string build =
      " amd64 / i386 Build Daemon (x86-ubc-01) <buildd_amd64-x86-ubc-01@buildd.debian.org> for "
      "Debian <www.debian.org>";
  const struct {
    const char* what;
    const char* capture;
    std::string line;  // the whole line, as POV-Ray wrote it before folding
    bool rule;         // shown as one row of the width
  } cases[] = {
      {"build_line_folded_in_a_word", "povray-parse-error-long-path.txt", build, false},
      {"input_path", "povray-parse-error-long-path.txt", "  Input file: " + folder + "/broken.pov",
       false},
      {"scene_line_over_three_lines", "povray-parse-error-long-path.txt",
       "File '" + folder +
           "/broken.pov' line 3: Parse Error: No matching } in 'box', undeclared identifier "
           "'pigmnt' found instead",
       false},
      {"parsing_rule", "povray-parse-error-long-path.txt",
       "==== [Parsing...] " + std::string(57, '='), true},
      {"output_path", "povray-render-long-path.txt",
       "  Output file.........." + folder + "/fine.png, 24 bpp PNG", false},
      {"warning_folded_before_blanks", "povray-render-long-path.txt",
       "Possible Parse Error: assumed_gamma not specified in this POV-Ray 3.7 or later scene. "
       "Future versions of POV-Ray may consider this a fatal error. To avoid this warning, "
       "explicitly specify 'assumed_gamma 1.0' in the global_settings section. See the "
       "documentation for more details.",
       false},
      {"dash_rule", "povray-render-long-path.txt", std::string(75, '-'), true},
      {"table_padded_to_80_is_not_folded", "povray-render-long-path.txt",
       "  Ton van den Broek   Nicolas Calimet     Jerome Grimbert     James Holsenback", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TraceRecord r = exited("BROKEN.POV", 1, 1s, capture(c.capture));
    r.dialect = trace::Dialect::PovRay3;
    ASSERT_GT(r.output.size(), 3000u) << "the capture is there";
    run_of({r});
    open_results();
    const std::vector<std::string> rows = entries("Msg_Lst");
    const int first = message_row(c.line.substr(0, 75));
    ASSERT_GE(first, 0) << c.line;
    std::vector<std::string> want;
    for (std::size_t at = 0; at < c.line.size(); at += 75) {
      want.push_back(c.line.substr(at, 75));
      if (c.rule) break;
    }
    const std::vector<std::string> got(
        rows.begin() + first,
        rows.begin() + std::min(rows.size(), static_cast<std::size_t>(first) + want.size()));
    EXPECT_EQ(got, want);
    if (c.rule && first + 1 < static_cast<int>(rows.size())) {
      EXPECT_NE(rows[static_cast<std::size_t>(first) + 1].find_first_not_of(c.line.back()),
                std::string::npos)
          << "no row of the rule's rest";
    }
    if (c.line.starts_with("File '")) {
      EXPECT_EQ(ui.loaded("Results")->list("Msg_Lst").index(), first) << "its link selected";
    }
    ui.unload("Results");
    ui.unload("Orvalis2");
  }
}

// ---- Rows

struct RowCase {
  const char* what;
  TraceRecord record;
  std::string row;
};

std::vector<RowCase> row_cases() {
  TraceRecord done = exited("SCENE.POV", 0, 12'345ms);
  done.output_file = "SCENE.png";
  done.output_exists = done.output_written = true;
  TraceRecord missing = exited("B.POV", 1, 400ms);
  missing.output_file = "B.png";
  // A failed or skipped scene whose picture from an earlier run is still there: the file is
  // named, never as this run's.
  TraceRecord failed_old = exited("F.POV", 1, 450ms);
  failed_old.output_file = "F.png";
  failed_old.output_exists = true;
  TraceRecord skipped_old;
  skipped_old.scene = "S.POV";
  skipped_old.output_file = "S.png";
  skipped_old.output_exists = true;
  // A skipped scene with no picture is not called missing: it was never to write one.
  TraceRecord skipped_none;
  skipped_none.scene = "N.POV";
  skipped_none.output_file = "N.png";
  TraceRecord signalled = exited("LONG.POV", -1, 75'000ms);
  signalled.ending = Ending::Signalled;
  signalled.signal = 2;
  TraceRecord never;
  never.scene = "C.POV";
  // Every band of a cluster run completed, but their picture could not be stitched: an
  // older picture is kept, and none is this run's.
  TraceRecord unstitched = exited("U.POV", -1, 2'000ms);
  unstitched.ending = Ending::NoPicture;
  unstitched.error = "the bands completed, but the picture could not be stitched: why";
  unstitched.output_file = "U.tga";
  TraceRecord unstitched_old = unstitched;
  unstitched_old.output_exists = true;
  TraceRecord hours = exited("a-scene-with-a-long-name.pov", 2, 3'725'000ms);
  // Columns are counted in cells, not bytes: a name with letters beyond ASCII lines up, and
  // a long one is cut between characters.
  TraceRecord accented = exited("café.pov", 0, 1'000ms);
  TraceRecord accented_long = exited("scène-très-longue.pov", 0, 1'000ms);
  // A long picture name is cut before what its picture is, never in it; a scene a batch
  // engine ended without a picture shows how the engine ended it.
  TraceRecord long_picture = unstitched_old;
  long_picture.scene = "T.POV";
  long_picture.output_file = "my \"big\" ball picture.tga";
  long_picture.end_state = "TIMEOUT";
  return {
      {"done", done, " SCENE.POV      done                       12.3 s   SCENE.png"},
      {"failed", missing, " B.POV          povray exit status 1       0.4 s    B.png (missing)"},
      {"failed_old_picture", failed_old,
       " F.POV          povray exit status 1       0.4 s    F.png (not written)"},
      {"skipped_old_picture", skipped_old,
       " S.POV          not started                0.0 s    S.png (not written)"},
      {"skipped_no_picture", skipped_none,
       " N.POV          not started                0.0 s    N.png (not written)"},
      {"signalled", signalled, " LONG.POV       killed by signal 2         1:15     none"},
      {"not_started", never, " C.POV          not started                0.0 s    none"},
      {"not_stitched", unstitched,
       " U.POV          no picture                 2.0 s    U.tga (missing)"},
      {"not_stitched_old_picture", unstitched_old,
       " U.POV          no picture                 2.0 s    U.tga (not written)"},
      {"long_name_and_hours", hours, " a-scene-with-~ povray exit status 2       1:02:05  none"},
      {"name_beyond_ascii", accented, " café.pov       done                       1.0 s    none"},
      {"long_name_beyond_ascii", accented_long,
       " scène-très-lo~ done                       1.0 s    none"},
      {"long_picture_timed_out", long_picture,
       " T.POV          TIMEOUT                    2.0 s    my \"big\"~ (not written)"},
  };
}

TEST_F(ToolsResults, EachSceneShowsItsOutcomeTimeAndPicture) {
  std::vector<TraceRecord> records;
  std::vector<std::string> rows;
  for (const RowCase& c : row_cases()) {
    records.push_back(c.record);
    rows.push_back(c.row);
  }
  run_of(records);
  screen::Form& f = open_results();
  EXPECT_EQ(f.caption, "TRACE RESULTS");
  EXPECT_EQ(entries("Scene_Lst"), rows);
  EXPECT_FALSE(panel().visible) << "the form stands alone on the screen";
}

TEST_F(ToolsResults, OpensOnTheFirstFailedSceneElseTheFirst) {
  const struct {
    const char* what;
    std::vector<int> statuses;
    int selected;
  } cases[] = {
      {"all_done", {0, 0, 0}, 0},
      {"second_fails", {0, 1, 1}, 1},
      {"first_fails", {1, 0}, 0},
      {"one", {0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TraceRecord> records;
    for (std::size_t i = 0; i < c.statuses.size(); ++i)
      records.push_back(exited("S" + std::to_string(i) + ".POV", c.statuses[i], 1s,
                               "said " + std::to_string(i) + "\n"));
    run_of(records);
    screen::Form& f = open_results();
    EXPECT_EQ(f.list("Scene_Lst").index(), c.selected);
    EXPECT_EQ(entries("Msg_Lst"), std::vector<std::string>{"said " + std::to_string(c.selected)});
    EXPECT_EQ(f.label("Msg_Lbl").caption, " Messages of S" + std::to_string(c.selected) + ".POV:");
    backend.key(Key::Esc);
    play();
  }
}

TEST_F(ToolsResults, BeforeAnyRunThereIsNothingToShow) {
  screen::Form& f = open_results();
  EXPECT_EQ(f.list("Scene_Lst").count(), 0);
  EXPECT_EQ(f.list("Msg_Lst").count(), 0);
  EXPECT_NE(backend.row_text(9).find("Nothing to show yet: no scene has been traced."),
            std::string::npos)
      << backend.row_text(9);
}

TEST_F(ToolsResults, MessagesAreTheTracersTextAsTheTerminalLeftIt) {
  const std::string long_line(100, 'x');
  TraceRecord r = exited("A.POV", 1, 1s,
                         "==== [Parsing...] ====\r\n"
                         "\x1b[1mbold\x1b[0m\tand a tab\n"
                         "Rendered 10 of 40 pixels\rRendered 40 of 40 pixels\n" +
                             long_line + "\n");
  r.output_truncated = true;
  TraceRecord quiet = exited("Q.POV", 0);
  TraceRecord refused;
  refused.scene = "R.POV";
  refused.error = "povray cannot be started: No such file or directory";
  run_of({r, quiet, refused});
  screen::Form& f = open_results();
  EXPECT_EQ(
      entries("Msg_Lst"),
      (std::vector<std::string>{
          "(the start of the output was dropped)", "==== [Parsing...] ====", "bold    and a tab",
          "Rendered 40 of 40 pixels", std::string(75, 'x'), std::string(25, 'x')}));
  // Another scene chosen in the list: its messages.
  const screen::Rect scenes = f.list("Scene_Lst").rect();
  backend.click(scenes.row + 2, scenes.col + 5);
  play();
  EXPECT_EQ(entries("Msg_Lst"), std::vector<std::string>{"(the tracer printed nothing)"});
  backend.click(scenes.row + 3, scenes.col + 5);
  play();
  EXPECT_EQ(entries("Msg_Lst"), std::vector<std::string>{refused.error});
}

TEST_F(ToolsResults, EscOrTheReturnButtonGoBackToThePanelWithItsValues) {
  for (const bool by_button : {false, true}) {
    SCOPED_TRACE(by_button ? "button" : "Esc");
    run_of({exited("A.POV", 0)});
    screen::Form& p = start();
    p.check("Con_Chk").value = 1;
    p.label("TrNum_Lbl").caption = " 3";
    backend.key(Key::F5);
    play();
    ASSERT_TRUE(ui.loaded("Results"));
    if (by_button)
      click("Results", "Return_Cmd");
    else
      backend.key(Key::Esc);
    play();
    EXPECT_FALSE(ui.loaded("Results"));
    ASSERT_EQ(ui.active(), &p) << "the same panel, never unloaded";
    EXPECT_EQ(p.check("Con_Chk").value, 1);
    EXPECT_EQ(p.label("TrNum_Lbl").caption, " 3");
    EXPECT_NE(backend.row_text(0).find("Orvalis 2.0"), std::string::npos);
  }
}

// ---- From a message line to the editor

TEST_F(ToolsResults, AClickOnAMessageLineOpensTheEditorOnThatLine) {
  scene_dir();
  run_of({exited("A.POV", 0), exited("B.POV", 1, 1s,
                                     "Parsing\nFile 'B.POV' line 3: Parse Error: Expected "
                                     "'}'\n using new syntax.\n")});
  open_results();
  const int row = message_row("File 'B.POV'");
  ASSERT_GE(row, 0);
  click_message(row);
  play();
  screen::Form* editor = ui.loaded("Filexxx");
  ASSERT_TRUE(editor);
  EXPECT_EQ(ui.active(), editor);
  ASSERT_TRUE(ui.loaded("Results")) << "kept beneath the editor, for the way back";
  EXPECT_FALSE(ui.loaded("Results")->visible);
  EXPECT_EQ(editor->caption, "B.POV");
  const screen::EditBox& text = editor->editbox("Text1");
  EXPECT_EQ(text.caret(), 25) << "the start of line 3";
  EXPECT_EQ(editor->focus(), &text);
  EXPECT_EQ(backend.beeps(), 0);
}

TEST_F(ToolsResults, EnterOnAMessageLineOpensTheEditorAndArrowsOnlyMove) {
  scene_dir();
  run_of({exited("B.POV", 1, 1s, "File 'B.POV' line 4: Parse Error: x\nother\n")});
  screen::Form& f = open_results();
  f.set_focus(&f.control("Msg_Lst"));
  backend.key(Key::Down).key(Key::Down).key(Key::Up);
  play();
  EXPECT_TRUE(ui.loaded("Results")) << "walking the list opens nothing";
  EXPECT_EQ(f.list("Msg_Lst").index(), 0);
  backend.key(Key::Enter);
  play();
  screen::Form* editor = ui.loaded("Filexxx");
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->editbox("Text1").caret(), 37) << "the start of line 4";
}

// The editor opened from a message line goes back to TRACE RESULTS as it was, and from
// there to the same panel, with the work list, the panel's labels and its toggles as they
// were, also after a save. It used to put the file in place of work file 1 without a word,
// so the next RAYTRACE traced another list. From WORK FILES the file still becomes work
// file 1 (ToolsEditor).
TEST_F(ToolsResults, TheEditorOfAMessageLineLeavesTheWorkListAlone) {
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "saved" : "not saved");
    scene_dir();
    session.settings.WorkFiles = {"A.POV", "C.POV", "D.POV", "", ""};
    session.settings.WorkCount = 3;
    run_of({exited("A.POV", 0), exited("B.POV", 1, 1s, "other\nFile 'B.POV' line 2: x\n")});
    screen::Form& results = open_results();
    screen::Form& panel = *ui.loaded("Orvalis2");
    panel.check("Con_Chk").value = 1;
    panel.label("InpFil_Lbl").caption = " KEPT";  // a reload would refill it
    const int row = message_row("File 'B.POV'");
    ASSERT_EQ(row, 1);
    click_message(row);
    play();
    ASSERT_TRUE(ui.loaded("Filexxx"));
    if (save) {
      backend.type("x");
      click("Filexxx", "Command7");
      play();
      EXPECT_EQ(read("scenes/B.POV"), "#version 3.7;\r\nxcamera{}\r\nsphere{0,1\r\nlight\r\n");
    }
    click("Filexxx", "Command4");
    play();
    EXPECT_FALSE(ui.loaded("Filexxx"));
    ASSERT_EQ(ui.active(), &results) << "TRACE RESULTS again, not loaded afresh";
    EXPECT_EQ(results.list("Scene_Lst").index(), 1);
    EXPECT_EQ(results.list("Msg_Lst").index(), row);
    EXPECT_NE(backend.row_text(0).find("TRACE RESULTS"), std::string::npos);
    backend.key(Key::Esc);
    play();
    ASSERT_EQ(ui.active(), &panel) << "the same panel, never unloaded";
    EXPECT_EQ(panel.check("Con_Chk").value, 1);
    EXPECT_EQ(session.settings.WorkFiles,
              (std::array<std::string, 5>{"A.POV", "C.POV", "D.POV", "", ""}));
    EXPECT_EQ(session.settings.WorkCount, 3);
    EXPECT_EQ(panel.label("InpFil_Lbl").caption, " KEPT");
  }
}

// A message line opens only a file that lies in the scene directory with every link
// followed: a link in the scene folder (`EVIL.POV -> /etc/passwd`) once opened its target,
// which SAVE FILE would then have replaced. What is refused gets an ADVICE naming where it
// leads, and the form stays as it was.
// The form opens with the focus on the selected message line when that line names a scene
// line, so the first Enter opens the editor; with none, on the scene list, where Enter
// opens nothing. The fault this prevents: a Tab needed before the Enter the README names.
TEST_F(ToolsResults, TheFirstEnterOpensTheEditorWhenAMessageNamesALine) {
  scene_dir();
  const struct {
    const char* what;
    std::vector<TraceRecord> records;
    const char* focus;
    bool opens;
  } cases[] = {
      {"failed_with_line",
       {exited("A.POV", 0, 1s, "fine\n"),
        exited("B.POV", 1, 1s, "Parsing\nFile 'B.POV' line 2: Parse Error: x\n")},
       "Msg_Lst",
       true},
      {"failed_without_line",
       {exited("B.POV", 1, 1s, "Parse Error somewhere\n")},
       "Scene_Lst",
       false},
      {"all_done", {exited("A.POV", 0, 1s, "fine\n")}, "Scene_Lst", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run_of(c.records);
    screen::Form& f = open_results();
    EXPECT_EQ(f.focus(), &f.control(c.focus));
    backend.key(Key::Enter);
    play();
    screen::Form* editor = ui.loaded("Filexxx");
    EXPECT_EQ(editor != nullptr, c.opens);
    if (editor) {
      EXPECT_EQ(editor->editbox("Text1").caret(), 15) << "the start of line 2";
      click("Filexxx", "Command4");  // back to TRACE RESULTS
      play();
    }
    EXPECT_TRUE(ui.loaded("Results"));
    backend.key(Key::Esc);
    play();
    ui.unload("Orvalis2");
  }
}

TEST_F(ToolsResults, LinesThatNameNoSafeSceneFileLeadNowhere) {
  scene_dir();
  write("HERE.POV", "in the working directory\r\n");
  write("include/INC.INC", "in the include directory\r\n");
  write("scenes/sub/DEEP.POV", "in a folder of the scene directory\r\n");
  write("OUTSIDE.POV", "beside the scene directory\r\n");
  session.settings.IncDir = (dir / "include").string();
  const std::string scenes = (dir / "scenes").string();
  fs::create_symlink("B.POV", dir / "scenes/LINK.POV");
  fs::create_symlink("sub/DEEP.POV", dir / "scenes/DEEP.POV");
  fs::create_symlink(dir / "scenes/sub/DEEP.POV", dir / "scenes/ABS.POV");
  fs::create_symlink("/etc/passwd", dir / "scenes/EVIL.POV");
  fs::create_symlink("../OUTSIDE.POV", dir / "scenes/UP.POV");
  fs::create_symlink("LOOP.POV", dir / "scenes/LOOP.POV");
  fs::create_symlink("/etc", dir / "scenes/etc");
  fs::create_symlink("etc/passwd", dir / "scenes/VIA.POV");
  fs::create_symlink(dir / "scenes/EVIL.POV", dir / "scenes/CHAIN.POV");
  const std::string leads = " leads to";
  const struct {
    const char* what;
    std::string line;
    std::string says;         // the advice's first row; empty: no box, the editor opens
    std::string second = {};  // the advice's second row, where the first does not tell
  } cases[] = {
      {"plain_name", "File 'B.POV' line 1: Parse Error", ""},
      {"path_in_scene_dir", "File '" + scenes + "/B.POV' line 2: Parse Error", ""},
      {"link_inside", "File 'LINK.POV' line 1: Parse Error", ""},
      {"link_into_a_folder_inside", "File 'DEEP.POV' line 1: Parse Error", ""},
      {"absolute_link_inside", "File 'ABS.POV' line 1: Parse Error", ""},
      {"dot_dot_back_inside", "File '" + scenes + "/../scenes/B.POV' line 1: Parse Error", ""},
      {"link_outside", "File 'EVIL.POV' line 1: Parse Error", "EVIL.POV" + leads, "/etc/passwd,"},
      {"link_to_a_link_outside", "File 'CHAIN.POV' line 1: Parse Error", "CHAIN.POV" + leads,
       "/etc/passwd,"},
      {"link_with_dot_dot", "File 'UP.POV' line 1: Parse Error", "UP.POV" + leads,
       (dir / "OUTSIDE.POV").string() + ","},
      {"link_through_a_linked_folder", "File 'VIA.POV' line 1: Parse Error", "VIA.POV" + leads,
       "/etc/passwd,"},
      {"dot_dot_through_a_linked_folder", "File '" + scenes + "/etc/../B.POV' line 1: Parse Error",
       scenes + "/etc/../B.POV"},
      {"outside", "File '/etc/passwd' line 1: Parse Error", "/etc/passwd"},
      {"climbing_out", "File '" + scenes + "/../../B.POV' line 1: Parse Error",
       scenes + "/../../B.POV"},
      {"dot_dot", "File '..' line 1: Parse Error", "The message names no file:"},
      {"nowhere", "File 'GONE.POV' line 1: Parse Error", "GONE.POV is in none of the directories"},
      {"working_dir", "File 'HERE.POV' line 1: Parse Error",
       "HERE.POV is not in the scene directory;"},
      {"include_dir", "File 'INC.INC' line 1: Parse Error",
       "INC.INC is not in the scene directory;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    const int beeps = backend.beeps();
    run_of({exited("B.POV", 1, 1s, c.line + "\n")});
    open_results();
    click_message(0);
    if (!c.says.empty()) expect_box({Key::Enter});
    play();
    if (c.says.empty()) {
      ASSERT_TRUE(ui.loaded("Filexxx"));
      // The editor stands on the name the message gave, in the scene directory.
      const std::size_t name = c.line.find('\'') + 1;
      const fs::path named = c.line.substr(name, c.line.find('\'', name) - name);
      EXPECT_EQ(ui.loaded("Filexxx")->caption, named.filename().string());
      EXPECT_EQ(ui.loaded("Filexxx")->editbox("Text1").text().empty(), false);
      click("Filexxx", "Command4");
      backend.key(Key::Esc);
      play();
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "ADVICE");
    EXPECT_EQ(boxes[0].rows.at(0), c.says);
    if (!c.second.empty()) {
      EXPECT_EQ(boxes[0].rows.at(1), c.second);
      EXPECT_EQ(boxes[0].rows.back(), "outside the scene directory: it is not opened.");
    }
    EXPECT_EQ(boxes[0].beeps_before, beeps + 1) << "a refusal beeps";
    EXPECT_FALSE(ui.loaded("Filexxx"));
    EXPECT_TRUE(ui.loaded("Results")) << "the form stays as it was";
    backend.key(Key::Esc);
    play();
  }
}

// The editor opened from a message line writes only inside the scene directory too: a
// RENAME to a link that leads out (a dangling one included, whose target a save would
// create) is refused at SAVE FILE, naming where it leads, and nothing outside changes. A
// new name or a link that stays inside is written.
TEST_F(ToolsResults, TheEditorOfAMessageLineWritesOnlyInsideTheSceneDirectory) {
  scene_dir();
  write("OUTSIDE.TXT", "kept\r\n");
  fs::create_symlink("../OUTSIDE.TXT", dir / "scenes/OUT.POV");
  fs::create_symlink("../MADE.TXT", dir / "scenes/DANGLING.POV");
  fs::create_symlink("B.POV", dir / "scenes/LINK.POV");
  const struct {
    const char* what;
    std::string rename_to;  // typed in lower case; the caption is in capitals
    std::string leads_to;   // the advice's second row; empty: written
    std::string written;    // the file that must hold the text then
  } cases[] = {
      {"link_outside", "out.pov", (dir / "OUTSIDE.TXT").string() + ",", ""},
      {"dangling_link_outside", "dangling.pov", (dir / "MADE.TXT").string() + ",", ""},
      {"new_name", "new.pov", "", "scenes/NEW.POV"},
      {"link_inside", "link.pov", "", "scenes/B.POV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    run_of({exited("B.POV", 1, 1s, "File 'B.POV' line 1: Parse Error\n")});
    open_results();
    click_message(0);
    play();
    ASSERT_TRUE(ui.loaded("Filexxx"));
    ui.loaded("Filexxx")->editbox("Text1").set_text("edited\r\n");
    click("Filexxx", "Command6");
    backend.type(c.rename_to).key(Key::Enter);
    click("Filexxx", "Command7");
    if (!c.leads_to.empty()) expect_box({Key::Enter});
    play();
    if (c.leads_to.empty()) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(read(c.written), "edited\r\n\r\n");
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].title, "ADVICE");
      EXPECT_EQ(boxes[0].rows.at(1), c.leads_to);
      EXPECT_EQ(boxes[0].rows.back(), "outside the scene directory: it is not written.");
    }
    EXPECT_EQ(read("OUTSIDE.TXT"), "kept\r\n");
    EXPECT_FALSE(fs::exists(dir / "MADE.TXT"));
    // Nothing is lost by the refusal: the text is still there, and the way back asks first.
    click("Filexxx", "Command4");
    if (!c.leads_to.empty()) expect_box({Key::Tab, Key::Enter});
    backend.key(Key::Esc);
    play();
    write("scenes/B.POV", "#version 3.7;\r\n");
  }
}

// A refusal shortens a long name as every file message does, so its reason stays in view;
// a name of a few thousand characters filled the box and the reason was cut off.
TEST_F(ToolsResults, ARefusalKeepsItsReasonInViewAfterALongName) {
  scene_dir();
  const std::string scenes = (dir / "scenes").string();
  const std::string long_name = std::string(3000, 'n') + ".POV";
  const struct {
    const char* what;
    std::string named;
    std::string last_row;
  } cases[] = {
      {"nowhere", long_name, "the tracer looks in."},
      {"outside", "/" + std::string(3000, 'd') + "/B.POV", "directories: it is not opened."},
      {"no_file", std::string(3000, 'd') + "/..", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    run_of({exited("B.POV", 1, 1s, "File '" + c.named + "' line 1: Parse Error\n")});
    open_results();
    click_message(0);
    expect_box({Key::Enter});
    play();
    ASSERT_EQ(boxes.size(), 1u);
    const std::vector<std::string>& rows = boxes[0].rows;
    EXPECT_LE(rows.size(), 5u);
    if (!c.last_row.empty()) {
      EXPECT_EQ(rows.back(), c.last_row);
    }
    std::string all;
    for (const std::string& r : rows) all += r;
    EXPECT_NE(all.find("..."), std::string::npos) << "the name is shortened";
    EXPECT_NE(all.find(c.named.substr(c.named.size() - 6)), std::string::npos)
        << "the name's end is kept";
    backend.key(Key::Esc);
    play();
  }
}

}  // namespace
}  // namespace orv::test
