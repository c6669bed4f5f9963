// The library paths form: its layout, the directory change, Cancel, writing POVRAY.DEF with
// the overwrite question and the failures of the write, returning to the panel, the help box.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "panel_fixture.h"
#include "persist/atomic_file.h"
#include "shell/messages.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using screen::Key;

// A message box as the user saw it.

// Puts the write hooks back however the test ends.
struct HooksGuard {
  // Passing an empty hook set drops the test's lambdas. A failed ASSERT returns from the test body
  // early, and the destructor still runs then, so the next test does not inherit a failing write.
  ~HooksGuard() { persist::set_io_hooks_for_testing({}); }
};

// The two ways a user opens an entry of the directory list. Tests take either and expect the same
// effect on the boxes and fields.
enum class Open { DoubleClick, ClickThenEnter };

// Clicks and keys are queued, and play() runs them. A step that opens a message box must therefore
// queue the box's answer before play(), or the input runs out with the box still open.
class DirpathForm : public PanelFixture {
 protected:
  // Opens the form the way a user does: the SET button beside the library paths.
  screen::Form& open_form() { return open_from_panel("SetPath_Cmd", "Dirpath"); }
  // Dereferences the lookup unchecked, so the form must be loaded. The same holds for box_text and
  // dirs, which go through here; after "Return to Control" the form is gone and none of them may
  // be used.
  screen::Form& form() { return *ui.loaded("Dirpath"); }
  std::string box_text(std::string_view name) { return form().textbox(name).text(); }
  screen::DirList& dirs() { return form().dirs("Dir1"); }

  // The screen cell of the directory list's entry for a full path.
  std::pair<int, int> entry_cell(const std::string& path) {
    // Looks the path up among the list's entries, then turns its index into a row: one below the
    // list's top edge, less the entries scrolled off. With the list at row 7 and top_index 0,
    // entry 2 is at row 10. Nothing here scrolls, so the entry must be in view.
    screen::DirList& d = dirs();
    for (int i = 0; i < d.count(); ++i) {
      if (d.full_path(i) != path) continue;
      const screen::Rect r = d.rect();
      return {r.row + 1 + i - d.top_index(), r.col + 4};
    }
    // FAIL() cannot be used in a function that returns a value, so the failure is recorded and the
    // caller goes on with the top left cell.
    ADD_FAILURE() << path << " is not listed";
    return {0, 0};
  }
  // Opens a listed directory by mouse or keyboard and plays it.
  void open_dir(const std::string& path, Open how) {
    // The cell is worked out before any input is played, because opening a directory changes what
    // the list holds.
    const auto [row, col] = entry_cell(path);
    if (how == Open::DoubleClick) {
      backend.double_click(row, col);
    } else {
      backend.click(row, col);
      backend.key(Key::Enter);
    }
    play();
  }
  // The click puts the focus in the box, so the characters go there and not to the control used
  // last.
  void type_into(std::string_view box, std::string_view text) {
    click("Dirpath", box);
    backend.type(text);
    play();
  }

  // Does not play: the caller first queues the answers to the boxes that the write opens.
  void write_def() { click("Dirpath", "WriteDef_Cmd"); }

  // The working directory as the directory list names it.
  const std::string cwd = fs::current_path().string();
};

TEST_F(DirpathForm, OpensAtTheWorkingDirectoryWithImageSelected) {
  // Starts from another colour, so the magenta checked below can only come from opening the form.
  ui.set_appearance(screen::Appearance::CaptionBackground, screen::kBlue);
  screen::Form& f = open_form();
  EXPECT_EQ(ui.loaded("Orvalis2"), nullptr) << "the panel is unloaded while the form is shown";
  EXPECT_EQ(ui.active(), &f);
  EXPECT_EQ(ui.appearance(screen::Appearance::CaptionBackground), screen::kMagenta);
  EXPECT_EQ(dirs().path(), cwd);
  EXPECT_TRUE(f.option("ImDir_Opt").value);
  EXPECT_FALSE(f.option("InDir_Opt").value);
  EXPECT_EQ(box_text("InDir_Sel_Txt"), "");
  EXPECT_EQ(box_text("ImDir_Sel_Txt"), "");
  // The frame's caption row, and the two labels centred in their widths.
  EXPECT_NE(backend.row_text(3).find("LIBRARY PATHS"), std::string::npos);
  // The caption has 18 characters in a width of 20, which leaves one blank on each side; the next
  // one has 20 in 22.
  EXPECT_EQ(backend.text_at(5, 2, 20), " Select Directories ");
  EXPECT_EQ(backend.text_at(5, 34, 22), " Directories Selected ");
}

