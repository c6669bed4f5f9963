// The text editor: how a file loads into the text box and saves back, and the form's
// buttons, opened from the work files form the way a user does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "panel_fixture.h"
#include "persist/atomic_file.h"
#include "shell/messages.h"
#include "shell/ray.h"
#include "tools/scene_text.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
namespace msg = shell::msg;
using screen::Key;

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// Numbered lines of ten bytes each (eight characters and CR LF).
std::string numbered_lines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "%08d\r\n", i);
    out += line;
  }
  return out;
}

// ---- The load and save rules on their own

struct LoadCase {
  const char* name;
  std::string file;
  std::string text;  // what the box shows
  bool cut;
  std::string line_end = "\r\n";  // what Enter inserts
};

std::vector<LoadCase> load_cases() {
  const std::string long_line = repeat('x', 31996);
  return {
      {"three CR LF lines", "a\r\nb\r\nc\r\n", "a\r\nb\r\nc", false},
      {"LF lines", "a\nb\nc\n", "a\nb\nc", false, "\n"},
      {"one LF line", "abc\n", "abc", false, "\n"},
      {"no final line end", "a\r\nb", "a\r\nb", false},
      {"empty file", "", "", false},
      {"an empty last line", "a\r\n\r\n", "a\r\n", false},
      {"blanks at the end of the last line", "a  \r\nb  ", "a  \r\nb  ", false},
      {"lone CR line ends", "a\rb\r", "a\rb", false},
      {"mixed line ends follow the first", "a\r\nb\nc\n", "a\r\nb\nc", false},
      {"bytes as they are", "\t\xC3\xA9\xFF\x01\r\n", "\t\xC3\xA9\xFF\x01", false},
      {"first line of 31996", long_line + "\r\n", long_line, false},
      {"first line of 31996 and more", long_line + "\r\nnext\r\n", long_line, true},
      {"first line of 31997", repeat('x', 31997) + "\r\n", "", true},
      {"first line of 31997 with LF", repeat('x', 31997) + "\n", repeat('x', 31997), false, "\n"},
      {"CR as the last byte that fits, LF after it", repeat('x', 31997) + "\r\nz", "", true},
      {"40000 characters", numbered_lines(4000), numbered_lines(3199).substr(0, 31988), true},
  };
}

TEST(ToolsSceneText, LoadKeepsTheBytesAndCutsAtWholeLines) {
  for (const LoadCase& c : load_cases()) {
    SCOPED_TRACE(c.name);
    const tools::SceneText scene = tools::scene_from_bytes(c.file);
    EXPECT_EQ(scene.text, c.text);
    EXPECT_EQ(scene.cut, c.cut);
    EXPECT_EQ(scene.line_end, c.line_end);
    EXPECT_LE(scene.text.size(), tools::kMaxLoaded);
    // Saved without an edit: the file as it was, or the whole lines that were loaded.
    const std::string saved = tools::scene_bytes(scene, scene.text);
    if (c.cut) {
      EXPECT_LE(saved.size(), tools::kMaxLoaded);
      EXPECT_EQ(saved, c.file.substr(0, saved.size()));
    } else {
      EXPECT_EQ(saved, c.file);
    }
  }
}

TEST(ToolsSceneText, EditedTextsEndAsTheFileDid) {
  struct Case {
    const char* name;
    std::string file;
    bool emptied;
    std::string text, saved;
  };
  for (const Case& c : {
           Case{"a line added to a CR LF file", "a\r\n", false, "a\r\nb", "a\r\nb\r\n"},
           Case{"a line added to an LF file", "a\n", false, "a\nb", "a\nb\n"},
           Case{"no final line end stays without", "a", false, "ab", "ab"},
           Case{"typed into an empty file", "", false, "new", "new\r\n"},
           Case{"an empty file left empty", "", false, "", ""},
           Case{"emptied on purpose", "a\r\nb\r\n", true, "", "\r\n"},
           Case{"an empty file emptied on purpose", "", true, "", "\r\n"},
           Case{"an LF file emptied on purpose", "a\n", true, "", "\n"},
       }) {
    SCOPED_TRACE(c.name);
    tools::SceneText scene = tools::scene_from_bytes(c.file);
    if (c.emptied) tools::forget_file_end(scene);
    EXPECT_EQ(tools::scene_bytes(scene, c.text), c.saved);
  }
}

