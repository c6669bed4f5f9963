// The forms facility rendered headless: geometry, colours, focus, option groups, message and
// input boxes, and the form lifecycle.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "screen/cp437.h"
#include "screen/facility.h"
#include "screen/scripted_backend.h"

namespace orv::screen {
namespace {

using enum Kind;

// A small form at row 3, column 10 exercising the simple control kinds.
FormDef sample_form() {
  return {"Sample",
          "Sample Form",
          3,
          10,
          16,
          50,
          0,
          7,
          2,
          {
              // name      kind      caption   row col h   w  fg bg tab container
              {"Title", Label, "Hello", 0, 4, 1, 10, 1, 14, 0},
              {"Group", Frame, "", 2, 1, 6, 20, 0, 7, 9},
              {"OptA", Option, "Alpha", 0, 0, 1, 12, 0, 7, 5, "Group", {.value = 1}},
              {"OptB", Option, "Beta", 1, 0, 1, 12, 0, 7, 6, "Group", {.pointer = Pointer::Sun}},
              {"Inner", Label, "in", 3, 0, 1, 4, 4, 7, 7, "Group"},
              {"Check", CheckBox, "Tick", 2, 24, 1, 12, 0, 7, 3},
              {"Go", Button, "Go", 5, 24, 3, 8, 0, 2, 1, "", {.pointer = Pointer::Face}},
              {"Name", TextBox, "abc", 9, 1, 3, 12, 0, 3, 2},
              {"Off", TextBox, "", 9, 20, 3, 10, 0, 3, 4, "", {.enabled = false}},
          }};
}

struct Recorder {
  std::vector<std::string> events;
  std::vector<Binding> bindings() {
    auto log = [this](std::string what) { return [this, what](Form&) { events.push_back(what); }; };
    return {
        {"", On::Load, log("load")},        {"", On::Unload, log("unload")},
        {"Go", On::Click, log("go")},       {"OptB", On::Click, log("optB")},
        {"Check", On::Click, log("check")}, {"Name", On::LostFocus, log("name-lost")},
        {"Title", On::Click, log("title")}, {"F5", On::Key, log("f5")},
        {"Esc", On::Key, log("esc")},
    };
  }
};

class FacilityTest : public ::testing::Test {
 protected:
  FacilityTest() : ui(backend) { ui.define(sample_form(), rec.bindings()); }
  Form& open() {
    Form& f = ui.show("Sample");
    ui.render();
    return f;
  }
  const Cell& cell(int r, int c) { return ui.screen().at(r, c); }

