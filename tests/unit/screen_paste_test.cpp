// Pasted text through the facility: it reaches the focused control as one edit drawn once;
// the multi-line box keeps line breaks (as its own line end) and tabs, a one-line box keeps
// neither, and a paste past the limit is cut there with one beep.
#include <gtest/gtest.h>

#include <string>

#include "screen/controls/edit_box.h"
#include "screen/facility.h"
#include "screen/scripted_backend.h"

namespace orv::screen {
namespace {

class ScreenPaste : public ::testing::Test {
 protected:
  void SetUp() override {
    FormDef def{.name = "Paste", .caption = "Paste", .fg = 0, .bg = 7, .border_style = 1};
    // clang-format off
    def.controls = {
        {.name = "Text1", .kind = Kind::EditBox, .row = 5, .col = 0, .height = 18, .width = 77,
         .fg = kBlack, .bg = kBrown, .tab = 0},
        {.name = "Line", .kind = Kind::TextBox, .row = 1, .col = 0, .height = 3, .width = 30,
         .fg = kBlack, .bg = kCyan, .tab = 1},
        {.name = "Ok", .kind = Kind::Button, .caption = "OK", .row = 1, .col = 40,
         .height = 3, .width = 6, .fg = 0, .bg = kWhite, .tab = 2},
        {.name = "Work", .kind = Kind::ComboBox, .row = 1, .col = 50, .height = 7, .width = 19,
         .fg = kBlack, .bg = kWhite, .tab = 3},
    };
    // clang-format on
    ui.define(def, {{"Text1", On::Change, [this](Form&) { ++changes; }},
                    {"Line", On::Change, [this](Form&) { ++changes; }},
                    {"Work", On::Change, [this](Form&) { ++changes; }},
                    {"Ok", On::Click, [this](Form&) { ++clicks; }}});
    form = &ui.show("Paste");
  }

  // Pastes into the control that has the focus; answers how many frames were drawn.
  int paste(Control& target, std::string text) {
    form->set_focus(&target);
    ui.render();
    changes = 0;
    const int frames = backend.presents();
    backend.push(Paste{std::move(text)});
    play(ui, backend);
    return backend.presents() - frames - 1;  // play() paints once more at the end
  }

  EditBox& edit() { return form->editbox("Text1"); }
  TextBox& line() { return form->textbox("Line"); }
  ComboBox& work() { return form->combo("Work"); }

