// The list controls rendered headless: list boxes, the combo box, the horizontal scroll bar,
// and the file and directory lists on real temporary directory trees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "screen/cp437.h"
#include "screen/facility.h"
#include "screen/scripted_backend.h"
#include "unprivileged.h"

namespace orv::screen {
namespace {

namespace fs = std::filesystem;

// Corners and track are spelled as Unicode code points because a screen cell holds a char32_t, so
// they compare directly with Cell::ch.
constexpr char32_t kTopLeft = U'\u250C', kTopRight = U'\u2510';
constexpr char32_t kBottomLeft = U'\u2514', kBottomRight = U'\u2518';
constexpr char32_t kTrack = U'\u2591';

// The form every test here uses stands at screen row 2, column 3; a control at (r, c) of it
// stands at screen row 2 + 1 + r, column 3 + 1 + c.
constexpr int kTop = 2, kLeft = 3;
// The extra 1 steps over the form's top and left edge: srow(1) is 2 + 1 + 1 = 4 and scol(42) is 3
// + 1 + 42 = 46. Expectations count from these, so moving the form takes a change to kTop and
// kLeft alone.
constexpr int srow(int r) { return kTop + 1 + r; }
constexpr int scol(int c) { return kLeft + 1 + c; }

// The six controls overlap nowhere, so a click meant for one can't land on another: Short covers
// form columns 1 to 16, Long 20 to 39, and the right-hand controls start at 42. The sizes and
// positions are repeated in the constants below; change both together.
FormDef lists_form() {
  return {"Lists",
          "Lists",
          kTop,
          kLeft,
          23,
          76,
          0,
          7,
          2,
          {
              // name   kind      caption row col  h   w  fg bg tab
              {"Short", Kind::ListBox, "", 1, 1, 7, 16, 0, 7, 0},
              {"Long", Kind::ListBox, "", 1, 20, 19, 20, 0, 7, 1},
              {"Combo", Kind::ComboBox, "", 1, 42, 7, 19, 0, 7, 2},
              {"Qual",
               Kind::HScroll,
               "",
               10,
               42,
               1,
               12,
               0,
               7,
               3,
               "",
               {.min = 0, .max = 9, .small_change = 1, .large_change = 3}},
              {"Dir1", Kind::DirList, "", 9, 0, 10, 18, 0, 7, 4},
              {"File1", Kind::FileList, "", 12, 42, 8, 20, 0, 7, 5},
          }};
}

// Screen cells of the controls above.
constexpr int kShortRow = srow(1), kShortCol = scol(1);   // 7 x 16: 5 entries
// Of the 19 rows and 20 columns the border takes one on each side, which leaves rows 1 to 17 and
// columns 1 to 18 inside. Column 18 is therefore where the scroll bar stands.
constexpr int kLongRow = srow(1), kLongCol = scol(20);    // 19 x 20: 17 entries
constexpr int kLongBar = kLongCol + 18;                   // its last interior column
constexpr int kComboRow = srow(1), kComboCol = scol(42);  // 7 x 19
constexpr int kQualRow = srow(10), kQualCol = scol(42);   // 1 x 12
constexpr int kDirRow = srow(9), kDirCol = scol(0);       // 10 x 18: 8 entries
constexpr int kFileRow = srow(12), kFileCol = scol(42);   // 8 x 20: 6 entries

// prefix00, prefix01, ...: zero-padded, so that byte order is number order.
std::vector<std::string> numbered(const std::string& prefix, int n) {
  // The width comes from the largest number, n - 1, and is at least 2: n = 20 gives "00" to "19",
  // and n = 3000 gives four digits, "0000" to "2999". Without equal widths "10" would sort before
  // "2", and the tests that compare against sorted lists would fail.
  const int digits = std::max(2, static_cast<int>(std::to_string(n - 1).size()));
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    // snprintf cuts a name at 31 characters. The longest prefix in use has 11, so there is ample
    // room, but a much longer one would yield equal, truncated names.
    char name[32];
    std::snprintf(name, sizeof name, "%s%0*d", prefix.c_str(), digits, i);
    out.push_back(name);
  }
  return out;
}

// Shared fixture: it shows the form, records each bound event as text in order, and lets a test
// queue input on the backend, play it, and then look at the controls, the cells and the event
// list. The backend is declared before the facility because the facility is built on it and must
// be destroyed first.
class ScreenListsTest : public ::testing::Test {
 protected:
  ScreenListsTest() : ui(backend) {
    auto log = [this](std::string what) {
      // The handler keeps its own copy of the text and the fixture's pointer, so it can outlive
      // the helper lambda and the loop below that creates it.
      return [this, what](Form& f) {
        std::string entry = what;
        // The path is read when the event runs, not when it is bound, so the recorded text also
        // proves that the list had already switched to the new directory when its handler was
        // called.
        if (what == "Dir1 change") entry += " " + f.dirs("Dir1").path();
        events.push_back(entry);
      };
    };
    std::vector<Binding> bindings;
    // Three events on each of six controls are bound, wanted or not. A test can thus compare the
    // whole event list and notice an event that should not have run.
    for (const char* name : {"Short", "Long", "Combo", "Qual", "Dir1", "File1"}) {
      const std::string n = name;
      bindings.push_back({n, On::Click, log(n + " click")});
      bindings.push_back({n, On::DblClick, log(n + " dblclick")});
      bindings.push_back({n, On::Change, log(n + " change")});
    }
    // The form has to be defined with its bindings before it can be shown by name. The address is
    // kept for the whole test, so the facility must keep that Form alive.
    ui.define(lists_form(), bindings);
    form = &ui.show("Lists");
  }

  void fill(ListBox& list, const std::vector<std::string>& entries) {
    for (const std::string& e : entries) list.add(e);
  }
  // Plays the queued input, then takes the mouse pointer away from the controls so that it
  // inverts no cell the test looks at.
  void play_input() {
    // The move is queued behind whatever the test has already queued, so it is the last thing
    // played. Screen position (0, 0) lies outside the form, which starts at row 2, column 3.
    backend.move(0, 0);
    play(ui, backend);
  }
  // Keys go to the focused control, so the keyboard tests call this before playing their keys.
  void focus(const char* name) { form->set_focus(&form->control(name)); }
  long count_of(const std::string& event) const {
    return std::count(events.begin(), events.end(), event);
  }
  const Cell& cell(int r, int c) const { return ui.screen().at(r, c); }