TEST(ToolsSceneText, ReadingReportsWhatCannotBeRead) {
  char pattern[] = "/tmp/orvalis-scene-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  std::string error;
  EXPECT_FALSE(tools::read_scene(dir / "MISSING.POV", &error));
  EXPECT_EQ(error, "Cannot read " + (dir / "MISSING.POV").string() + ": No such file or directory");
  EXPECT_FALSE(tools::read_scene(dir, &error));
  EXPECT_EQ(error, "Cannot read " + dir.string() + ": Is a directory");
  ASSERT_EQ(mkfifo((dir / "PIPE").c_str(), 0600), 0);
  EXPECT_FALSE(tools::read_scene(dir / "PIPE", &error)) << "a FIFO must not hold the program";
  EXPECT_EQ(error, "Cannot read " + (dir / "PIPE").string() + ": Is a named pipe");
  // A long file is read only as far as the cut needs.
  std::ofstream(dir / "LONG.POV", std::ios::binary) << numbered_lines(100000);
  const std::optional<tools::SceneText> scene = tools::read_scene(dir / "LONG.POV", &error);
  ASSERT_TRUE(scene);
  EXPECT_TRUE(scene->cut);
  EXPECT_EQ(scene->text, numbered_lines(3199).substr(0, 31988));
  fs::remove_all(dir);
}

// ---- The form

// Puts the write hooks back however the test ends.
struct HooksGuard {
  ~HooksGuard() { persist::set_io_hooks_for_testing({}); }
};

class ToolsEditor : public PanelFixture {
 protected:
  ToolsEditor() { write("POVRAY.DEF", "+l \r\n+lscenes \r\n"); }

  // The work files form with the name typed into its work list, then its Edit button. A
  // box the load opens must be answered (expect_box) before play().
  void queue_edit(const std::string& name) {
    start();
    click("Orvalis2", "SetPov_Cmd");
    play();
    ui.loaded("Filepath")->combo("File_Cmb").set_text(name);
    click("Filepath", "Fil_Ed_Cmd");
  }
  screen::Form& edit(const std::string& name) {
    queue_edit(name);
    play();
    return editor();
  }
  screen::Form& editor() {
    screen::Form* f = ui.loaded("Filexxx");
    if (!f) throw std::runtime_error("the editor is not loaded");
    return *f;
  }
  screen::EditBox& text() { return editor().editbox("Text1"); }
  // A click in the text area gives the text box the focus, the caret where it was clicked.
  void click_text(int line, int col) {
    const screen::Rect r = text().rect();
    backend.click(r.row + 1 + line, r.col + 1 + col);
    play();
  }
  void press(std::string_view button) {
    click("Filexxx", button);
    play();
  }
  // RENAME answered with the text typed into the input box.
  void rename(const std::string& answer) {
    click("Filexxx", "Command6");
    backend.type(answer);
    backend.key(Key::Enter);
    play();
  }
  // SAVE FILE with a question in the way, answered with `answer`: the question is a
  // WARNING with these rows, opened on Cancel after a beep of its own.
  void expect_save_question(Key answer, const std::vector<std::string>& rows) {
    boxes.clear();
    const int beeps = backend.beeps();
    click("Filexxx", "Command7");
    expect_box({answer});
    play();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, msg::kWarning);
    EXPECT_EQ(boxes[0].rows, rows);
    EXPECT_EQ(boxes[0].focus, "Cancel");
    EXPECT_EQ(boxes[0].beeps_before, beeps + 1);
  }
};

