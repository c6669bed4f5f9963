// The one-line editing model through the two controls that use it: the one-line text box
// and the combo box's edit line take the same keys, pastes and clicks to the same text and
// caret, and run one change event for each change and none for a key that changes nothing.
// With two editors of their own, the combo box dropped pastes the text box took.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "screen/facility.h"
#include "screen/scripted_backend.h"

namespace orv::screen {
namespace {

class ScreenLineEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    FormDef def{.name = "Lines", .caption = "Lines", .fg = 0, .bg = 7, .border_style = 1};
    // Both show 8 characters: the text box inside its border, the edit line over its list.
    // clang-format off
    def.controls = {
        {.name = "Line", .kind = Kind::TextBox, .row = 1, .col = 1, .height = 3, .width = 10,
         .fg = kBlack, .bg = kCyan, .tab = 0},
        {.name = "Work", .kind = Kind::ComboBox, .row = 1, .col = 20, .height = 7, .width = 8,
         .fg = kBlack, .bg = kWhite, .tab = 1},
    };
    // clang-format on
    ui.define(def, {{"Line", On::Change, [this](Form&) { ++changes; }},
                    {"Work", On::Change, [this](Form&) { ++changes; }}});
    form = &ui.show("Lines");
  }

  ScriptedBackend backend;
  Facility ui{backend};
  Form* form = nullptr;
  int changes = 0;
};

// One step: a key, a typed character, a paste, or a click on the n-th text cell.
struct Click {
  int cell;
};
using Step = std::variant<Key, char32_t, std::string, Click>;

struct Case {
  const char* what;
  std::string text;  // before, the caret at its end
  std::vector<Step> steps;
  std::string want;
  int caret;  // in characters
  int cell;   // where the cursor shows it, from the first text cell
  int change_events;
};

TEST_F(ScreenLineEdit, TheTextBoxAndTheComboBoxsEditLineEditAlike) {
  const Case cases[] = {
      {"typing", "", {U'a', U'b', U'\u00E9'}, "ab\u00E9", 3, 3, 3},
      {"backspace_and_delete", "abcd", {Key::Backspace, Key::Home, Key::Delete}, "bc", 0, 0, 2},
      {"keys_at_the_edges_change_nothing",
       "ab",
       {Key::Delete, Key::Home, Key::Backspace},
       "ab",
       0,
       0,
       0},
      {"arrows_stop_at_the_ends",
       "ab",
       {Key::Right, Key::Left, Key::Left, Key::Left, U'x'},
       "xab",
       1,
       1,
       1},
      {"paste_at_the_caret", "ab", {Key::Left, std::string("1\r\n2\t3")}, "a123b", 4, 4, 1},
      {"paste_of_control_characters_only", "ab", {std::string("\r\n\t\033")}, "ab", 2, 2, 0},
      {"paste_scrolls_to_the_caret", "", {std::string("0123456789")}, "0123456789", 10, 7, 1},
      {"home_scrolls_back", "0123456789", {Key::Home}, "0123456789", 0, 0, 0},
      {"click_past_the_end", "ab", {Key::Home, Click{6}}, "ab", 2, 2, 0},
      {"click_inside", "abcd", {Click{1}, U'x'}, "axbcd", 2, 2, 1},
      {"bytes_that_are_no_utf8_stay", "caf\xE9", {Key::Left, U'!'}, "caf!\xE9", 4, 4, 1},
  };
  for (const bool combo : {false, true}) {
    SCOPED_TRACE(combo ? "combo box" : "text box");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Control& box = form->control(combo ? "Work" : "Line");
      if (combo) {
        form->combo("Work").set_text(c.text);
      } else {
        form->textbox("Line").set_text(c.text);
        form->textbox("Line").set_selection(static_cast<int>(c.text.size()), 0);
      }
      form->set_focus(&box);
      ui.render();
      changes = 0;
      const Rect r = box.rect();
      const int text_row = combo ? r.row : r.row + 1;
      const int text_col = combo ? r.col : r.col + 1;
      for (const Step& step : c.steps) {
        if (const Key* k = std::get_if<Key>(&step)) backend.key(*k);
        if (const char32_t* ch = std::get_if<char32_t>(&step))
          backend.push(KeyEvent{Key::Char, *ch});
        if (const std::string* pasted = std::get_if<std::string>(&step))
          backend.push(Paste{*pasted});
        if (const Click* click = std::get_if<Click>(&step))
          backend.click(text_row, text_col + click->cell);
      }
      play(ui, backend);
      const std::string& text = combo ? form->combo("Work").text() : form->textbox("Line").text();
      EXPECT_EQ(text, c.want);
      EXPECT_EQ(changes, c.change_events);
      ASSERT_TRUE(box.cursor());
      EXPECT_EQ(box.cursor()->row, text_row);
      EXPECT_EQ(box.cursor()->col, text_col + c.cell);
      if (!combo) {
        EXPECT_EQ(form->textbox("Line").sel_start(), c.caret);
      }
    }
  }
}

}  // namespace
}  // namespace orv::screen