  ScriptedBackend backend;
  Facility ui;
  Form* form = nullptr;
  std::vector<std::string> events;
};

// ---- List boxes

// {height} -> entries shown on the interior rows, a scroll bar only when they do not fit.
class ScreenListsGeometry : public ::testing::TestWithParam<int> {};

// Each height is tried with exactly as many entries as rows and with one more, the two sides of
// the limit at which the bar appears. A height of 6 has 4 interior rows, so it gets 4 entries and
// then 5.
TEST_P(ScreenListsGeometry, EntriesFillTheInteriorAndABarAppearsWhenTheyDoNotFit) {
  const int height = GetParam(), rows = height - 2;
  for (const int extra : {0, 1}) {
    SCOPED_TRACE("entries beyond the rows: " + std::to_string(extra));
    // A new backend and facility for each pass keep the entries of the first pass out of the
    // second.
    ScriptedBackend backend;
    Facility ui(backend);
    ui.define({"One",
               "",
               kTop,
               kLeft,
               23,
               40,
               0,
               7,
               2,
               {{"L", Kind::ListBox, "", 0, 2, height, 12, 0, 7, 0}}});
    ListBox& list = ui.show("One").list("L");
    for (const std::string& e : numbered("entry-long-", rows + extra)) list.add(e);
    ui.render();
    const int top = srow(0), left = scol(2), bottom = top + height - 1, right = left + 11;
    EXPECT_EQ(backend.cell(top, left).ch, kTopLeft);
    EXPECT_EQ(backend.cell(top, right).ch, kTopRight);
    EXPECT_EQ(backend.cell(bottom, left).ch, kBottomLeft);
    EXPECT_EQ(backend.cell(bottom, right).ch, kBottomRight);
    // The box is 12 wide, so 10 columns lie inside the border. "entry-long-00" is therefore shown
    // as "entry-long", or as "entry-lon" when the bar takes the tenth column.
    const int text_width = extra ? 9 : 10;  // one column less beside the bar
    for (int i = 0; i < rows; ++i)
      EXPECT_EQ(backend.text_at(top + 1 + i, left + 1, text_width),
                list.entry(i).substr(0, text_width));
    const char32_t bar_top = backend.cell(top + 1, right - 1).ch;
    const char32_t bar_bottom = backend.cell(bottom - 1, right - 1).ch;
    if (extra) {
      EXPECT_EQ(bar_top, glyph::kArrowUp);
      EXPECT_EQ(bar_bottom, glyph::kArrowDown);
      // The up arrow has the first interior row, so the track begins on the second, and a list
      // that has not scrolled keeps its thumb there.
      EXPECT_EQ(backend.cell(top + 2, right - 1).ch, glyph::kSquare);  // thumb at the top
      // With three rows the next cell would already be the down arrow. The heights used here give
      // at least four rows.
      if (rows > 3) {
        EXPECT_EQ(backend.cell(top + 3, right - 1).ch, kTrack);
      }
    } else {
      EXPECT_EQ(bar_top, U'g');  // "entry-long-00" cut at the interior's last column
      EXPECT_EQ(bar_bottom, U'g');
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ScreenLists, ScreenListsGeometry, ::testing::Values(6, 7, 8, 19),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // The number in the name is the height of the whole box, border
                           // included. Test names may hold only letters, digits and underscores,
                           // hence no blanks.
                           return std::to_string(info.param) + "_rows_high";
                         });

TEST_F(ScreenListsTest, SelectedEntryIsInvertedAndDisabledTextTakesSetting8) {
  ListBox& list = form->list("Short");
  fill(list, {"t  Targa", "d  Dump", "r  Raw"});
  list.set_index(1);
  ui.render();
  // All 14 interior columns are checked, not just those with text: the selection bar runs the full
  // width of the list. Copying the cell's own character into the expected value leaves only the
  // colours to compare.
  for (int col = kShortCol + 1; col <= kShortCol + 14; ++col) {
    EXPECT_EQ(cell(kShortRow + 2, col), (Cell{cell(kShortRow + 2, col).ch, 7, 0})) << col;
    EXPECT_EQ(cell(kShortRow + 1, col).fg, 0);
    EXPECT_EQ(cell(kShortRow + 1, col).bg, 7);
  }
  EXPECT_EQ(backend.text_at(kShortRow + 2, kShortCol + 1, 7), "d  Dump");
  EXPECT_EQ(list.text(), "d  Dump");

  // Colour 8 replaces the foreground 0 before the selection is inverted: a plain entry becomes 8
  // on 7 and the selected one 7 on 8. The border takes the 8 as well.
  list.enabled = false;
  ui.render();
  EXPECT_EQ(cell(kShortRow + 1, kShortCol + 1), (Cell{U't', 8, 7}));
  EXPECT_EQ(cell(kShortRow + 2, kShortCol + 1), (Cell{U'd', 7, 8}));
  EXPECT_EQ(cell(kShortRow, kShortCol).fg, 8);
}

TEST_F(ScreenListsTest, DownPastTheBottomScrollsAndTheThumbFollows) {
  ListBox& list = form->list("Long");
  // Twenty entries on 17 rows leave three to scroll, so the first row shown can be 0 to 3.
  fill(list, numbered("card ", 20));
  focus("Long");
  ui.render();
  EXPECT_EQ(backend.cursor()->row, kLongRow + 1);  // no selection: on the first entry
  EXPECT_EQ(cell(kLongRow + 1, kLongBar).ch, glyph::kArrowUp);
  EXPECT_EQ(cell(kLongRow + 17, kLongBar).ch, glyph::kArrowDown);
  EXPECT_EQ(cell(kLongRow + 2, kLongBar).ch, glyph::kSquare);

  // The first Down goes from no selection (-1) to entry 0, so 17 presses reach entry 16, the last
  // visible one, without scrolling. The eighteenth selects entry 17 and moves the first row to 17
  // - 16 = 1.
  for (int i = 0; i < 17; ++i) backend.key(Key::Down);
  play_input();
  EXPECT_EQ(list.index(), 16);
  EXPECT_EQ(list.top_index(), 0);
  backend.key(Key::Down);
  play_input();
  EXPECT_EQ(list.index(), 17);
  EXPECT_EQ(list.top_index(), 1);
  EXPECT_EQ(backend.text_at(kLongRow + 1, kLongCol + 1, 7), "card 01");
  EXPECT_EQ(backend.text_at(kLongRow + 17, kLongCol + 1, 7), "card 17");
  EXPECT_EQ(cell(kLongRow + 17, kLongCol + 1).bg, 0);  // the selection, inverted
  EXPECT_EQ(backend.cursor()->row, kLongRow + 17);
  EXPECT_EQ(backend.cursor()->col, kLongCol + 1);
  EXPECT_NE(cell(kLongRow + 2, kLongBar).ch, glyph::kSquare);  // the thumb moved down
  // Each of the 18 presses changed the selection, and a change by key runs the click event just as
  // the mouse does.
  EXPECT_EQ(count_of("Long click"), 18);

  backend.key(Key::End);
  play_input();
  EXPECT_EQ(list.top_index(), 3);
  EXPECT_EQ(backend.text_at(kLongRow + 17, kLongCol + 1, 7), "card 19");
  // Interior row 17 holds the down arrow, so row 16 is the end of the track, reached when the
  // first row shown is at its largest, 3.
  EXPECT_EQ(cell(kLongRow + 16, kLongBar).ch, glyph::kSquare);  // last track cell
}

// {selection before, key} -> selection and first row after; the click event runs only when
// the selection changed.
struct KeyCase {
  const char* what;
  int from;
  Key key;
  int index, top;
};
// Test names and failure messages show the case by its name, not its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

// The parameter comes in through WithParamInterface because ScreenListsTest is already a gtest
// Test. TestWithParam would bring in a second Test base and make the fixture ambiguous.
class ScreenListsKeys : public ScreenListsTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ScreenListsKeys, MoveTheSelection) {
  const KeyCase& c = GetParam();
  ListBox& list = form->list("Long");  // 17 rows
  fill(list, numbered("e", 20));
  // Setting the selection from code runs no event, so the click count below reflects the key
  // alone. It may also scroll: starting from 19 puts the first row at 3 before the key is played.
  list.set_index(c.from);
  focus("Long");
  backend.key(c.key);
  play_input();
  EXPECT_EQ(list.index(), c.index);
  EXPECT_EQ(list.top_index(), c.top);
  EXPECT_EQ(count_of("Long click"), c.from == c.index ? 0 : 1);
}

// A page is the full 17 rows. PgDn from 0 selects 17 and scrolls by one; from 10 it would reach 27
// and stops at 19. PgUp from 19 selects 2, which lies above the first row 3, so the list scrolls
// up to 2. With nothing selected, both Up and Down select the first entry.
INSTANTIATE_TEST_SUITE_P(ScreenLists, ScreenListsKeys,
                         ::testing::Values(KeyCase{"none_down", -1, Key::Down, 0, 0},
                                           KeyCase{"none_up", -1, Key::Up, 0, 0},
                                           KeyCase{"none_end", -1, Key::End, 19, 3},
                                           KeyCase{"up_at_first", 0, Key::Up, 0, 0},
                                           KeyCase{"down_at_last", 19, Key::Down, 19, 3},
                                           KeyCase{"up", 5, Key::Up, 4, 0},
                                           KeyCase{"home", 19, Key::Home, 0, 0},
                                           KeyCase{"page_down", 0, Key::PgDn, 17, 1},
                                           KeyCase{"page_down_clamped", 10, Key::PgDn, 19, 3},
                                           KeyCase{"page_up", 19, Key::PgUp, 2, 2},
                                           KeyCase{"page_up_clamped", 5, Key::PgUp, 0, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ScreenListsTest, KeysOnAnEmptyListChangeNothing) {
  focus("Short");
  // Enter is among the keys because it can act on a selected entry; with none it must run no
  // event, and the movement keys must not select an index that has no entry.
  for (Key k : {Key::Down, Key::Up, Key::End, Key::PgDn, Key::Enter}) backend.key(k);
  play_input();
  EXPECT_EQ(form->list("Short").index(), -1);
  EXPECT_TRUE(events.empty());
}

TEST_F(ScreenListsTest, ClickSelectsAndDoubleClickAlsoRunsTheDoubleClickEvent) {
  ListBox& list = form->list("Short");
  fill(list, {"a", "b", "c"});
  // Row 0 of the box is its border, so row 2 is the second entry, index 1.
  backend.click(kShortRow + 2, kShortCol + 3);
  play_input();
  EXPECT_EQ(list.index(), 1);
  EXPECT_EQ(form->focus(), &list);
  EXPECT_EQ(events, (std::vector<std::string>{"Short click"}));

  backend.double_click(kShortRow + 3, kShortCol + 1);
  play_input();
  EXPECT_EQ(list.index(), 2);
  // The double click adds two click events and then the double-click event. Its second click lands
  // on the entry already selected and still counts, whereas a key that leaves the selection where
  // it is runs nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"Short click", "Short click", "Short click",
                                              "Short dblclick"}));
  // Below the last entry, and on the border, a click selects nothing.
  events.clear();
  // The box has interior rows 1 to 5 and the entries fill 1 to 3, so row 5 is inside the list but
  // blank, and row 0 is the border.
  backend.click(kShortRow + 5, kShortCol + 2).click(kShortRow, kShortCol + 2);
  play_input();
  EXPECT_EQ(list.index(), 2);
  EXPECT_TRUE(events.empty());
}