TEST_F(DirpathForm, PointerShapesFourOnButtonsFiveOnOptions) {
  screen::Form& f = open_form();
  struct Case {
    const char* control;
    int shape;
  };
  for (const Case& c :
       {Case{"Ok_Dir_Sel_Cmd", 4}, Case{"Can_Dir_Sel_Cmd", 4}, Case{"WriteDef_Cmd", 4},
        Case{"Help_Cmd", 4}, Case{"InDir_Opt", 5}, Case{"ImDir_Opt", 5}, Case{"Dir1", 0}}) {
    const screen::Rect r = where("Dirpath", c.control);
    // Asks at the middle of the control. For a control one row high the division gives 0, so the
    // row is the control's own.
    EXPECT_EQ(static_cast<int>(f.pointer_at(r.row + r.height / 2, r.col + r.width / 2)), c.shape)
        << c.control;
  }
}

TEST_F(DirpathForm, IncludeThenImageFillsEachBoxWithItsOwnDirectory) {
  fs::create_directory("include");
  fs::create_directory("scenes");
  for (Open how : {Open::DoubleClick, Open::ClickThenEnter}) {
    SCOPED_TRACE(how == Open::DoubleClick ? "double click" : "click, then Enter");
    // Values that no step below produces, set again in each round, so a field that was wrongly
    // written or wrongly left alone shows up.
    session.settings.IncDir = "/kept/inc";
    session.settings.PovDir = "/kept/pov";
    open_form();
    // The form opens with Image selected, so Include has to be chosen before the first directory
    // is opened.
    click("Dirpath", "InDir_Opt");
    play();
    open_dir(cwd + "/include", how);
    EXPECT_EQ(dirs().path(), cwd + "/include");
    EXPECT_EQ(box_text("InDir_Sel_Txt"), cwd + "/include");
    EXPECT_EQ(session.settings.IncDir, cwd + "/include");
    EXPECT_EQ(box_text("ImDir_Sel_Txt"), "");
    EXPECT_EQ(session.settings.PovDir, "/kept/pov");

    // Up to the working directory, then down into the sibling.
    click("Dirpath", "ImDir_Opt");
    play();
    // The sibling is listed only from the parent, so the way leads through it. Image is selected
    // by now, so this step puts the parent into the image box and the next one replaces it with
    // scenes.
    open_dir(cwd, how);
    open_dir(cwd + "/scenes", how);
    EXPECT_EQ(box_text("ImDir_Sel_Txt"), cwd + "/scenes");
    EXPECT_EQ(session.settings.PovDir, cwd + "/scenes");
    EXPECT_EQ(box_text("InDir_Sel_Txt"), cwd + "/include");
    EXPECT_EQ(session.settings.IncDir, cwd + "/include");
    // The next round then opens a new form, with empty boxes and the list back at the working
    // directory.
    ui.unload("Dirpath");
  }
}

