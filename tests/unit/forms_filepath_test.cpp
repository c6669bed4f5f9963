// The work files form: the file list at the scene directory, the work list and its buttons.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "panel_fixture.h"

namespace orv::test {
namespace {

using screen::Key;

class FormsFilepath : public PanelFixture {
 protected:
  FormsFilepath() {
    // The text after +l on the second line names the scene directory; the tests on a missing and
    // an empty directory rewrite this line.
    write("POVRAY.DEF", "+l \r\n+lscenes \r\n");
    for (const char* name : {"A.POV", "B.POV", "C.POV", "D.POV", "E.POV", "F.POV", "NOTES.TXT",
                             "XPOV", "game.exe", "scene.pov", ".hidden.pov"})
      write(std::string("scenes/") + name, "// scene\r\n");
    // The length is given because a plain literal would end at the zero byte and leave "ab"; this
    // is the file that Edit is to refuse by its content.
    write("scenes/BINARY.INC", std::string("ab\0cd", 5));
    // create_directory makes one level only, so it has to follow the writes into scenes.
    std::filesystem::create_directory(dir / "scenes" / "subdir");
  }
  screen::Form& open() { return open_from_panel("SetPov_Cmd", "Filepath"); }
  screen::Form& form() { return *ui.loaded("Filepath"); }
  // Clicks a file of the file list, then a button.
  void pick(const std::string& name) {
    screen::FileList& files = form().files("File1");
    int at = -1;
    for (int i = 0; i < files.count(); ++i)
      if (files.entry(i) == name) at = i;
    ASSERT_GE(at, 0) << name;
    // Acts at once, unlike the click, so top_index() below is up to date. Several picks may wait
    // for one play() only while the list keeps its scroll position: a later call that scrolls
    // would move the rows under a click already queued.
    files.set_index(at);  // scrolls it into view
    const screen::Rect r = files.rect();
    // With entry 7 and a top index of 3 the click goes to r.row + 1 + 7 - 3 = r.row + 5, the extra
    // 1 being the border.
    backend.click(r.row + 1 + at - files.top_index(), r.col + 2);
  }
  void add(const std::string& name) {
    // Both clicks only wait in the queue; the caller has to play() them, and to answer the advice
    // box when the name calls for one.
    pick(name);
    click("Filepath", "Add_Cmd");
  }
  std::vector<std::string> work_list() {
    std::vector<std::string> out;
    for (int i = 0; i < form().combo("File_Cmb").count(); ++i)
      out.push_back(form().combo("File_Cmb").entry(i));
    return out;
  }
};

TEST_F(FormsFilepath, FileListShowsTheSceneDirectorysVisibleFilesSorted) {
  screen::Form& f = open();
  EXPECT_EQ(ui.appearance(screen::Appearance::CaptionBackground), screen::kMagenta);
  const screen::FileList& files = f.files("File1");
  std::vector<std::string> names;
  for (int i = 0; i < files.count(); ++i) names.push_back(files.entry(i));
  // The order is by character code: the dot comes before I, so B.POV precedes BINARY.INC, and
  // capitals come before small letters.
  EXPECT_EQ(names,
            (std::vector<std::string>{"A.POV", "B.POV", "BINARY.INC", "C.POV", "D.POV", "E.POV",
                                      "F.POV", "NOTES.TXT", "XPOV", "game.exe", "scene.pov"}));
  // The form's frame and a few controls where the table puts them.
  EXPECT_EQ(backend.cell(2, 9).ch, U'\u250C');
  EXPECT_NE(backend.row_text(2).find("WORK FILES"), std::string::npos);
  EXPECT_EQ(backend.text_at(3 + 1, 10 + 4, 13), " Select File ");
  EXPECT_EQ(backend.cell(3 + 1, 10 + 4).bg, screen::kYellow);
}

TEST_F(FormsFilepath, AddWarnsOnlyForNonSceneNamesAndStopsAtFive) {
  open();
  struct Step {
    std::string file;
    bool advice;
  };
  // scene.pov matches "POV" whatever its case; XPOV has no dot and still matches.
  for (const Step& s : {Step{"scene.pov", false}, Step{"NOTES.TXT", true}, Step{"XPOV", false},
                        Step{"A.POV", false}, Step{"A.POV", false}}) {
    const int before = backend.beeps();
    add(s.file);
    if (s.advice) {
      // The probe sits in the queue between the click and the Enter, when the advice is on the
      // screen.
      backend.probe([&] { EXPECT_TRUE(backend.shows("It may be edited,but not traced.")); });
      backend.key(Key::Enter);
    }
    play();
    EXPECT_EQ(backend.beeps() - before, s.advice ? 1 : 0) << s.file;
  }
  EXPECT_EQ(work_list(),
            (std::vector<std::string>{"scene.pov", "NOTES.TXT", "XPOV", "A.POV", "A.POV"}));
  // The sixth name, a proper scene, is refused for the count alone and the list stays at five. A
  // repeated name took a place of its own: A.POV is in twice.
  add("B.POV");
  backend.probe([&] { EXPECT_TRUE(backend.shows("Up to 5 Files only may be selected!")); });
  backend.key(Key::Enter);
  play();
  EXPECT_EQ(work_list().size(), 5u);
}

TEST_F(FormsFilepath, AddWithNothingHighlightedAppendsAnEmptyEntryWithAdvice) {
  open();
  click("Filepath", "Add_Cmd");
  // An empty name does not contain POV either, so the advice comes up and has to be closed.
  backend.key(Key::Enter);
  play();
  EXPECT_EQ(work_list(), (std::vector<std::string>{""}));
  EXPECT_EQ(backend.beeps(), 1);
}

TEST_F(FormsFilepath, ReturnStoresTheListAndKeepsLaterSlots) {
  session.settings.WorkFiles = {"OLD0", "OLD1", "OLD2", "OLD3", "OLD4"};
  open();
  add("B.POV");
  add("A.POV");
  click("Filepath", "Ok_Fil_Sel_Cmd");
  play();
  // Two entries fill slots 0 and 1 and the rest keep what they had, so WorkCount and not the array
  // tells how many names are valid.
  EXPECT_EQ(session.settings.WorkFiles,
            (std::array<std::string, 5>{"B.POV", "A.POV", "OLD2", "OLD3", "OLD4"}));
  EXPECT_EQ(session.settings.WorkCount, 2);
  EXPECT_EQ(ui.loaded("Filepath"), nullptr);
  EXPECT_EQ(panel().label("InpFil_Lbl").caption, " B.POV");
  // Coming back shows an empty work list; Cancel then return stores a count of 0 only.
  click("Orvalis2", "SetPov_Cmd");
  play();
  EXPECT_TRUE(work_list().empty());
  add("C.POV");
  // Cancel empties the work list but leaves the form open for the return click after it.
  click("Filepath", "Can_Fil_Sel_Cmd");
  click("Filepath", "Ok_Fil_Sel_Cmd");
  play();
  EXPECT_EQ(session.settings.WorkCount, 0);
  EXPECT_EQ(session.settings.WorkFiles[0], "B.POV");
}

TEST_F(FormsFilepath, RemoveTakesOutTheSelectedEntry) {
  screen::Form& f = open();
  add("A.POV");
  add("B.POV");
  add("C.POV");
  play();
  click("Filepath", "Rem_Cmd");  // nothing selected: nothing removed
  play();
  EXPECT_EQ(work_list().size(), 3u);
  f.combo("File_Cmb").set_index(1);
  click("Filepath", "Rem_Cmd");
  play();
  EXPECT_EQ(work_list(), (std::vector<std::string>{"A.POV", "C.POV"}));
}

TEST_F(FormsFilepath, EditRefusesEmptyAndNonTextNames) {
  struct Case {
    std::string typed;
    std::string message;
  };
  screen::Form& f = open();
  // game.exe holds plain text here and PROG.COM does not exist, so both are turned down by name;
  // BINARY.INC passes by name and is turned down for its zero byte. The message is a fragment
  // looked for on the screen.
  for (const Case& c :
       {Case{"", "Edit File not selected"}, Case{"game.exe", "Unable to edit - NOT Text File!"},
        Case{"PROG.COM", "Unable to edit - NOT Text File!"},
        Case{"../../etc/passwd", "without any folder in it."},
        Case{"BINARY.INC", "Unable to edit - NOT Text File!"}}) {
    f.combo("File_Cmb").set_text(c.typed);
    click("Filepath", "Fil_Ed_Cmd");
    backend.probe([&] { EXPECT_TRUE(backend.shows(c.message)) << c.typed; });
    backend.key(Key::Enter);
    // Taken after queuing but before play(), when nothing has run yet, so the step's beep still
    // falls into the difference.
    const int before = backend.beeps();
    play();
    EXPECT_EQ(backend.beeps() - before, 1);
    EXPECT_NE(ui.loaded("Filepath"), nullptr);
  }
  EXPECT_EQ(session.settings.EditFile, "BINARY.INC");  // a refused name is still kept
}

TEST_F(FormsFilepath, EditOnATextFileLeavesTheFormWithItsName) {
  screen::Form& f = open();
  add("scene.pov");
  play();
  f.combo("File_Cmb").set_text("scene.pov");
  click("Filepath", "Fil_Ed_Cmd");
  play();
  EXPECT_EQ(session.settings.EditFile, "scene.pov");
  EXPECT_EQ(ui.loaded("Filepath"), nullptr);
  EXPECT_EQ(session.settings.WorkCount, 0);  // the work list was not stored
}

// A name pasted into the work list's edit line (a bracketed paste, from the terminal) is
// the work list's text, which Edit opens; the combo box had no paste and dropped it, and
// Edit said "Edit File not selected". A line break pasted with it is left out.
TEST_F(FormsFilepath, ANamePastedIntoTheWorkListsEditLineIsWhatEditOpens) {
  screen::Form& f = open();
  screen::ComboBox& work = f.combo("File_Cmb");
  f.set_focus(&work);
  // Typed and pasted pieces join at the caret: "sc", "ene.p" and "ov". The line break neither
  // enters the text nor acts as Enter.
  backend.type("sc");
  backend.push(screen::Paste{"ene.p\r\n"});
  backend.type("ov");
  play();
  EXPECT_EQ(work.text(), "scene.pov");
  EXPECT_EQ(work.count(), 0) << "the list itself is not changed";
  EXPECT_EQ(f.focus(), &work);
  click("Filepath", "Fil_Ed_Cmd");
  play();
  EXPECT_EQ(session.settings.EditFile, "scene.pov");
  ASSERT_NE(ui.loaded("Filexxx"), nullptr);
  EXPECT_EQ(ui.loaded("Filexxx")->caption, "scene.pov");
}

TEST_F(FormsFilepath, ClickInTheFileListStoresEditFile) {
  open();
  pick("C.POV");
  play();
  EXPECT_EQ(session.settings.EditFile, "C.POV");
}

TEST_F(FormsFilepath, MissingSceneDirectoryGivesAnEmptyListAndAdvice) {
  write("POVRAY.DEF", "+l \r\n+lnowhere \r\n");
  // Done by hand, as the advice appears while the form is opening and must be answered in the same
  // play().
  start();
  click("Orvalis2", "SetPov_Cmd");
  backend.probe([&] { EXPECT_TRUE(backend.shows("nowhere")); });
  backend.key(Key::Enter);
  play();
  EXPECT_EQ(form().files("File1").count(), 0);
  click("Filepath", "Ok_Fil_Sel_Cmd");
  play();
  EXPECT_NE(ui.loaded("Orvalis2"), nullptr);
}

TEST_F(FormsFilepath, EmptySceneDirectoryShowsNothingAndSaysNothing) {
  // Nothing but a blank follows +l: this gives an empty list, but no advice, unlike a name that
  // cannot be found.
  write("POVRAY.DEF", "+l \r\n+l \r\n");
  start();
  click("Orvalis2", "SetPov_Cmd");
  play();
  EXPECT_EQ(form().files("File1").count(), 0);
  EXPECT_EQ(backend.beeps(), 0);
}

TEST_F(FormsFilepath, HelpBoxHasFourteenLinesWithTwoEmptyOnes) {
  open();
  click("Filepath", "Help_Cmd");
  const std::vector<std::string> lines = {
      "To Activate..                  Action",
      "-------------                  ------",
      "Add files to       Click on file in left",
      "Work List          list, then on 'Add'",
      "                   to add to work list.",
      "",
      "Remove files       Click on file in work",
      "from Work List     list, then on 'Remove'",
      "                   to remove from list.",
      "",
      "Edit               Ensure file to edit is",
      "                   chosen from work list,",
      "                   then click on 'Edit'",
      "Return to Control  Click on 'Return to Control'",
  };
  expect_help_box("WORK FILES Help", lines, form());
}

}  // namespace
}  // namespace orv::test