// {first row shown, press or wheel at a row of the bar} -> first row shown; the selection
// stays. 60 entries on 17 rows: the first row shown goes from 0 to 43.
struct BarCase {
  const char* what;
  int top_before;
  MouseAction action;
  int bar_row;  // 0 the up arrow, 16 the down arrow
  int top_after;
};
// Test names and failure messages show the case by its name, not its bytes.
void PrintTo(const BarCase& c, std::ostream* os) { *os << c.what; }

class ScreenListsBar : public ScreenListsTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(ScreenListsBar, ScrollsWithoutMovingTheSelection) {
  const BarCase& c = GetParam();
  ListBox& list = form->list("Long");
  fill(list, numbered("e", 60));
  // These three calls put the entry on the top row with the selection on it. For 40: selecting 56
  // makes the first row 56 - 16 = 40, and selecting 40 again scrolls nothing because it is already
  // in view. The value must not exceed 43, or the second index would pass the last entry, 59.
  list.set_index(c.top_before);  // brings that entry to the top row
  list.set_index(c.top_before + 16);
  list.set_index(c.top_before);
  ASSERT_EQ(list.top_index(), c.top_before);
  // The bar's own row 0 is the first interior row, one below the border.
  backend.push(MouseEvent{c.action, kLongRow + 1 + c.bar_row, kLongBar, 1});
  play_input();
  EXPECT_EQ(list.top_index(), c.top_after);
  EXPECT_EQ(list.index(), c.top_before);
  EXPECT_TRUE(events.empty());
}