// A listed directory that has gone, or become a plain file, before the user opens it: the
// beep, then an advice box with the path and the reason; the directory still goes into the
// selected box and field, and the form goes on.
TEST_F(DirpathForm, ADirectoryThatCannotBeReadIsToldWithABeep) {
  struct Case {
    const char* name;
    bool becomes_file;
    Open how;
    const char* reason;
  };
  const Case cases[] = {{"gone", false, Open::DoubleClick, "No such file or directory"},
                        {"now_a_file", true, Open::ClickThenEnter, "Not a directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directory(c.name);
    // Opened while the directory still exists, so that the list names it. The entry stays
    // clickable after the directory is removed below.
    open_form();
    const std::string path = cwd + "/" + c.name;
    const auto [row, col] = entry_cell(path);
    fs::remove(c.name);
    if (c.becomes_file) write(c.name, "");
    boxes.clear();
    const int beeps = backend.beeps();
    // open_dir is not used here because it plays at once, before the answer to the advice box
    // could be queued.
    if (c.how == Open::DoubleClick) {
      backend.double_click(row, col);
    } else {
      backend.click(row, col);
      backend.key(Key::Enter);
    }
    expect_box({Key::Enter});
    play();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, shell::msg::kAdvice);
    EXPECT_EQ(boxes[0].rows,
              (std::vector<std::string>{"Cannot read directory " + path + ":", c.reason}));
    EXPECT_EQ(boxes[0].beeps_before, beeps + 1) << "the beep came before the box";
    // The same count as before the box opened: one beep in all, none while the box is up or after
    // it.
    EXPECT_EQ(backend.beeps(), beeps + 1);
    EXPECT_EQ(dirs().path(), path);
    // Image is still the selected option, as the form opens with it, so the path lands in the
    // image box and in PovDir.
    EXPECT_EQ(box_text("ImDir_Sel_Txt"), path);
    EXPECT_EQ(session.settings.PovDir, path);
    EXPECT_EQ(ui.active(), &form());
    ui.unload("Dirpath");
    fs::remove(c.name);
  }
}

TEST_F(DirpathForm, NeitherASingleClickNorTypingChangesAField) {
  fs::create_directory("include");
  session.settings.IncDir = "/kept/inc";
  session.settings.PovDir = "/kept/pov";
  open_form();
  const auto [row, col] = entry_cell(cwd + "/include");
  backend.click(row, col);
  play();
  EXPECT_EQ(dirs().text(), "include") << "the click highlights the entry";
  EXPECT_EQ(dirs().path(), cwd);
  EXPECT_EQ(box_text("ImDir_Sel_Txt"), "");

  // Typed text stays in the boxes. The fields change only when a directory is opened in the list
  // or when the panel loads POVRAY.DEF, and switching the option must not clear the other box.
  type_into("ImDir_Sel_Txt", "/typed/pov");
  click("Dirpath", "InDir_Opt");
  play();
  type_into("InDir_Sel_Txt", "/typed/inc");
  EXPECT_EQ(box_text("ImDir_Sel_Txt"), "/typed/pov");
  EXPECT_EQ(box_text("InDir_Sel_Txt"), "/typed/inc");
  EXPECT_EQ(session.settings.IncDir, "/kept/inc");
  EXPECT_EQ(session.settings.PovDir, "/kept/pov");
}

TEST_F(DirpathForm, CancelEmptiesTheBoxesOnly) {
  fs::create_directory("include");
  screen::Form& f = open_form();
  // Opens the entry of the directory the list already shows; that too counts as a choice and fills
  // the image box.
  open_dir(cwd, Open::DoubleClick);
  click("Dirpath", "InDir_Opt");
  play();
  open_dir(cwd + "/include", Open::DoubleClick);
  ASSERT_EQ(box_text("ImDir_Sel_Txt"), cwd);
  ASSERT_EQ(box_text("InDir_Sel_Txt"), cwd + "/include");

  click("Dirpath", "Can_Dir_Sel_Cmd");
  play();
  EXPECT_EQ(box_text("InDir_Sel_Txt"), "");
  EXPECT_EQ(box_text("ImDir_Sel_Txt"), "");
  // Cancel does not undo the choice: the fields, the list's directory and the selected option all
  // stay as they were.
  EXPECT_EQ(session.settings.IncDir, cwd + "/include");
  EXPECT_EQ(session.settings.PovDir, cwd);
  EXPECT_EQ(dirs().path(), cwd + "/include");
  EXPECT_TRUE(f.option("InDir_Opt").value);
  EXPECT_EQ(ui.active(), &f);
}