TEST_F(ToolsEditor, OpensTheFileUnderItsNameWithTheTextBoxFocused) {
  write("scenes/scene.pov", "a\r\nb\r\nc\r\n");
  screen::Form& f = edit("scene.pov");
  EXPECT_EQ(ui.loaded("Filepath"), nullptr);
  EXPECT_EQ(f.caption, "scene.pov");
  EXPECT_EQ(text().text(), "a\r\nb\r\nc");
  EXPECT_EQ(f.focus(), &text());
  // The caption in the top frame row; the three lines in the text area (the box's border
  // is screen row 6, its text starts at row 7, column 2), and nothing below them.
  EXPECT_NE(backend.row_text(0).find("scene.pov"), std::string::npos);
  EXPECT_EQ(backend.text_at(7, 2, 2), "a ");
  EXPECT_EQ(backend.text_at(8, 2, 2), "b ");
  EXPECT_EQ(backend.text_at(9, 2, 2), "c ");
  EXPECT_EQ(text().line_count(), 3);
  EXPECT_EQ(backend.beeps(), 0);
}

TEST_F(ToolsEditor, SavingWithoutAnEditLeavesEveryFileAsItWas) {
  struct Case {
    const char* name;
    std::string file;
  };
  for (const Case& c : {Case{"CR LF lines", "a\r\nb\r\nc\r\n"}, Case{"LF lines", "a\nb\nc\n"},
                        Case{"no final line end", "#declare X = 1;\r\n#declare Y = 2;"},
                        Case{"empty", ""}, Case{"empty lines at the end", "a\r\n\r\n\r\n"},
                        Case{"tabs, UTF-8 and stray bytes", "\tsphere \xC3\xA9\xFF  \n"}}) {
    SCOPED_TRACE(c.name);
    write("scenes/T.POV", c.file);
    edit("T.POV");
    for (int round = 0; round < 2; ++round) press("Command7");
    EXPECT_EQ(read("scenes/T.POV"), c.file);
    EXPECT_TRUE(boxes.empty());
    press("Command4");
    // A second load and save: still the same bytes.
    edit("T.POV");
    press("Command7");
    EXPECT_EQ(read("scenes/T.POV"), c.file);
    press("Command4");
  }
}

TEST_F(ToolsEditor, EnterAndSaveKeepTheFilesLineEnds) {
  struct Case {
    const char* name;
    std::string file, saved;
  };
  for (const Case& c : {Case{"LF", "a\n", "a\nb\n"}, Case{"CR LF", "a\r\n", "a\r\nb\r\n"}}) {
    SCOPED_TRACE(c.name);
    write("scenes/T.POV", c.file);
    edit("T.POV");
    backend.key(Key::CtrlEnd).key(Key::Enter).type("b");
    play();
    press("Command7");
    EXPECT_EQ(read("scenes/T.POV"), c.saved);
    press("Command4");
  }
}

TEST_F(ToolsEditor, CancelEmptiesTheTextAndSaveThenWritesOneLineEnd) {
  write("scenes/scene.pov", "a\r\nb\r\n");
  screen::Form& f = edit("scene.pov");
  press("Command5");
  EXPECT_EQ(text().text(), "");
  EXPECT_EQ(f.caption, "scene.pov");
  EXPECT_EQ(ui.loaded("Filexxx"), &f);
  press("Command7");
  EXPECT_EQ(read("scenes/scene.pov"), "\r\n");
}

TEST_F(ToolsEditor, RenameChangesOnlyTheCaptionUntilASave) {
  write("scenes/scene.pov", "a\r\n");
  session.settings.WorkCount = 3;
  screen::Form& f = edit("scene.pov");
  rename("");  // nothing typed: no request
  EXPECT_EQ(f.caption, "scene.pov");
  click("Filexxx", "Command6");
  backend.type("x.pov").key(Key::Esc);  // cancelled
  play();
  EXPECT_EQ(f.caption, "scene.pov");
  // A name with a folder in it would save outside the scene directory: refused.
  click("Filexxx", "Command6");
  backend.type("../other.pov").key(Key::Enter);
  expect_box({Key::Enter});
  play();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rows.back(), "without any folder in it.");
  EXPECT_EQ(f.caption, "scene.pov");
  rename(" new.pov ");
  EXPECT_EQ(f.caption, "NEW.POV");
  EXPECT_FALSE(fs::exists(dir / "scenes" / "NEW.POV")) << "no file is renamed or created";
  click_text(0, 10);
  backend.type("b");
  play();
  press("Command7");
  EXPECT_EQ(read("scenes/NEW.POV"), "ab\r\n");
  EXPECT_EQ(read("scenes/scene.pov"), "a\r\n");
  press("Command4");
  EXPECT_EQ(session.settings.WorkFiles[0], "NEW.POV");
  EXPECT_EQ(session.settings.WorkCount, 3);
  EXPECT_EQ(panel().label("InpFil_Lbl").caption, " NEW.POV");
}