// An arrow moves one row, the wheel three, and a press on the track a page of 17. From 0 the page
// lands on 17, from 40 upwards on 23, and from 40 downwards it would be 57 but stops at 43. With
// 40 as the first row the thumb sits at bar row 14, since 40 of 43 is about 13 of the 14 steps, so
// row 3 is above it and row 15 below.
INSTANTIATE_TEST_SUITE_P(
    ScreenLists, ScreenListsBar,
    ::testing::Values(BarCase{"arrow_down", 0, MouseAction::Press, 16, 1},
                      BarCase{"arrow_up", 10, MouseAction::Press, 0, 9},
                      BarCase{"arrow_up_at_top", 0, MouseAction::Press, 0, 0},
                      BarCase{"track_below_thumb", 0, MouseAction::Press, 10, 17},
                      BarCase{"track_above_thumb", 40, MouseAction::Press, 3, 23},
                      BarCase{"track_clamped", 40, MouseAction::Press, 15, 43},
                      BarCase{"wheel_down", 5, MouseAction::WheelDown, 8, 8},
                      BarCase{"wheel_up_clamped", 2, MouseAction::WheelUp, 8, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ScreenListsTest, DraggingTheThumbScrollsInProportion) {
  ListBox& list = form->list("Long");
  fill(list, numbered("e", 60));
  // Thumb on the first track row; drag it to the last track row, then halfway back.
  backend.press(kLongRow + 2, kLongBar).drag(kLongRow + 16, kLongBar);
  // This calls play directly rather than play_input, because the button is still held: the extra
  // pointer move to (0, 0) would come in the middle of the drag. The second half of the drag then
  // carries on from the state the first half left.
  play(ui, backend);
  EXPECT_EQ(list.top_index(), 43);
  backend.drag(kLongRow + 9, kLongBar).release(kLongRow + 9, kLongBar);
  play(ui, backend);
  EXPECT_EQ(list.top_index(), 22);  // 7 of 14 track steps: 43 / 2 rounded
}

// {selected, removed index} -> selection and count after.
struct RemoveCase {
  const char* what;
  int selected, removed;
  int index;
  std::string text;
  int count;
};
// Test names and failure messages show the case by its name, not its bytes.
void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.what; }

class ScreenListsRemove : public ScreenListsTest,
                          public ::testing::WithParamInterface<RemoveCase> {};

// The list box and the combo box get the same entries, selection and removal, so one table checks
// that both treat indexes alike.
TEST_P(ScreenListsRemove, KeepsTheOtherEntriesInOrder) {
  const RemoveCase& c = GetParam();
  ListBox& list = form->list("Short");
  ComboBox& combo = form->combo("Combo");
  for (const char* e : {"a", "b", "c", "d", "e"}) {
    list.add(e);
    combo.add(e);
  }
  list.set_index(c.selected);
  combo.set_index(c.selected);
  list.remove(c.removed);
  combo.remove(c.removed);
  EXPECT_EQ(list.index(), c.index);
  EXPECT_EQ(list.text(), c.text);
  EXPECT_EQ(list.count(), c.count);
  EXPECT_EQ(combo.index(), c.index);
  EXPECT_EQ(combo.count(), c.count);
  // The edit line is text of its own, copied from the entry when it was selected. It keeps "c"
  // even when that entry is the one removed, whereas the list box's text follows the selection and
  // becomes empty.
  EXPECT_EQ(combo.text(), c.selected >= 0 ? "c" : "");  // the edit line stays as it was
  // The last entry is "e" unless index 4, "e" itself, was removed. This also holds for the indexes
  // -1 and 5, which remove nothing and leave all five entries.
  EXPECT_EQ(list.entry(c.count - 1), c.removed == 4 ? "d" : "e");
  EXPECT_EQ(combo.entry(c.count - 1), c.removed == 4 ? "d" : "e");
}

// Removing an entry before the selected one lowers the index from 2 to 1 so that it still names
// "c". Removing a later one leaves it alone, and removing the selected one leaves no selection
// rather than passing it to a neighbour.
INSTANTIATE_TEST_SUITE_P(ScreenLists, ScreenListsRemove,
                         ::testing::Values(RemoveCase{"none_selected", -1, 2, -1, "", 4},
                                           RemoveCase{"below_the_list", 2, -1, 2, "c", 5},
                                           RemoveCase{"past_the_end", 2, 5, 2, "c", 5},
                                           RemoveCase{"the_selected", 2, 2, -1, "", 4},
                                           RemoveCase{"before_the_selected", 2, 0, 1, "c", 4},
                                           RemoveCase{"after_the_selected", 2, 4, 2, "c", 4}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ScreenListsTest, SetIndexSelectsNoneForMinusOneAndIgnoresOtherStrayIndexes) {
  ListBox& list = form->list("Long");
  fill(list, numbered("e", 30));
  list.set_index(25);
  // Entry 25 is brought in at the bottom of the 17 rows, so the first row is 25 - 16 = 9.
  EXPECT_EQ(list.top_index(), 9);
  // With 30 entries the last index is 29. Both 30 and -2 leave the selection at 25; -1 is the one
  // value outside the entries that has a meaning.
  list.set_index(30);
  list.set_index(-2);
  EXPECT_EQ(list.index(), 25);
  list.set_index(-1);
  EXPECT_EQ(list.index(), -1);
  EXPECT_EQ(list.text(), "");
  list.clear();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.top_index(), 0);
  EXPECT_TRUE(events.empty());  // none of these runs an event
}

// ---- Combo box

TEST_F(ScreenListsTest, ComboShowsTheEditLineOverABorderedListOfFourRows) {
  // Of the 7 rows the edit line takes row 0 and the list's border rows 1 and 6, which leaves rows
  // 2 to 5 for entries. Three entries fit without a bar; the fifth, added below, brings it in.
  ComboBox& combo = form->combo("Combo");
  for (const char* e : {"ONE.POV", "TWO.POV", "THREE.POV"}) combo.add(e);
  combo.set_text("typed");
  ui.render();
  EXPECT_EQ(backend.text_at(kComboRow, kComboCol, 6), "typed ");
  EXPECT_EQ(cell(kComboRow + 1, kComboCol).ch, kTopLeft);
  EXPECT_EQ(cell(kComboRow + 1, kComboCol + 18).ch, kTopRight);
  EXPECT_EQ(cell(kComboRow + 6, kComboCol).ch, kBottomLeft);
  EXPECT_EQ(cell(kComboRow + 6, kComboCol + 18).ch, kBottomRight);
  EXPECT_EQ(backend.text_at(kComboRow + 2, kComboCol + 1, 7), "ONE.POV");
  EXPECT_EQ(backend.text_at(kComboRow + 4, kComboCol + 1, 9), "THREE.POV");
  EXPECT_EQ(cell(kComboRow + 2, kComboCol + 17).ch, U' ');  // no bar for three entries

  combo.add("FOUR.POV");
  combo.add("FIVE.POV");
  ui.render();
  EXPECT_EQ(backend.text_at(kComboRow + 5, kComboCol + 1, 8), "FOUR.POV");
  // The bar stands in column 17, just inside the right border at 18, and its arrows are on the
  // first and last entry rows.
  EXPECT_EQ(cell(kComboRow + 2, kComboCol + 17).ch, glyph::kArrowUp);
  EXPECT_EQ(cell(kComboRow + 5, kComboCol + 17).ch, glyph::kArrowDown);
  focus("Combo");
  ui.render();
  EXPECT_EQ(backend.cursor()->row, kComboRow);
  EXPECT_EQ(backend.cursor()->col, kComboCol + 5);  // after "typed"
}

TEST_F(ScreenListsTest, ComboClickPutsTheEntryOnTheEditLine) {
  ComboBox& combo = form->combo("Combo");
  for (const char* e : {"A.POV", "B.POV", "C.INC"}) combo.add(e);
  // The entries begin two rows below the edit line, so row 3 is index 1, "B.POV".
  backend.click(kComboRow + 3, kComboCol + 4);
  play_input();
  EXPECT_EQ(combo.index(), 1);
  EXPECT_EQ(combo.text(), "B.POV");
  EXPECT_EQ(events, (std::vector<std::string>{"Combo click"}));
  // The colours can be checked here because play_input has moved the pointer away; the inverted
  // cell is the selection and not the pointer.
  EXPECT_EQ(cell(kComboRow + 3, kComboCol + 1), (Cell{U'B', 7, 0}));
  backend.double_click(kComboRow + 4, kComboCol + 1);
  play_input();
  EXPECT_EQ(combo.text(), "C.INC");
  EXPECT_EQ(events.back(), "Combo dblclick");
  // Up and Down walk the list, setting the edit line; at the first entry Up stays.
  events.clear();
  // From index 2 the first two presses go to 1 and 0, and the third has nowhere to go. That is why
  // two click events are expected below.
  backend.key(Key::Up).key(Key::Up).key(Key::Up);
  play_input();
  EXPECT_EQ(combo.index(), 0);
  EXPECT_EQ(combo.text(), "A.POV");
  EXPECT_EQ(count_of("Combo click"), 2);
}

TEST_F(ScreenListsTest, ComboTypingEditsTheLineAndLeavesTheListAlone) {
  ComboBox& combo = form->combo("Combo");
  combo.add("LIST.POV");
  combo.set_index(0);
  backend.click(kComboRow, kComboCol + 15);  // beside the text: caret to its end
  // Three Backspaces and "inc" turn "LIST.POV" into "LIST.inc". Home, Delete and "é" then make it
  // "éIST.inc", and "!" goes on the end. Right and Left step over the "é" and back, to check that
  // the caret moves by characters although UTF-8 stores it in two bytes.
  backend.key(Key::Backspace).key(Key::Backspace).key(Key::Backspace).type("inc");
  backend.key(Key::Home).key(Key::Delete).type("é").key(Key::Right).key(Key::Left);
  backend.key(Key::End).type("!");
  play_input();
  EXPECT_EQ(combo.text(), "éIST.inc!");
  EXPECT_EQ(combo.index(), 0);
  EXPECT_EQ(combo.entry(0), "LIST.POV");
  // Three Backspaces, three letters, the Delete, the "é" and the "!" make nine edits.
  EXPECT_EQ(count_of("Combo change"), 9);  // each edit, not the caret moves
  EXPECT_EQ(backend.text_at(kComboRow, kComboCol, 9), "éIST.inc!");
  // The nine characters take nine columns although the string has ten bytes.
  EXPECT_EQ(backend.cursor()->col, kComboCol + 9);
  // A line longer than the box scrolls to keep the caret in view.
  backend.type("0123456789abcdef");
  play_input();
  // The line is now 25 characters in a box of 19 columns. The caret stands after the last one and
  // needs a column itself, so 18 characters are visible, from the seventh position on counting
  // from 0, which is the "c" of "inc".
  EXPECT_EQ(backend.text_at(kComboRow, kComboCol, 19), "c!0123456789abcdef ");
  EXPECT_EQ(backend.cursor()->col, kComboCol + 18);
}

// ---- Horizontal scroll bar

TEST_F(ScreenListsTest, ScrollBarDrawsArrowsTrackAndAProportionalThumb) {
  HScroll& bar = form->scroll("Qual");
  struct Case {
    int value, thumb;
  };
  // Twelve columns less two arrows leave ten track cells for the ten values 0 to 9, so value v
  // puts the thumb at column 1 + v. The last case must stay at 5, because the cursor check after
  // the loop expects the thumb at column 6.
  for (const Case& c : {Case{0, 1}, Case{9, 10}, Case{4, 5}, Case{5, 6}}) {
    bar.set_value(c.value);
    ui.render();
    std::u32string row;
    for (int col = kQualCol; col < kQualCol + 12; ++col) row += cell(kQualRow, col).ch;
    std::u32string expect(12, kTrack);
    expect[0] = glyph::kArrowLeft;
    expect[11] = glyph::kArrowRight;
    expect[c.thumb] = glyph::kSquare;
    EXPECT_EQ(row, expect) << "value " << c.value;
    EXPECT_EQ(cell(kQualRow, kQualCol + c.thumb), (Cell{glyph::kSquare, 0, 7}));
  }
  focus("Qual");
  ui.render();
  EXPECT_EQ(backend.cursor()->row, kQualRow);
  EXPECT_EQ(backend.cursor()->col, kQualCol + 6);
}

// {value before, press at a column of the bar} -> value after (small change 1, large 3).
struct ScrollCase {
  const char* what;
  int from, col, to;
};
// Test names and failure messages show the case by its name, not its bytes.
void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.what; }