TEST_F(DirpathForm, WritesTheExactBytesAndThePanelReadsThemBack) {
  struct Case {
    std::string inc, image;  // as typed into the boxes
    std::string bytes;
    std::string inc_dir, pov_dir;  // after the panel's load
  };
  // Each line is "+l", the box's text without its leading blanks, one added blank and CR LF. "
  // /pov/inc   " loses the three blanks in front and keeps the three behind, so four stand before
  // the CR; reading back drops them.
  const Case cases[] = {
      {"", "", "+l \r\n+l \r\n", "", ""},
      {"   /pov/inc   ", "   /pov/scenes   ", "+l/pov/inc    \r\n+l/pov/scenes    \r\n", "/pov/inc",
       "/pov/scenes"},
      // The comma ends the first item; the rest of line 1 becomes the second.
      {"/pov,+l/lib", "/scenes", "+l/pov,+l/lib \r\n+l/scenes \r\n", "/pov", "/lib"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.inc + "] [" + c.image + "]");
    // Without the old file there is no overwrite question, so the notice is the only box. Removing
    // a file that is not there is no error.
    fs::remove("POVRAY.DEF");
    open_form();
    if (!c.inc.empty()) type_into("InDir_Sel_Txt", c.inc);
    if (!c.image.empty()) type_into("ImDir_Sel_Txt", c.image);
    boxes.clear();
    const int beeps = backend.beeps();
    write_def();
    expect_box({Key::Enter});  // no question: the file is new
    play();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, shell::msg::kAdvice);
    EXPECT_EQ(boxes[0].rows, std::vector<std::string>{std::string(shell::msg::kDefWritten)});
    EXPECT_EQ(backend.beeps(), beeps) << "the notice comes without a beep";
    EXPECT_EQ(read("POVRAY.DEF"), c.bytes);
    EXPECT_EQ(ui.active(), &form()) << "the form stays open";

    // Leaving the form loads the panel again, which reads POVRAY.DEF; the values below come from
    // the file, not from the boxes.
    click("Dirpath", "Ok_Dir_Sel_Cmd");
    play();
    ASSERT_NE(ui.loaded("Orvalis2"), nullptr);
    EXPECT_EQ(ui.loaded("Dirpath"), nullptr);
    EXPECT_EQ(session.settings.IncDir, c.inc_dir);
    EXPECT_EQ(session.settings.PovDir, c.pov_dir);
    EXPECT_EQ(panel().label("IncLib_Lbl").caption, c.inc_dir);
    EXPECT_EQ(panel().label("PovLib_Lbl").caption, c.pov_dir);
    ui.unload("Orvalis2");
  }
}

TEST_F(DirpathForm, OverwriteQuestionGuardsTheOldFile) {
  const std::string old = "+l/old/inc \r\n+l/old/pov \r\n";
  // The answers depend on where the focus starts: on Cancel, so Enter alone refuses, and Tab is
  // needed to reach OK.
  struct Case {
    const char* name;
    std::vector<Key> answer;
    bool replaced;
  };
  for (const Case& c : {Case{"Enter on Cancel", {Key::Enter}, false},
                        Case{"Esc", {Key::Esc}, false}, Case{"OK", {Key::Tab, Key::Enter}, true}}) {
    SCOPED_TRACE(c.name);
    write("POVRAY.DEF", old);
    open_form();
    type_into("InDir_Sel_Txt", "/new/inc");
    boxes.clear();
    const int beeps = backend.beeps();
    write_def();
    expect_box(c.answer);
    if (c.replaced) expect_box({Key::Enter});
    EXPECT_NO_THROW(play()) << "a box nobody answers would run out of input";
    ASSERT_EQ(boxes.size(), c.replaced ? 2u : 1u);
    EXPECT_EQ(boxes[0].title, shell::msg::kWarning);
    EXPECT_EQ(boxes[0].rows, std::vector<std::string>{std::string(shell::msg::kOverwrite)});
    EXPECT_EQ(boxes[0].focus, "Cancel");
    EXPECT_EQ(boxes[0].beeps_before, beeps + 1) << "the question beeps before it opens";
    // Still one beep even when the answer was OK: the notice that follows the write adds none.
    EXPECT_EQ(backend.beeps(), beeps + 1);
    if (c.replaced) {
      EXPECT_EQ(boxes[1].rows[0], shell::msg::kDefWritten);
      EXPECT_EQ(read("POVRAY.DEF"), "+l/new/inc \r\n+l \r\n");
    } else {
      EXPECT_EQ(read("POVRAY.DEF"), old);
    }
    EXPECT_EQ(ui.active(), &form());
    ui.unload("Dirpath");
  }
}