TEST_F(ToolsEditor, ReturnPutsTheCaptionInSlotZeroWithoutSaving) {
  write("scenes/scene.pov", "a\r\n");
  session.settings.WorkFiles = {"A.POV", "B.POV", "", "", ""};
  session.settings.WorkCount = 2;
  edit("scene.pov");
  backend.type("unsaved");
  play();
  // The unsaved edit is given up only when the user says so (the discard question).
  click("Filexxx", "Command4");
  expect_box({Key::Tab, Key::Enter});
  play();
  EXPECT_EQ(ui.loaded("Filexxx"), nullptr);
  EXPECT_EQ(session.settings.WorkFiles,
            (std::array<std::string, 5>{"scene.pov", "B.POV", "", "", ""}));
  EXPECT_EQ(session.settings.WorkCount, 2);
  EXPECT_EQ(read("scenes/scene.pov"), "a\r\n");
}

TEST_F(ToolsEditor, CutCopyAndPasteGoThroughTheClipboard) {
  write("scenes/abc.pov", "ABCDEFG");
  edit("abc.pov");
  ui.clipboard = "old";
  text().set_selection(0, 4);
  press("Command1");  // CUT
  EXPECT_EQ(text().text(), "EFG");
  EXPECT_EQ(text().sel_start(), 0);
  EXPECT_EQ(text().sel_length(), 0);
  EXPECT_EQ(ui.clipboard, "ABCD");
  EXPECT_EQ(editor().focus(), &text());
  text().set_selection(3, 0);
  press("Command3");  // PASTE at the end
  EXPECT_EQ(text().text(), "EFGABCD");
  EXPECT_EQ(text().sel_start(), 3) << "the caret stands before the pasted text";
  EXPECT_EQ(text().sel_length(), 0);
  EXPECT_EQ(editor().focus(), &text());
  text().set_selection(1, 2);
  press("Command3");  // PASTE over a selection replaces it
  EXPECT_EQ(text().text(), "EABCDABCD");
  EXPECT_EQ(text().sel_start(), 1);
  text().set_selection(1, 4);
  press("Command2");  // COPY
  EXPECT_EQ(ui.clipboard, "ABCD");
  EXPECT_EQ(text().text(), "EABCDABCD");
  EXPECT_EQ(text().sel_length(), 4) << "COPY leaves the selection";
  text().set_selection(2, 0);
  press("Command2");  // COPY with nothing selected
  EXPECT_EQ(ui.clipboard, "");
  press("Command1");  // CUT with nothing selected
  EXPECT_EQ(ui.clipboard, "");
  EXPECT_EQ(text().text(), "EABCDABCD");
}

TEST_F(ToolsEditor, KeyboardSelectionFeedsTheButtons) {
  write("scenes/abc.pov", "ABCDEFG\r\nline two\r\n");
  edit("abc.pov");
  for (int i = 0; i < 4; ++i) backend.key(Key::Right, true);
  play();
  press("Command1");
  EXPECT_EQ(ui.clipboard, "ABCD");
  backend.key(Key::End);
  play();
  press("Command3");
  EXPECT_EQ(text().text(), "EFGABCD\r\nline two");
  EXPECT_EQ(backend.text_at(7, 2, 8), "EFGABCD ");
}