  ScriptedBackend backend;
  Recorder rec;
  Facility ui;
};

TEST_F(FacilityTest, ControlsStandWhereTheirContainerSays) {
  open();
  // Form frame at (3,10); its caption row is the top frame row.
  EXPECT_EQ(cell(3, 10).ch, U'\u250C');
  EXPECT_EQ(cell(18, 59).ch, U'\u2518');
  EXPECT_NE(backend.row_text(3).find("Sample Form"), std::string::npos);
  // Label at (0,4) of the form: screen row 3+1+0, column 10+1+4.
  EXPECT_EQ(backend.text_at(4, 15, 5), "Hello");
  EXPECT_EQ(cell(4, 15).fg, 1);
  EXPECT_EQ(cell(4, 15).bg, 14);
  // Frame at (2,1) of the form, label at (3,0) inside it: from the frame's interior.
  EXPECT_EQ(cell(6, 12).ch, U'\u250C');
  EXPECT_EQ(backend.text_at(6 + 1 + 3, 12 + 1, 2), "in");
  // A one-line text box is three rows with its text on the middle row.
  EXPECT_EQ(cell(13, 12).ch, U'\u250C');
  EXPECT_EQ(backend.text_at(14, 13, 3), "abc");
  EXPECT_EQ(cell(15, 12).ch, U'\u2514');
}

TEST_F(FacilityTest, ColoursComeFromControlsAndAppearanceSettings) {
  Form& f = open();
  const int go_row = 3 + 1 + 5 + 1;
  // The focused button shows its caption inverted.
  EXPECT_EQ(cell(go_row, 38), (Cell{U'G', 2, 0}));
  f.set_focus(&f.control("Name"));
  ui.render();
  // Desktop: fill character 176 in settings 6 on 5.
  EXPECT_EQ(cell(0, 0), (Cell{cp437(176), 7, 0}));
  // The active form's caption row takes settings 16 and 17.
  EXPECT_EQ(cell(3, 30).bg, 0);
  EXPECT_EQ(cell(3, 30).fg, 15);
  // Button caption in setting 4 on the button's own background.
  EXPECT_EQ(backend.text_at(go_row, 10 + 1 + 24 + 3, 2), "Go");
  EXPECT_EQ(cell(go_row, 38).fg, 0);
  EXPECT_EQ(cell(go_row, 38).bg, 2);
  // A disabled control draws its text in setting 8.
  EXPECT_EQ(cell(13, 31).fg, 8);

  ui.set_appearance(screen::Appearance::ButtonCaption, kYellow);
  ui.set_appearance(screen::Appearance::CaptionBackground, kMagenta);
  ui.set_appearance(screen::Appearance::DisabledText, kRed);
  ui.render();
  EXPECT_EQ(cell(go_row, 38).fg, kYellow);
  EXPECT_EQ(cell(3, 30).bg, kMagenta);
  EXPECT_EQ(cell(13, 31).fg, kRed);
}

TEST_F(FacilityTest, TabFollowsTabIndexSkippingDisabledAndUnselectedOptions) {
  Form& f = open();
  // Tab indexes: Title 0 (label), Go 1, Name 2, Check 3, Off 4 (disabled), OptA 5 selected,
  // OptB 6 not a stop while OptA is selected.
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    seen.push_back(f.focus()->name());
    backend.key(Key::Tab);
    play(ui, backend);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Go", "Name", "Check", "OptA", "Go"}));
  // Five Tabs went round once and on to the text box; Shift-Tab goes back.
  backend.key(Key::BackTab);
  play(ui, backend);
  EXPECT_EQ(f.focus()->name(), "Go");
  // The text box was left twice, and each time ran its focus-loss event.
  EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "name-lost"), 2);
}

TEST(Facility, AFocusLossHandlerThatKeepsTheFocusWins) {
  ScriptedBackend backend;
  Facility ui(backend);
  int clicks = 0;
  ui.define({"Keep",
             "Keep",
             0,
             0,
             10,
             40,
             0,
             7,
             1,
             {
                 {"Stay", TextBox, "", 1, 1, 3, 10, 0, 7, 0},
                 {"Go", Button, "Go", 5, 1, 3, 10, 0, 2, 1},
             }},
            {{"Stay", On::LostFocus, [](Form& f) { f.set_focus(&f.control("Stay")); }},
             {"Go", On::Click, [&](Form&) { ++clicks; }}});
  Form& f = ui.show("Keep");
  backend.click(7, 5).key(Key::Tab);
  play(ui, backend);
  EXPECT_EQ(f.focus()->name(), "Stay");
  EXPECT_EQ(clicks, 0);  // the click did not reach the button the focus never went to
}

TEST_F(FacilityTest, SelectingAnOptionClearsTheOthersOfItsFrameOnly) {
  Form& f = open();
  // Click on "Beta": frame interior starts at screen (7, 13).
  backend.click(7 + 1, 13);
  play(ui, backend);
  EXPECT_FALSE(f.option("OptA").value);
  EXPECT_TRUE(f.option("OptB").value);
  EXPECT_EQ(rec.events.back(), "optB");
  // Arrow keys move the selection within the group.
  backend.key(Key::Up);
  play(ui, backend);
  EXPECT_TRUE(f.option("OptA").value);
  EXPECT_FALSE(f.option("OptB").value);
  EXPECT_EQ(f.focus()->name(), "OptA");
}