TEST_F(DirpathForm, AFailedWriteWarnsAndLeavesTheOldFile) {
  HooksGuard restore;
  const std::string old = "+l/old/inc \r\n+l/old/pov \r\n";
  struct Case {
    const char* name;
    persist::IoHooksForTesting hooks;
    bool def_is_directory;
    std::string reason;
  };
  // The first three cases fail the write at successive steps: making the temporary file, filling
  // it, renaming it over the old one. The last sets no hook and meets a real directory.
  const Case cases[] = {
      {"no permission",
       {.mkstemp =
            [](char*) {
              // errno is set before the failing return because the reason in the warning is read
              // from it.
              errno = EACCES;
              return -1;
            }},
       false,
       "Permission denied: the folder " + fs::current_path().string() + " is read-only"},
      {"disk full",
       {.write = [](int, const void*, std::size_t) -> ssize_t {
         errno = ENOSPC;
         return -1;
       }},
       false,
       "No space left on device"},
      {"rename refused",
       {.rename =
            [](const char*, const char*) {
              errno = EROFS;
              return -1;
            }},
       false,
       "Read-only file system"},
      {"a directory of that name", {}, true, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all, since an earlier round may have left a file or a directory here.
    fs::remove_all("POVRAY.DEF");
    if (c.def_is_directory)
      fs::create_directory("POVRAY.DEF");
    else
      write("POVRAY.DEF", old);
    // Set once the old file is in place and before the form writes, so the fault meets only the
    // form's own work.
    persist::set_io_hooks_for_testing(c.hooks);
    open_form();
    type_into("InDir_Sel_Txt", "/new/inc");
    boxes.clear();
    const int beeps = backend.beeps();
    write_def();
    // A directory of that name brings no overwrite question, so that case shows the warning alone
    // and the others show two boxes.
    if (!c.def_is_directory) expect_box({Key::Tab, Key::Enter});  // overwrite: OK
    expect_box({Key::Enter});
    EXPECT_NO_THROW(play());
    ASSERT_EQ(boxes.size(), c.def_is_directory ? 1u : 2u);
    const Box& warning = boxes.back();
    EXPECT_EQ(warning.title, shell::msg::kWarning);
    // Every writer's failure reads alike: the name, the reason, and that nothing was lost.
    EXPECT_EQ(warning.rows, (std::vector<std::string>{"Cannot write POVRAY.DEF:", c.reason,
                                                      std::string(shell::msg::kFileKept)}));
    EXPECT_EQ(warning.beeps_before, backend.beeps()) << "the warning's beep came first";
    // Question and warning beep once each: one more than before for the directory, two more for
    // the other cases.
    EXPECT_EQ(backend.beeps(), beeps + static_cast<int>(boxes.size()));
    if (c.def_is_directory)
      EXPECT_TRUE(fs::is_directory("POVRAY.DEF"));
    else
      EXPECT_EQ(read("POVRAY.DEF"), old);
    // POVRAY.DEF, as a file or a directory, is the only entry the folder may hold; a leftover
    // temporary file would make it two.
    const auto entries = std::distance(fs::directory_iterator("."), fs::directory_iterator());
    EXPECT_EQ(entries, 1) << "no temporary file is left behind";
    persist::set_io_hooks_for_testing({});

    // The program goes on: the form still answers and returns to the panel.
    EXPECT_EQ(ui.active(), &form());
    // In the last case the panel must load even though a directory stands where it looks for its
    // file.
    click("Dirpath", "Ok_Dir_Sel_Cmd");
    play();
    EXPECT_NE(ui.loaded("Orvalis2"), nullptr);
    ui.unload("Orvalis2");
  }
}

TEST_F(DirpathForm, ReturningWithoutWritingShowsTheOlderFilesDirectories) {
  write("POVRAY.DEF", "+l/old/inc \r\n+l/old/pov \r\n");
  fs::create_directory("include");
  open_form();
  open_dir(cwd, Open::DoubleClick);
  click("Dirpath", "InDir_Opt");
  play();
  open_dir(cwd + "/include", Open::DoubleClick);
  // Makes sure the field really held the chosen directory, so the old value seen later proves that
  // the panel's load replaced it.
  ASSERT_EQ(session.settings.IncDir, cwd + "/include");

  click("Dirpath", "Ok_Dir_Sel_Cmd");
  play();
  EXPECT_EQ(panel().label("IncLib_Lbl").caption, "/old/inc");
  EXPECT_EQ(panel().label("PovLib_Lbl").caption, "/old/pov");
  EXPECT_EQ(session.settings.IncDir, "/old/inc");
  EXPECT_EQ(read("POVRAY.DEF"), "+l/old/inc \r\n+l/old/pov \r\n");

  // Coming back: empty boxes, "Image" selected, the list at the working directory.
  click("Orvalis2", "SetPath_Cmd");
  play();
  EXPECT_EQ(box_text("InDir_Sel_Txt"), "");
  EXPECT_EQ(box_text("ImDir_Sel_Txt"), "");
  EXPECT_TRUE(form().option("ImDir_Opt").value);
  EXPECT_FALSE(form().option("InDir_Opt").value);
  EXPECT_EQ(dirs().path(), cwd);
}

TEST_F(DirpathForm, HelpBoxShowsItsFifteenLinesWithoutBeep) {
  const std::vector<std::string> lines = {
      "To Set...                      Action",
      "---------                      ------",
      "Include Direc.     Ensure Include option is",
      "                   selected, then double",
      "                   click on directory.",
      "Image Direc.       Ensure Image option is",
      "                   selected, then double",
      "                   click on directory.",
      "",
      "To Activate...                 Action",
      "--------------                 ------",
      "Write .DEF         Ensure Include/Image dirs",
      "                   are chosen, then click on",
      "                   'Write .DEF'",
      "Return to Control  Click on 'Return to Control'",
  };
  open_form();
  click("Dirpath", "Help_Cmd");
  // Records the box but queues no key, so it is still open when the probe below looks at the
  // screen; the Enter after the probe closes it.
  expect_box({});
  backend.probe([&] {
    const screen::Rect first = ui.active()->control("Row1").rect();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int row = first.row + static_cast<int>(i);
      // Compares the row's full width, padded with blanks, so stray characters after a line fail
      // too; the empty ninth line needs a blank row. A line must not be longer than the width, as
      // the blank count is unsigned.
      EXPECT_EQ(backend.text_at(row, first.col, first.width),
                lines[i] + std::string(first.width - lines[i].size(), ' '))
          << "row " << i + 1;
    }
  });
  backend.key(Key::Enter);
  play();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, shell::msg::kLibraryHelp);
  // The probe checked what was drawn; this checks the box's own rows, where a sixteenth would
  // show.
  EXPECT_EQ(boxes[0].rows, lines) << "fifteen rows, nothing after the last";
  EXPECT_EQ(backend.beeps(), 0);
  EXPECT_EQ(ui.active(), &form());
}

}  // namespace
}  // namespace orv::test