TEST_F(ToolsEditor, ATooLongFileIsShownInPartAndReplacedOnlyWhenConfirmed) {
  const std::string file = numbered_lines(4000);  // 40000 characters
  const std::string kept = numbered_lines(3199);  // 31990: the whole lines that fit
  write("scenes/BIG.POV", file);
  queue_edit("BIG.POV");
  expect_box({Key::Enter});
  play();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, msg::kAdvice);
  EXPECT_EQ(boxes[0].rows, (std::vector<std::string>{"File too long for the editor!",
                                                     "Only its first part is shown."}));
  EXPECT_EQ(boxes[0].beeps_before, 1) << "the advice beeps first";
  EXPECT_EQ(text().text(), kept.substr(0, kept.size() - 2));

  // The question beeps, opens on Cancel, and Cancel or Esc keep the file.
  for (Key answer : {Key::Enter, Key::Esc}) {
    ASSERT_NO_FATAL_FAILURE(expect_save_question(
        answer,
        {"Only the first part of this file was loaded!", "Replace the whole file with it?"}));
    EXPECT_EQ(read("scenes/BIG.POV"), file);
  }
  // Under another name the save asks nothing.
  rename("part.pov");
  boxes.clear();
  press("Command7");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(read("scenes/PART.POV"), kept);
  EXPECT_EQ(read("scenes/BIG.POV"), file);
  // Back under the long file's name it asks again: OK replaces the file, and later saves
  // ask no more.
  rename("big.pov");
  click("Filexxx", "Command7");
  expect_box({Key::Tab, Key::Enter});
  play();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rows[1], "Replace the whole file with it?");
  EXPECT_EQ(read("scenes/BIG.POV"), kept);
  press("Command7");
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ToolsEditor, AFirstLineTooLongLeavesTheTextEmpty) {
  write("scenes/wide.pov", repeat('x', 31997) + "\r\n");
  queue_edit("wide.pov");
  expect_box({Key::Enter});
  play();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rows[0], "File too long for the editor!");
  EXPECT_EQ(text().text(), "");
  // The first line of 31996 loads whole, without a word.
  press("Command4");
  write("scenes/wide.pov", repeat('x', 31996) + "\r\n");
  boxes.clear();
  edit("wide.pov");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(text().text(), repeat('x', 31996));
}

TEST_F(ToolsEditor, AFileThatCannotBeOpenedIsReportedAndTheEditorStays) {
  write("scenes/OTHER.POV", "");
  queue_edit("MISSING.POV");
  expect_box({Key::Enter});
  play();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, msg::kAdvice);
  EXPECT_EQ(boxes[0].rows, (std::vector<std::string>{"Cannot read scenes/MISSING.POV:",
                                                     "No such file or directory"}));
  EXPECT_EQ(boxes[0].beeps_before, 1);
  EXPECT_EQ(editor().caption, "MISSING.POV");
  EXPECT_EQ(text().text(), "");
  // What is typed then makes a new file.
  backend.type("new");
  play();
  press("Command7");
  EXPECT_EQ(read("scenes/MISSING.POV"), "new\r\n");
}

TEST_F(ToolsEditor, AFailedSaveKeepsTheOldFileAndSaysSo) {
  HooksGuard guard;
  write("scenes/scene.pov", "old\r\n");
  edit("scene.pov");
  backend.type("new ");
  play();
  persist::set_io_hooks_for_testing({.write = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  }});
  const int beeps = backend.beeps();
  click("Filexxx", "Command7");
  expect_box({Key::Enter});
  play();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, msg::kWarning);
  EXPECT_EQ(boxes[0].rows,
            (std::vector<std::string>{"Cannot write scenes/scene.pov:", "No space left on device",
                                      "The file on disk is unchanged."}));
  EXPECT_EQ(boxes[0].beeps_before, beeps + 1);
  EXPECT_EQ(read("scenes/scene.pov"), "old\r\n");
  EXPECT_NE(ui.loaded("Filexxx"), nullptr);
  EXPECT_EQ(text().text(), "new old");
  // Once the disk takes it again, the same text saves.
  persist::set_io_hooks_for_testing({});
  press("Command7");
  EXPECT_EQ(read("scenes/scene.pov"), "new old\r\n");
}

TEST_F(ToolsEditor, ANameOfBlanksOnlyCannotBeSaved) {
  write("scenes/scene.pov", "a\r\n");
  edit("scene.pov");
  rename("   ");
  EXPECT_EQ(editor().caption, "");
  click("Filexxx", "Command7");
  expect_box({Key::Enter});
  play();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, msg::kWarning);
  EXPECT_EQ(boxes[0].rows[0].rfind("Cannot write scenes/:", 0), 0u) << boxes[0].rows[0];
  EXPECT_EQ(read("scenes/scene.pov"), "a\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "scenes"), fs::directory_iterator()), 1)
      << "no file left behind";
}