TEST_F(FacilityTest, CheckBoxAndButtonAnswerKeysAndClicks) {
  Form& f = open();
  f.set_focus(&f.control("Check"));
  backend.type(" ");
  play(ui, backend);
  EXPECT_EQ(f.check("Check").value, 1);
  backend.click(4 + 2, 11 + 24);
  play(ui, backend);
  EXPECT_EQ(f.check("Check").value, 0);
  f.set_focus(&f.control("Go"));
  backend.key(Key::Enter).type(" ").click(10, 37);
  play(ui, backend);
  EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "go"), 3);
  backend.click(4, 16);  // the label's click event
  play(ui, backend);
  EXPECT_EQ(rec.events.back(), "title");
}

// A key bound on the form goes to its handler whatever has the focus, and never to the
// focused control: Esc in a text box types nothing and leaves its text as it was.
TEST_F(FacilityTest, KeysBoundOnTheFormReachTheirHandlerWhereverTheFocusIs) {
  Form& f = open();
  f.set_focus(&f.control("Name"));
  backend.key(Key::F5).key(Key::Esc).key(Key::F6);
  play(ui, backend);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"load", "f5", "esc"}));
  EXPECT_EQ(f.textbox("Name").text(), "abc");
  f.set_focus(&f.control("Go"));
  backend.key(Key::F5);
  play(ui, backend);
  EXPECT_EQ(rec.events.back(), "f5");
}

TEST_F(FacilityTest, TextBoxEditsAndKeepsDisabledBoxesOutOfReach) {
  Form& f = open();
  f.set_focus(&f.control("Name"));
  backend.key(Key::End).type("déf").key(Key::Backspace).key(Key::Home).key(Key::Delete);
  play(ui, backend);
  EXPECT_EQ(f.textbox("Name").text(), "bcdé");
  backend.click(14, 22);  // the disabled box takes no click
  play(ui, backend);
  EXPECT_EQ(f.focus()->name(), "Name");
}

TEST_F(FacilityTest, TextBoxGivesBackTheBytesItWasGiven) {
  Form& f = open();
  auto& box = f.textbox("Name");
  const std::string latin1 = "/tmp/sc\xE9nes\tx";  // no UTF-8: shown as code page 437
  box.set_text(latin1);
  ui.render();
  EXPECT_EQ(cell(14, 13 + 7).ch, cp437(0xE9));
  EXPECT_EQ(box.text(), latin1);
  f.set_focus(&box);
  backend.key(Key::End).type("é");
  play(ui, backend);
  EXPECT_EQ(box.text(), latin1 + "é");
}

TEST_F(FacilityTest, LoadRunsOnShowAndUnloadDiscardsControlValues) {
  Form& f = open();
  f.check("Check").value = 1;
  f.textbox("Name").set_text("changed");
  ui.hide("Sample");
  EXPECT_EQ(ui.active(), nullptr);
  ui.show("Sample");
  EXPECT_EQ(ui.loaded("Sample")->check("Check").value, 1);  // hidden, not unloaded
  ui.unload("Sample");
  EXPECT_EQ(ui.loaded("Sample"), nullptr);
  Form& again = ui.show("Sample");
  EXPECT_EQ(again.check("Check").value, 0);
  EXPECT_EQ(again.textbox("Name").text(), "abc");
  EXPECT_EQ(rec.events, (std::vector<std::string>{"load", "unload", "load"}));
}