class ScreenListsScroll : public ScreenListsTest,
                          public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScreenListsScroll, PressesMoveTheValueWithinItsRange) {
  const ScrollCase& c = GetParam();
  HScroll& bar = form->scroll("Qual");
  bar.set_value(c.from);
  // Setting a scroll bar's value from code runs its change event, unlike selecting a list entry.
  // The record is emptied so that only the press is counted.
  events.clear();
  backend.click(kQualRow, kQualCol + c.col);
  play_input();
  EXPECT_EQ(bar.value(), c.to);
  EXPECT_EQ(count_of("Qual change"), c.from == c.to ? 0 : 1);
}

// The side of the thumb on which the track is pressed decides the direction, and the distance
// doesn't matter. Value 7 has its thumb at column 8, so column 10 is to its right and 7 + 3 is cut
// to 9. Value 2 has it at column 3, so column 1 is to its left and 2 - 3 is cut to 0.
INSTANTIATE_TEST_SUITE_P(ScreenLists, ScreenListsScroll,
                         ::testing::Values(ScrollCase{"right_arrow", 0, 11, 1},
                                           ScrollCase{"right_arrow_at_max", 9, 11, 9},
                                           ScrollCase{"left_arrow", 5, 0, 4},
                                           ScrollCase{"left_arrow_at_min", 0, 0, 0},
                                           ScrollCase{"track_right_of_thumb", 0, 8, 3},
                                           ScrollCase{"track_right_clamped", 7, 10, 9},
                                           ScrollCase{"track_left_of_thumb", 9, 2, 6},
                                           ScrollCase{"track_left_clamped", 2, 1, 0},
                                           ScrollCase{"on_the_thumb", 4, 5, 4}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ScreenListsTest, ScrollBarKeysAndSetValueClampAndReportChanges) {
  HScroll& bar = form->scroll("Qual");
  focus("Qual");
  struct Case {
    Key key;
    int to;
  };
  // The cases run in order and each starts from the value the one before left: 0, 1, 4, 9, then
  // three steps held at or near the maximum, and back down to 0. A key pressed against either end
  // must leave the value alone.
  const Case cases[] = {{Key::Right, 1}, {Key::PgDn, 4}, {Key::End, 9},  {Key::Right, 9},
                        {Key::PgDn, 9},  {Key::Left, 8}, {Key::PgUp, 5}, {Key::Home, 0},
                        {Key::Left, 0},  {Key::PgUp, 0}};
  int changes = 0, before = bar.value();
  for (const Case& c : cases) {
    backend.key(c.key);
    play_input();
    EXPECT_EQ(bar.value(), c.to);
    // The comparison adds 1 only when the value moves, so the running total also checks that a key
    // without effect runs no event.
    changes += c.to != before;
    before = c.to;
    EXPECT_EQ(count_of("Qual change"), changes);
  }
  bar.set_value(0);
  EXPECT_EQ(count_of("Qual change"), changes);  // the same value: no event
  // Values outside the range are cut to the nearest end, and each of these calls really moves the
  // value, 0 to 9 and 9 to 0. Hence two more events.
  bar.set_value(42);
  EXPECT_EQ(bar.value(), 9);
  bar.set_value(-3);
  EXPECT_EQ(bar.value(), 0);
  EXPECT_EQ(count_of("Qual change"), changes + 2);
  // Three clicks on the right arrow: 3, each a change.
  events.clear();
  // Quick clicks in one place may also form a double click; each must still move the value by one.
  for (int i = 0; i < 3; ++i) backend.click(kQualRow, kQualCol + 11);
  play_input();
  EXPECT_EQ(bar.value(), 3);
  EXPECT_EQ(count_of("Qual change"), 3);
}

TEST_F(ScreenListsTest, DraggingTheScrollThumbSetsTheValue) {
  HScroll& bar = form->scroll("Qual");
  // The press takes hold of the thumb at column 1 and changes nothing. Column 7 means value 7 - 1
  // = 6, and column 30 lies far beyond the 12-column bar, which holds the value at 9. The release
  // at that same spot adds no event.
  backend.press(kQualRow, kQualCol + 1).drag(kQualRow, kQualCol + 7).drag(kQualRow, kQualCol + 30);
  backend.release(kQualRow, kQualCol + 30);
  play_input();
  EXPECT_EQ(bar.value(), 9);
  EXPECT_EQ(count_of("Qual change"), 2);  // 6, then 9
}

// ---- File and directory lists on real directories

class ScreenListsDisk : public ScreenListsTest {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "orv_lists_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why it needs the string's writable
    // buffer. The name is read from the same string afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
  }
  void TearDown() override {
    // Give locked directories their permissions back before they are entered and removed.
    std::error_code ec;
    fs::recursive_directory_iterator it(root, ec);
    // Permissions are restored on the directory the iterator stands on, before increment tries to
    // go down into it. Symbolic links are left out because changing permissions through one would
    // alter its target. Errors go to ec so that cleaning up throws nothing.
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
  }
  // The stream is a temporary, so the file is written and closed by the end of the statement and
  // can be listed at once. The directory it goes in must already exist.
  void touch(const fs::path& p) { std::ofstream(p) << "x"; }

  // The entries the directory list shows for a directory: the root, the chain down to it.
  static std::vector<std::string> chain(const fs::path& dir) {
    // relative_path drops the leading slash, which is therefore put in by hand: "/tmp/x" gives
    // "/", "tmp", "x".
    std::vector<std::string> out = {"/"};
    for (const fs::path& part : dir.relative_path()) out.push_back(part.string());
    return out;
  }
  static std::vector<std::string> entries_of(const ListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.entry(i));
    return out;
  }

  fs::path root;
};