TEST_F(ToolsEditor, WithoutASceneDirectoryNothingIsReadOrWrittenAtTheRoot) {
  write("POVRAY.DEF", "+l \r\n+l \r\n");
  queue_edit("ROOTED.POV");
  expect_box({Key::Enter});
  play();
  backend.type("x");
  play();
  click("Filexxx", "Command7");
  expect_box({Key::Enter});
  play();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, msg::kAdvice);
  EXPECT_EQ(boxes[0].rows[0], "No scene directory chosen!");
  EXPECT_EQ(boxes[1].title, msg::kWarning);
  EXPECT_FALSE(fs::exists("/ROOTED.POV"));
  EXPECT_NE(ui.loaded("Filexxx"), nullptr);
}

// ---- Nothing the user has is lost

// A name that is there but could not be read: the box stays empty, and a save under that
// name would wipe the file out, so it asks first (Cancel first, after the beep); Cancel or
// Esc leave the name as it was. Under another name the save is as usual. Without the
// question the empty box replaced the scene the user could not see. (A regular file that
// cannot be read, where OK replaces it, needs an ordinary user: nothing_lost_test.)
TEST_F(ToolsEditor, ANameThatCouldNotBeReadIsReplacedOnlyWhenConfirmed) {
  const struct {
    const char* name;
    fs::file_type type;
  } cases[] = {{"a directory", fs::file_type::directory}, {"a named pipe", fs::file_type::fifo}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "scenes");
    fs::create_directory(dir / "scenes");
    if (c.type == fs::file_type::directory)
      fs::create_directory(dir / "scenes/LOST.POV");
    else
      ASSERT_EQ(::mkfifo((dir / "scenes/LOST.POV").c_str(), 0600), 0);
    queue_edit("LOST.POV");
    boxes.clear();
    expect_box({Key::Enter});
    play();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rows.at(0), "Cannot read scenes/LOST.POV:");
    backend.type("x");
    play();
    for (Key answer : {Key::Enter, Key::Esc}) {
      ASSERT_NO_FATAL_FAILURE(expect_save_question(answer, {std::string(msg::kUnreadOverwrite)}));
      EXPECT_EQ(fs::symlink_status(dir / "scenes/LOST.POV").type(), c.type);
    }
    rename("other.pov");
    boxes.clear();
    press("Command7");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(read("scenes/OTHER.POV"), "x\r\n");
    EXPECT_EQ(fs::symlink_status(dir / "scenes/LOST.POV").type(), c.type);
    ui.unload("Filexxx");
  }
}

// A file that does not exist yet is no file lost: no question.
TEST_F(ToolsEditor, ANewFileIsSavedWithoutTheUnreadQuestion) {
  fs::create_directory(dir / "scenes");
  queue_edit("NEW.POV");
  expect_box({Key::Enter});
  play();
  boxes.clear();
  backend.type("n");
  play();
  press("Command7");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(read("scenes/NEW.POV"), "n\r\n");
}

// "Edit" on WORK FILES stays as designed: the name of the scene directory is opened and
// saved as it stands, through a symbolic link the file it points to wherever that is (the
// editor of a message line refuses such a link; ToolsResults).
TEST_F(ToolsEditor, EditOnWorkFilesFollowsALinkWhereverItLeads) {
  write("OUTSIDE.TXT", "outside\r\n");
  fs::create_directories(dir / "scenes");
  fs::create_symlink("../OUTSIDE.TXT", dir / "scenes/link.pov");
  edit("link.pov");
  EXPECT_EQ(text().text(), "outside");
  EXPECT_TRUE(boxes.empty());
  text().set_text("edited");
  press("Command7");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(read("OUTSIDE.TXT"), "edited\r\n");
  EXPECT_TRUE(fs::is_symlink(dir / "scenes/link.pov"));
  press("Command4");
  EXPECT_EQ(session.settings.WorkFiles[0], "link.pov") << "the file becomes work file 1";
}