TEST_F(FacilityTest, PointerShapesFollowTheControlUnderTheMouse) {
  open();
  struct Case {
    int row, col;
    char32_t expect;
  };
  const Cell go_cell = cell(10, 37);
  for (const Case& c : {Case{10, 37, cp437(2)}, Case{8, 13, cp437(15)}}) {
    backend.move(c.row, c.col);
    play(ui, backend);
    EXPECT_EQ(cell(c.row, c.col).ch, c.expect) << c.row << "," << c.col;
  }
  EXPECT_EQ(cell(10, 37).ch, go_cell.ch);  // the pointer left: the cell is itself again
  // The default pointer inverts the cell's colours.
  backend.move(4, 15);
  play(ui, backend);
  EXPECT_EQ(cell(4, 15), (Cell{U'H', 14, 1}));
}

// Message boxes: {type, keys} -> answer.
struct BoxCase {
  const char* what;
  int type;
  std::vector<Key> keys;
  int answer;
};
// Test names and failure messages show the case by its name, not its bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.what; }

class MessageBoxTest : public FacilityTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxTest, Answers) {
  const BoxCase& c = GetParam();
  for (Key k : c.keys) backend.key(k);
  EXPECT_EQ(ui.msgbox("Question?", c.type, "WARNING"), c.answer);
  EXPECT_EQ(backend.pending(), 0u);
  EXPECT_EQ(backend.beeps(), 0);  // the box itself makes no sound
}

INSTANTIATE_TEST_SUITE_P(Facility, MessageBoxTest,
                         ::testing::Values(BoxCase{"ok", 0, {Key::Enter}, 1},
                                           BoxCase{"ok-esc", 0, {Key::Esc}, 1},
                                           BoxCase{"cancel-first", 257, {Key::Enter}, 2},
                                           BoxCase{"ok-first", 1, {Key::Enter}, 1},
                                           BoxCase{"esc-cancels", 257, {Key::Esc}, 2},
                                           BoxCase{"tab-to-ok", 257, {Key::Tab, Key::Enter}, 1},
                                           BoxCase{"left-to-ok", 257, {Key::Left, Key::Enter}, 1}),
                         [](const auto& info) {
                           std::string n = info.param.what;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

TEST_F(FacilityTest, MessageBoxRowsAreCentredAndSplitAtLineBreaks) {
  open();
  backend.probe([&] {
    // Two rows of text, 7 more rows of frame, margins and buttons: 9 rows, centred.
    const std::string first = "Cannot have DISPLAY and VERBOSE on together!";
    const int width = static_cast<int>(first.size()) + 4;
    const int top = (25 - 9) / 2, left = (80 - width) / 2;
    EXPECT_EQ(cell(top, left).ch, U'\u250C');
    EXPECT_NE(backend.row_text(top).find("WARNING"), std::string::npos);
    EXPECT_EQ(backend.text_at(top + 2, left + 2, width - 4), first);
    EXPECT_EQ(backend.text_at(top + 3, left + 2, 28), "Please turn one setting off.");
    EXPECT_NE(backend.row_text(top + 6).find("OK"), std::string::npos);
  });
  backend.key(Key::Enter);
  ui.msgbox("Cannot have DISPLAY and VERBOSE on together!\r\nPlease turn one setting off.", 0,
            "WARNING");
  // Mouse: a click on the box's OK button answers 1; a click beside the box does nothing.
  backend.click(0, 0);
  int ok_row = -1, ok_col = -1;
  backend.probe([&] {
    for (int r = 0; r < kRows && ok_row < 0; ++r)
      if (auto at = backend.row_text(r).find(" OK "); at != std::string::npos) {
        ok_row = r;
        ok_col = display_width(backend.row_text(r).substr(0, at)) + 1;
      }
    backend.click(ok_row, ok_col);
  });
  EXPECT_EQ(ui.msgbox("Click me", 1, "ADVICE"), 1);
  EXPECT_GT(ok_row, 0);
}

TEST_F(FacilityTest, MessageBoxWrapsRowsTooWideForTheScreen) {
  open();
  const std::string path = "/home/someone/a/rather/long/folder/of/scenes/for/the/tracer/SCENE.POV";
  backend.probe([&] {
    Form& box = *ui.active();
    std::vector<std::string> rows;
    for (int i = 1; box.find("Row" + std::to_string(i)); ++i)
      rows.push_back(box.label("Row" + std::to_string(i)).caption);
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Cannot write /home/someone/a/rather/long/folder/of/scenes/for/the/tracer/",
                        "SCENE.POV: No space left on device", "The file on disk is unchanged."}));
    EXPECT_LE(box.left + box.width, 80);
    EXPECT_TRUE(backend.row_text(box.top + 2).find("tracer/") != std::string::npos);
  });
  backend.key(Key::Enter);
  ui.msgbox("Cannot write " + path + ": No space left on device\r\nThe file on disk is unchanged.",
            0, "WARNING");
}