  ScriptedBackend backend;
  Facility ui{backend};
  Form* form = nullptr;
  int changes = 0, clicks = 0;
};

TEST_F(ScreenPaste, TheEditorTakesLineBreaksAsItsLineEndAndTabsAsCharacters) {
  struct Case {
    std::string text, line_end, pasted, want;
  };
  const Case cases[] = {
      {"ab", "\r\n", "1\r\n2\n3\r4\t5", "a1\r\n2\r\n3\r\n4\t5b"},
      {"ab", "\n", "1\r\n2\n3\r4", "a1\n2\n3\n4b"},
      {"ab", "\r\n", "\r\n\r\n", "a\r\n\r\nb"},
      {"ab", "\r\n", "\r\r\n\n", "a\r\n\r\n\r\nb"},
      // Other control characters, an escape among them, are no text.
      {"ab", "\r\n", "x\033y\x07z\x7F", "axyzb"},
      {"ab", "\r\n", "\u00E9\u20AC", "a\u00E9\u20ACb"},
  };
  for (const Case& c : cases) {
    edit().set_text(c.text);
    edit().set_line_end(c.line_end);
    edit().set_selection(1, 0);
    EXPECT_EQ(paste(edit(), c.pasted), 1) << "drawn once";
    EXPECT_EQ(edit().text(), c.want);
    EXPECT_EQ(changes, 1) << "one edit";
    EXPECT_EQ(edit().caret(), static_cast<int>(c.want.size()) - 1) << "the caret after it";
  }
  EXPECT_EQ(backend.beeps(), 0);
  EXPECT_EQ(clicks, 0);
}

TEST_F(ScreenPaste, TheEditorReplacesItsSelection) {
  edit().set_text("one two three");
  edit().set_selection(4, 3);
  paste(edit(), "2\r\n");
  EXPECT_EQ(edit().text(), "one 2\r\n three");
}

TEST_F(ScreenPaste, APastePastTheEditorsLimitIsCutThereWithOneBeep) {
  const int room = 10;
  edit().set_text(std::string(EditBox::kMaxLength - room, 'x'));
  edit().set_selection(0, 0);
  // A CR LF pair standing across the limit is left out whole.
  paste(edit(), std::string(room - 1, 'a') + "\r\nbbbbbbbbbb");
  EXPECT_EQ(static_cast<int>(edit().text().size()), EditBox::kMaxLength - 1);
  EXPECT_EQ(edit().text().substr(0, room), std::string(room - 1, 'a') + "x");
  EXPECT_EQ(backend.beeps(), 1);
  // A full box takes nothing more, beeping once again.
  paste(edit(), "a");
  paste(edit(), "ab");
  EXPECT_EQ(static_cast<int>(edit().text().size()), EditBox::kMaxLength);
  EXPECT_EQ(backend.beeps(), 2);
}

// The box's own limit, not the largest any box may hold: the editor sets a lower one (what
// loads back), and a paste past it is cut there rather than refused whole.
TEST_F(ScreenPaste, APasteIsCutAtTheLimitTheBoxWasGiven) {
  edit().set_max_length(100);
  edit().set_text(std::string(95, 'x'));
  edit().set_selection(95, 0);
  paste(edit(), "abcdefghij");
  EXPECT_EQ(edit().text(), std::string(95, 'x') + "abcde");
  EXPECT_EQ(backend.beeps(), 1);
}

// The one-line text box and the combo box's edit line (the work list's, on WORK FILES) take
// a paste alike, through the one editing model they share; the combo box dropped every
// paste.
TEST_F(ScreenPaste, AOneLineBoxDropsLineBreaksAndTabsAndNothingPressesAButton) {
  struct Case {
    std::string text, pasted, want;
    int caret;  // after the paste, in characters
  };
  const Case cases[] = {
      {"ab", "1\r\n2\t3\n\r", "a123b", 4},
      {"", "/usr/share/povray\r\n", "/usr/share/povray", 17},
      {"ab", "\033[A\x7F", "a[Ab", 3},
      {"ab", "\r\n", "ab", 1},
      {"ab", "sc\u00E8ne.pov", "asc\u00E8ne.povb", 10},
  };
  for (const bool combo : {false, true}) {
    SCOPED_TRACE(combo ? "combo box" : "text box");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pasted);
      Control& target = combo ? static_cast<Control&>(work()) : line();
      if (combo) {
        work().set_text(c.text);
        work().key(KeyEvent{Key::Home});
        if (!c.text.empty()) work().key(KeyEvent{Key::Right});
      } else {
        line().set_text(c.text);
        line().set_selection(std::min<int>(1, c.text.size()), 0);
      }
      EXPECT_EQ(paste(target, c.pasted), 1) << "drawn once";
      EXPECT_EQ(combo ? work().text() : line().text(), c.want);
      EXPECT_EQ(changes, c.want == c.text ? 0 : 1) << "one change event, none for no change";
      EXPECT_EQ(form->focus(), &target) << "the focus stays";
      // The caret stands after the pasted text, where the terminal's cursor shows it.
      const Rect r = target.rect();
      const Cursor at = *target.cursor();
      EXPECT_EQ(at.col, r.col + (combo ? 0 : 1) + c.caret);
    }
  }
  EXPECT_EQ(work().count(), 0) << "a paste goes to the edit line, not the list";
  EXPECT_EQ(clicks, 0);
}

// A paste longer than the edit line scrolls it, the caret kept in view at the end.
TEST_F(ScreenPaste, APasteLongerThanTheEditLineScrollsItToTheCaret) {
  work().set_text("");
  const std::string name = "a-scene-name-longer-than-the-line.pov";
  paste(work(), name);
  EXPECT_EQ(work().text(), name);
  const Rect r = work().rect();
  EXPECT_EQ(work().cursor()->col, r.col + r.width - 1);
  ui.render();
  EXPECT_EQ(backend.text_at(r.row, r.col, r.width - 1), name.substr(name.size() - r.width + 1));
}

TEST_F(ScreenPaste, AControlWithoutTextIgnoresAPaste) {
  edit().set_text("ab");
  line().set_text("cd");
  paste(form->control("Ok"), "x\r\n");
  EXPECT_EQ(edit().text(), "ab");
  EXPECT_EQ(line().text(), "cd");
  EXPECT_EQ(clicks, 0) << "a pasted line break is no Enter";
}

}  // namespace
}  // namespace orv::screen