// "Return to Control" and CANCEL with text that differs from what was loaded or last saved
// ask first, Cancel first; Cancel (or Esc) keeps the editor and its text as they were. With
// nothing changed, or after a save, neither asks. Without the question an afternoon's edit
// went with one click. An empty box (after CANCEL, or every character deleted) has nothing
// to lose, the file on disk being as it was: Return to Control after CANCEL asked all the
// same.
TEST_F(ToolsEditor, UnsavedEditsAreDiscardedOnlyWhenConfirmed) {
  struct Case {
    const char* name;
    const char* button;
    const char* typed;  // typed at the start of the text, "" for nothing
    bool saved;         // SAVE FILE pressed after typing
    bool asks;
    bool emptied = false;  // CANCEL pressed (and answered OK) before the button
  };
  const Case cases[] = {
      {"return, unchanged", "Command4", "", false, false},
      {"return, edited", "Command4", "x", false, true},
      {"return, edited and saved", "Command4", "x", true, false},
      {"return, unchanged, after cancel", "Command4", "", false, false, true},
      {"return, edited, after cancel", "Command4", "x", false, false, true},
      {"return, every character deleted", "Command4", "\x7f\x7f\x7f\x7f\x7f", false, false},
      {"cancel, unchanged", "Command5", "", false, false},
      {"cancel, edited", "Command5", "x", false, true},
      {"cancel, edited and saved", "Command5", "x", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("scenes/scene.pov", "abc\r\n");
    edit("scene.pov");
    click_text(0, c.typed[0] == '\x7f' ? 5 : 0);
    if (c.typed[0] == '\x7f')
      for (int i = 0; i < 5; ++i) backend.key(Key::Backspace);
    else
      backend.type(c.typed);
    play();
    if (c.saved) press("Command7");
    if (c.emptied) {
      click("Filexxx", "Command5");
      if (c.typed[0] != '\0') expect_box({Key::Tab, Key::Enter});  // edited text: asked
      play();
      boxes.clear();
    }
    if (c.emptied || c.typed[0] == '\x7f') {
      ASSERT_EQ(text().text(), "");
    }
    const std::string shown = text().text();
    const bool returning = std::string_view(c.button) == "Command4";
    for (Key answer : c.asks ? std::vector<Key>{Key::Enter, Key::Esc} : std::vector<Key>{}) {
      boxes.clear();
      const int beeps = backend.beeps();
      click("Filexxx", c.button);
      expect_box({answer});
      play();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].title, msg::kWarning);
      EXPECT_EQ(boxes[0].rows, std::vector<std::string>{std::string(msg::kDiscardChanges)});
      EXPECT_EQ(boxes[0].focus, "Cancel");
      EXPECT_EQ(boxes[0].beeps_before, beeps + 1);
      ASSERT_NE(ui.loaded("Filexxx"), nullptr) << "Cancel keeps the editor";
      EXPECT_EQ(text().text(), shown);
    }
    boxes.clear();
    click("Filexxx", c.button);
    if (c.asks) expect_box({Key::Tab, Key::Enter});
    play();
    EXPECT_EQ(boxes.size(), c.asks ? 1u : 0u);
    EXPECT_EQ(ui.loaded("Filexxx") == nullptr, returning);
    if (!returning) {
      EXPECT_EQ(text().text(), "");
      // An empty box has nothing more to lose: a second CANCEL asks nothing.
      boxes.clear();
      press("Command5");
      EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(read("scenes/scene.pov"), c.saved ? "xabc\r\n" : "abc\r\n");
    if (!returning) ui.unload("Filexxx");
  }
}