TEST_F(FacilityTest, InputBoxAnswersTypedTextOrEmptyWhenCancelled) {
  open();
  backend.type("new.pov").key(Key::Enter);
  EXPECT_EQ(ui.inputbox("New Name: ", "File Name"), "new.pov");
  backend.type("abc").key(Key::Esc);
  EXPECT_EQ(ui.inputbox("New Name: ", "File Name"), "");
  backend.key(Key::End).type("2").key(Key::Enter);
  EXPECT_EQ(ui.inputbox("Prompt", "Title", "default"), "default2");
  // The typed text replaces a default that is selected when the box opens.
  backend.type("x").key(Key::Enter);
  EXPECT_EQ(ui.inputbox("Prompt", "Title", "default"), "x");
}

TEST_F(FacilityTest, ModalLoopWithoutInputFailsAtOnce) {
  open();
  EXPECT_THROW(ui.msgbox("Nobody answers", 0, "ADVICE"), ScriptExhausted);
}

TEST_F(FacilityTest, ModalBoxKeepsInputFromTheFormBeneath) {
  Form& f = open();
  f.set_focus(&f.control("Go"));
  // The box covers the button; the click and the key both go to the box.
  backend.click(10, 37).key(Key::Enter);
  EXPECT_EQ(ui.msgbox("Modal", 0, "ADVICE"), 1);
  EXPECT_EQ(backend.pending(), 0u);
  EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "go"), 0);
}

// A form left to be defined when needed is defined once, by whichever asks for it first:
// showing it, or looking up its definition or its bindings; until then it only counts as
// defined.
TEST(FacilityDeferred, AFormIsDefinedTheFirstTimeItIsNeeded) {
  const std::vector<std::function<void(Facility&)>> first_needs = {
      [](Facility& ui) { ui.show("Sample"); },
      [](Facility& ui) { EXPECT_NE(ui.definition("Sample"), nullptr); },
      [](Facility& ui) { EXPECT_NE(ui.bindings("Sample"), nullptr); },
  };
  for (std::size_t i = 0; i < first_needs.size(); ++i) {
    SCOPED_TRACE(i);
    ScriptedBackend backend;
    Facility ui(backend);
    Recorder rec;
    int made = 0;
    ui.define_when_needed("Sample", [&] {
      ++made;
      ui.define(sample_form(), rec.bindings());
    });
    EXPECT_TRUE(ui.defined("Sample"));
    EXPECT_EQ(ui.defined_names(), std::vector<std::string>{"Sample"});
    EXPECT_EQ(made, 0);
    first_needs[i](ui);
    EXPECT_EQ(made, 1);
    ui.show("Sample");
    ui.render();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(backend.text_at(4, 15, 5), "Hello");
    EXPECT_EQ(rec.events, std::vector<std::string>{"load"});
    EXPECT_EQ(ui.defined_names(), std::vector<std::string>{"Sample"});
  }
  // An unknown name stays unknown.
  ScriptedBackend backend;
  Facility ui(backend);
  EXPECT_FALSE(ui.defined("Sample"));
  EXPECT_EQ(ui.definition("Sample"), nullptr);
}

}  // namespace
}  // namespace orv::screen