TEST_F(ScreenListsDisk, FileListShowsVisibleRegularFilesSortedByName) {
  // The names cover each rule at once: a leading dot hides a file, and directories and links to
  // them are left out, as is a link to nothing, while a link to a regular file stays. Capitals
  // come before small letters because the order is by bytes.
  for (const char* f : {"b.pov", "a.pov", "B.txt", ".hidden", "Z"}) touch(root / f);
  fs::create_directory(root / "sub");
  fs::create_symlink(root / "a.pov", root / "link.pov");
  fs::create_symlink(root / "gone", root / "dangling");
  fs::create_directory_symlink(root / "sub", root / "dirlink");
  FileList& files = form->files("File1");
  files.set_index(-1);
  files.set_path(root.string());
  EXPECT_EQ(files.error(), "");
  EXPECT_EQ(files.path(), root.string());
  EXPECT_EQ(entries_of(files),
            (std::vector<std::string>{"B.txt", "Z", "a.pov", "b.pov", "link.pov"}));
  EXPECT_EQ(files.index(), -1);
  EXPECT_EQ(files.filename(), "");

  ui.render();
  EXPECT_EQ(backend.text_at(kFileRow + 1, kFileCol + 1, 5), "B.txt");
  EXPECT_EQ(backend.text_at(kFileRow + 5, kFileCol + 1, 8), "link.pov");
  // The third entry row is index 2, "a.pov". The event check that follows also shows that
  // set_path, called earlier, ran no event.
  backend.click(kFileRow + 3, kFileCol + 2);
  play_input();
  EXPECT_EQ(files.filename(), "a.pov");
  EXPECT_EQ(events, (std::vector<std::string>{"File1 click"}));
  // Listing again drops the selection.
  files.set_path(root.string());
  EXPECT_EQ(files.index(), -1);
}

TEST_F(ScreenListsDisk, FileListOfThousandsOfFilesIsCompleteAndScrolls) {
  const std::vector<std::string> names = numbered("scene", 3000);
  // The files are created last name first, so a list that merely kept the order of creation would
  // fail the comparison.
  for (auto it = names.rbegin(); it != names.rend(); ++it) touch(root / *it);
  FileList& files = form->files("File1");
  files.set_path(root.string());
  ASSERT_EQ(files.count(), 3000);
  EXPECT_EQ(entries_of(files), names);  // "scene00" .. "scene2999" sort as bytes
  focus("File1");
  backend.key(Key::End);
  play_input();
  // Six rows are visible, so at the end the first one shown is 2994. The down arrow is on row 6,
  // which puts the thumb on row 5, the last track cell.
  EXPECT_EQ(files.top_index(), 3000 - 6);
  EXPECT_EQ(backend.text_at(kFileRow + 6, kFileCol + 1, 9), names.back());
  EXPECT_EQ(cell(kFileRow + 5, kFileCol + 18).ch, glyph::kSquare);
}