// The box takes no more than the editor can load back: typing, Enter and PASTE past the
// limit beep and change nothing, so a saved file always loads whole. The limit counts the
// line end a save adds after the text.
TEST_F(ToolsEditor, TheBoxHoldsNoMoreThanLoadsBack) {
  const std::size_t room = tools::kMaxLoaded - 2;  // the text, then CR LF
  write("scenes/full.pov", repeat('a', room - 1) + "\r\n");
  edit("full.pov");
  ASSERT_EQ(text().text().size(), room - 1);
  text().set_selection(static_cast<int>(room - 1), 0);
  backend.type("bc");
  backend.key(Key::Enter);
  play();
  EXPECT_EQ(text().text(), repeat('a', room - 1) + "b") << "one more fits, then none";
  ui.clipboard = "zz";
  int beeps = backend.beeps();
  press("Command3");  // PASTE
  EXPECT_EQ(backend.beeps(), beeps + 1);
  EXPECT_EQ(text().text().size(), room);
  // A paste that replaces a selection of its own size fits.
  text().set_selection(0, 2);
  press("Command3");
  EXPECT_EQ(text().text().substr(0, 3), "zza");
  press("Command7");
  const std::string saved = read("scenes/full.pov");
  EXPECT_EQ(saved.size(), tools::kMaxLoaded);
  const tools::SceneText back = tools::scene_from_bytes(saved);
  EXPECT_FALSE(back.cut) << "what was saved loads back whole";
  EXPECT_EQ(back.text, text().text());
  // A file whose last line has no line end gets none at a save: its text may be that much
  // longer.
  write("scenes/open.pov", repeat('a', tools::kMaxLoaded - 1));
  ui.unload("Filexxx");
  edit("open.pov");
  text().set_selection(static_cast<int>(tools::kMaxLoaded - 1), 0);
  backend.type("bc");
  play();
  EXPECT_EQ(text().text().size(), tools::kMaxLoaded);
}

// A very long scene path in a failed save: the box shows the name's start, "..." and its end,
// then the reason and "The file on disk is unchanged.", all on the screen. Before, a
// 10,240-character name filled the box and hid both.
TEST_F(ToolsEditor, AVeryLongNameLeavesTheReasonInView) {
  std::string deep = dir.string();
  while (deep.size() < 10240) deep += "/missing-folder";
  write("scenes/SCENE.POV", "a\r\n");
  edit("SCENE.POV");
  session.settings.PovDir = deep;  // where the save goes: a folder that is not there
  boxes.clear();
  click("Filexxx", "Command7");
  std::string screen;
  backend.probe([&] {
    for (int r = 0; r < screen::kRows; ++r) screen += backend.row_text(r) + "\n";
  });
  expect_box({Key::Enter});
  play();
  ASSERT_EQ(boxes.size(), 1u);
  const std::vector<std::string>& rows = boxes[0].rows;
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows.front().rfind("Cannot write " + deep.substr(0, 20), 0), 0u) << rows.front();
  EXPECT_NE((rows[0] + rows[1]).find("..."), std::string::npos);
  EXPECT_EQ(rows[rows.size() - 2], "File name too long");
  EXPECT_EQ(rows.back(), msg::kFileKept);
  EXPECT_LE(rows.size(), 5u);
  EXPECT_NE(screen.find("File name too long"), std::string::npos) << screen;
  EXPECT_NE(screen.find(msg::kFileKept), std::string::npos) << screen;
  EXPECT_NE(screen.find("missing-folder/SCENE.POV:"), std::string::npos) << "the name's end";
}

// The shortened form keeps whole UTF-8 characters and both ends.
TEST(ShellFileMessage, ShortensLongTextsAtTheMiddle) {
  const struct {
    std::string text;
    std::size_t most;
    std::string want;
  } cases[] = {
      {"short", 20, "short"},
      {std::string(30, 'a') + std::string(30, 'b'), 15, "aaaa...bbbbbbbb"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" + std::string(20, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9", 12,
       "\xC3\xA9...\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" + std::string(20, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9", 10,
       "\xC3\xA9...\xC3\xA9\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::shortened(c.text, c.most), c.want) << c.text;
  // The message's rows: the name as given, the reason, and what became of the file.
  EXPECT_EQ(shell::file_message("Cannot write a: b: Permission denied", "a: b", true),
            "Cannot write a: b:\r\nPermission denied\r\nThe file on disk is unchanged.");
  EXPECT_EQ(shell::file_message("Cannot read X: Is a directory", "X", false),
            "Cannot read X:\r\nIs a directory");
}

}  // namespace
}  // namespace orv::test