// Names alike in their first bytes, names that are the start of others, and bytes above
// ASCII (which sort after it, as unsigned bytes): the list is in plain byte order.
TEST_F(ScreenListsDisk, FileListSortsNamesByTheirBytes) {
  // Three names share their first seven digits or more, so they are told apart by the eighth byte
  // or by length: "12345677zz", "12345678", "123456789". The literal "\x7f" stands apart from
  // "del" because "d" and "e" are hexadecimal digits and would be read as part of the escape.
  std::vector<std::string> names = {"scenery_long_b.pov",
                                    "scenery_long_a.pov",
                                    "scenery_long_a",
                                    "scenery_",
                                    "scenery",
                                    "scener",
                                    "S",
                                    "s",
                                    "SCENE~1.POV",
                                    "\xc3\xa9t\xc3\xa9.pov",
                                    "\x7f"
                                    "del",
                                    "z\xff",
                                    "z",
                                    "0",
                                    "12345678",
                                    "123456789",
                                    "12345677zz",
                                    "~tilde",
                                    "long_prefix_same_end_2",
                                    "long_prefix_same_end_10",
                                    "long_prefix_same_end_1"};
  for (const std::string& n : names) touch(root / n);
  // std::string compares characters as unsigned bytes even where char is signed, so this sort
  // gives the order the list has to match.
  std::sort(names.begin(), names.end());
  FileList& files = form->files("File1");
  files.set_path(root.string());
  EXPECT_EQ(entries_of(files), names);
  // Directories are listed in the same order.
  std::vector<std::string> dirs = {"sub_dir_b", "sub_dir_a", "sub_dir", "sub", "SUB", "\xc3\xa9"};
  for (const std::string& d : dirs) fs::create_directory(root / d);
  std::string reason;
  std::sort(dirs.begin(), dirs.end());
  // The directories share their parent with all the files above, so this also checks that no file
  // appears among them.
  EXPECT_EQ(directory_names(root.string(), true, reason), dirs);
  EXPECT_EQ(reason, "");
}

TEST_F(ScreenListsDisk, FileListOfNoReadableDirectoryIsEmptyAndSaysWhy) {
  touch(root / "plain");
  struct Case {
    std::string path, error;
  };
  const Case cases[] = {
      {"", ""},
      {(root / "missing").string(),
       "Cannot read directory " + (root / "missing").string() + ": No such file or directory"},
      {(root / "plain").string(),
       "Cannot read directory " + (root / "plain").string() + ": Not a directory"},
  };
  FileList& files = form->files("File1");
  for (const Case& c : cases) {
    // Listing the good directory first, with its one file, shows that the empty list afterwards
    // comes from the failed path and was not empty already. An empty path empties the list too,
    // but counts as no error.
    files.set_path(root.string());
    ASSERT_EQ(files.count(), 1);
    files.set_path(c.path);
    EXPECT_EQ(files.count(), 0) << c.path;
    EXPECT_EQ(files.error(), c.error);
  }
}

TEST_F(ScreenListsDisk, FileListOfAnUnreadableDirectoryIsEmptyAndSaysWhy) {
  // A false result ends the test here without any check. Removing permissions stops only a process
  // without root's rights.
  if (!orv::test::run_here_or_unprivileged()) return;  // root reads every directory
  fs::create_directory(root / "locked");
  // The file has to go in before the directory is locked, as nothing could be created there
  // afterwards. A list that ignored the failure would then have something to show.
  touch(root / "locked" / "inside");
  fs::permissions(root / "locked", fs::perms::none);
  FileList& files = form->files("File1");
  files.set_path((root / "locked").string());
  EXPECT_EQ(files.count(), 0);
  EXPECT_EQ(files.error(),
            "Cannot read directory " + (root / "locked").string() + ": Permission denied");
}

TEST_F(ScreenListsDisk, DirListStartsAtTheWorkingDirectory) {
  const DirList& dirs = form->dirs("Dir1");
  EXPECT_EQ(dirs.path(), fs::current_path().string());
  // The last part of the path is the text because the open directory is the highlighted entry. No
  // event is expected: starting in the working directory doesn't count as a change.
  EXPECT_EQ(dirs.text(), fs::current_path().filename().string());
  EXPECT_TRUE(events.empty());
}

TEST_F(ScreenListsDisk, DirListShowsRootChainAndVisibleSubdirectories) {
  const fs::path tree = root / "tree";
  for (const char* d : {"beta", "alpha", ".git", "Caps"}) fs::create_directories(tree / d);
  touch(tree / "file.txt");
  fs::create_directory_symlink(tree / "alpha", tree / "zlink");
  fs::create_symlink(tree / "gone", tree / "dangling");
  DirList& dirs = form->dirs("Dir1");
  dirs.open(tree.string());
  // Opening from code runs the change event, unlike set_path on the file list.
  EXPECT_EQ(events, (std::vector<std::string>{"Dir1 change " + tree.string()}));
  EXPECT_EQ(dirs.path(), tree.string());

  std::vector<std::string> expect = chain(tree);
  // The open directory closes the chain and its subdirectories follow. For "/tmp/x/tree" the chain
  // has four entries, so it is at index 3 and "Caps" at 4.
  const int open_row = static_cast<int>(expect.size()) - 1;
  // A link to a directory is listed like a directory. The hidden ".git", the plain file and the
  // dangling link are not.
  for (const char* d : {"Caps", "alpha", "beta", "zlink"}) expect.push_back(d);
  EXPECT_EQ(entries_of(dirs), expect);
  EXPECT_EQ(dirs.full_path(0), "/");
  EXPECT_EQ(dirs.full_path(open_row), tree.string());
  EXPECT_EQ(dirs.full_path(open_row + 2), (tree / "alpha").string());
  EXPECT_EQ(dirs.index(), open_row);  // the open directory is highlighted

  // One blank of indent per level; the chain fits the 8 rows when the temporary directory
  // is not too deep.
  ui.render();
  // The last of the four subdirectories has index open_row + 4, and the list shows indexes 0 to 7
  // without scrolling. In a deeper tree the rows would shift, so the drawing is checked only when
  // everything fits.
  if (open_row + 4 < 8) {
    EXPECT_EQ(backend.text_at(kDirRow + 1, kDirCol + 1, 2), "/ ");
    // The root has no indent and each level adds one blank, so a child of the entry at index 3 has
    // four. The blanks exist only on the screen: entry() returns the bare name.
    const std::string alpha = std::string(open_row + 1, ' ') + "alpha";
    EXPECT_EQ(
        backend.text_at(kDirRow + 1 + open_row + 2, kDirCol + 1, static_cast<int>(alpha.size())),
        alpha);
    EXPECT_EQ(cell(kDirRow + 1 + open_row, kDirCol + 1).bg, 0);
  }
}

TEST_F(ScreenListsDisk, DirListOpensOnDoubleClickOrEnterButNotOnASingleClick) {
  const fs::path tree = root / "t";
  fs::create_directories(tree / "alpha" / "deep");
  fs::create_directories(tree / "beta");
  DirList& dirs = form->dirs("Dir1");
  dirs.open(tree.string());
  events.clear();
  const int open_row = dirs.index();
  // The clicks below work out the row from the index, which is right only while the list has not
  // scrolled.
  ASSERT_LT(open_row + 2, 8) << "temporary directory too deep for this test";

  // Single click on "beta": highlighted, nothing opened.
  backend.click(kDirRow + 1 + open_row + 2, kDirCol + 3);
  play_input();
  EXPECT_EQ(dirs.text(), "beta");
  EXPECT_EQ(dirs.path(), tree.string());
  EXPECT_TRUE(events.empty());

  // Double click on "alpha": opened, one change event, its subdirectory listed.
  backend.double_click(kDirRow + 1 + open_row + 1, kDirCol + 3);
  play_input();
  EXPECT_EQ(dirs.path(), (tree / "alpha").string());
  // The change event comes before the double-click event, and no click event is recorded, though a
  // plain list box runs two of them for the same input.
  EXPECT_EQ(events, (std::vector<std::string>{"Dir1 change " + (tree / "alpha").string(),
                                              "Dir1 dblclick"}));
  EXPECT_EQ(dirs.entry(dirs.count() - 1), "deep");
  EXPECT_EQ(dirs.text(), "alpha");

  // Keyboard: Up highlights the parent, Enter opens it.
  backend.key(Key::Up).key(Key::Enter);
  play_input();
  EXPECT_EQ(dirs.path(), tree.string());
  EXPECT_EQ(events.back(), "Dir1 change " + tree.string());
  // The root entry opens the root.
  backend.key(Key::Home).key(Key::Enter);
  play_input();
  EXPECT_EQ(dirs.path(), "/");
  EXPECT_EQ(dirs.entry(0), "/");
  EXPECT_EQ(dirs.index(), 0);
  // Counting from the clear above, the single click, the arrow keys and Enter added neither kind
  // of event.
  EXPECT_EQ(count_of("Dir1 click") + count_of("Dir1 dblclick"), 1);  // the double click
}

TEST_F(ScreenListsDisk, DirListOfThousandsOfSubdirectoriesScrolls) {
  const std::vector<std::string> names = numbered("dir", 3000);
  for (const std::string& n : names) fs::create_directory(root / n);
  DirList& dirs = form->dirs("Dir1");
  dirs.open(root.string());
  const int open_row = dirs.index();
  ASSERT_EQ(dirs.count(), open_row + 1 + 3000);
  EXPECT_EQ(dirs.entry(open_row + 1), "dir0000");
  EXPECT_EQ(dirs.entry(dirs.count() - 1), "dir2999");
  EXPECT_EQ(dirs.full_path(dirs.count() - 1), (root / "dir2999").string());
  focus("Dir1");
  // End selects the last entry and makes the first row count - 8. PgUp goes back 8 to count - 9,
  // one row above that, so the list scrolls by one and the highlight is on the top row.
  backend.key(Key::End).key(Key::PgUp);
  play_input();
  EXPECT_EQ(dirs.index(), dirs.count() - 1 - 8);
  EXPECT_EQ(dirs.top_index(), dirs.count() - 1 - 8);
  // The name is searched for and not compared in place, because its indent depends on how deep the
  // temporary directory lies. 2999 - 8 gives 2991.
  EXPECT_NE(backend.text_at(kDirRow + 1, kDirCol + 1, 15).find("dir2991"), std::string::npos);
  EXPECT_EQ(dirs.path(), root.string());  // moving the highlight opens nothing
}

// Opening what cannot be read lists no subdirectories and keeps the reason for the form's
// change handler, which tells the user; the list itself neither beeps nor opens a box.
TEST_F(ScreenListsDisk, DirListKeepsTheReasonADirectoryCannotBeRead) {
  touch(root / "plain");
  struct Case {
    fs::path path;
    std::string reason;
  };
  const Case cases[] = {{root / "plain", "Not a directory"},
                        {root / "missing", "No such file or directory"}};
  DirList& dirs = form->dirs("Dir1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    events.clear();
    // The count is taken for each case, since only its growth during the call matters.
    const int beeps = backend.beeps();
    dirs.open(c.path.string());
    EXPECT_EQ(backend.beeps(), beeps);
    EXPECT_EQ(ui.active(), form) << "no box opened";
    // The reason stands on a line of its own here, after a carriage return and line feed, whereas
    // the file list puts it on the same line.
    EXPECT_EQ(dirs.error(), "Cannot read directory " + c.path.string() + ":\r\n" + c.reason);
    // The list moves to the requested path even though it can't be read: the chain leads down to
    // it, nothing follows, and the change event still runs so that its handler can look at
    // error().
    EXPECT_EQ(dirs.path(), c.path.string());
    EXPECT_EQ(entries_of(dirs), chain(c.path));
    EXPECT_EQ(events, (std::vector<std::string>{"Dir1 change " + c.path.string()}));
  }
  dirs.open(root.string());
  EXPECT_EQ(dirs.error(), "") << "a directory read again clears the reason";
}

TEST_F(ScreenListsDisk, DirListKeepsTheReasonAnUnreadableDirectoryOpenedByDoubleClick) {
  if (!orv::test::run_here_or_unprivileged()) return;  // root reads every directory
  fs::create_directories(root / "locked" / "inside");
  fs::permissions(root / "locked", fs::perms::none);
  DirList& dirs = form->dirs("Dir1");
  dirs.open(root.string());
  // "locked" is the only subdirectory, so it is the entry right after the open one. It is still
  // listed, because showing its name takes permission to read its parent and not the directory
  // itself.
  const int row = dirs.index() + 1;
  ASSERT_LT(row, 8) << "temporary directory too deep for this test";
  backend.double_click(kDirRow + 1 + row, kDirCol + 2);
  play_input();
  EXPECT_EQ(dirs.error(),
            "Cannot read directory " + (root / "locked").string() + ":\r\nPermission denied");
  EXPECT_EQ(dirs.path(), (root / "locked").string());
  // "inside" exists but can't be seen, so the chain ends the list. TearDown gives the permissions
  // back, without which the tree could not be removed.
  EXPECT_EQ(entries_of(dirs), chain(root / "locked"));
}

}  // namespace
}  // namespace orv::screen
