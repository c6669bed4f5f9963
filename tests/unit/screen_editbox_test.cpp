// The multi-line text box: drawing, caret rules, keys, mouse and scrolling, through the
// scripted backend on a form laid out like the text editor.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "screen/controls/edit_box.h"
#include "screen/controls/edit_lines.h"
#include "screen/cp437.h"
#include "screen/facility.h"
#include "screen/scripted_backend.h"

namespace orv::screen {
namespace {

// Text1 at form cell (5, 0), 18 by 77, on a full-screen form: its border runs from screen
// row 6 to 23 and column 1 to 77. Inside it the text area is 15 rows by 74 columns from
// (7, 2); the vertical bar is column 76, the horizontal bar row 22.
constexpr int kTop = 7, kLeft = 2, kTextRows = 15, kTextCols = 74;
constexpr int kVBarCol = 76, kHBarRow = 22;

// Three lines: "abcdef" 0-5, CR LF 6-7, "ab" 8-9, CR LF 10-11, "abcdef" 12-17, end 18.
const std::string kThreeLines = "abcdef\r\nab\r\nabcdef";

KeyEvent press_key(Key k, bool shift = false) { return KeyEvent{k, 0, shift}; }
KeyEvent typed(char32_t ch) { return KeyEvent{Key::Char, ch, false}; }
KeyEvent shifted(Key k) { return press_key(k, true); }

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

class ScreenEditBox : public ::testing::Test {
 protected:
  void SetUp() override {
    FormDef def{.name = "Editor", .caption = "Editor", .fg = 0, .bg = 7, .border_style = 1};
    // clang-format off
    def.controls = {
        {.name = "Text1", .kind = Kind::EditBox, .row = 5, .col = 0, .height = 18, .width = 77,
         .fg = kBlack, .bg = kBrown, .tab = 0},
        {.name = "Command1", .kind = Kind::Button, .caption = "CUT", .row = 1, .col = 26,
         .height = 3, .width = 5, .fg = 0, .bg = kWhite, .tab = 1},
    };
    // clang-format on
    ui.define(def, {{"Text1", On::Change, [this](Form&) { ++changes; }}});
    form = &ui.show("Editor");
  }

  EditBox& box() { return form->editbox("Text1"); }
  void run() { play(ui, backend); }
  void send(const std::vector<KeyEvent>& keys) {
    for (const KeyEvent& k : keys) backend.push(k);
    run();
  }
  // A row of the text area, as shown.
  std::string shown(int line_row, int len = kTextCols) const {
    return backend.text_at(kTop + line_row, kLeft, len);
  }
  // The screen row of the vertical bar's thumb, or -1.
  int vertical_thumb() const {
    for (int row = kTop; row < kTop + kTextRows; ++row)
      if (backend.cell(row, kVBarCol).ch == glyph::kSquare) return row;
    return -1;
  }
  int horizontal_thumb() const {
    for (int col = kLeft; col < kLeft + kTextCols; ++col)
      if (backend.cell(kHBarRow, col).ch == glyph::kSquare) return col;
    return -1;
  }

  ScriptedBackend backend;
  Facility ui{backend};
  Form* form = nullptr;
  int changes = 0;
};

// ---- Line index and caret boundaries

struct LinesCase {
  std::string text;
  std::vector<int> starts, ends;
  int widest;
};

TEST(ScreenEditBoxLines, EveryLineEndConventionEndsALine) {
  const std::vector<LinesCase> cases = {
      {"", {0}, {0}, 0},
      {"abc", {0}, {3}, 3},
      {"a\r\nbc\r\n", {0, 3, 7}, {1, 5, 7}, 2},
      {"a\nbc\nd", {0, 2, 5}, {1, 4, 6}, 2},
      {"a\rb", {0, 2}, {1, 3}, 1},
      {"a\n\rb", {0, 2, 3}, {1, 2, 4}, 1},   // LF, then a lone CR: two line ends
      {"\r\r\n", {0, 1, 3}, {0, 1, 3}, 0},   // a lone CR, then a pair
      {"x\ty\r\n\t\t", {0, 5}, {3, 7}, 16},  // tabs widen a line to their stops
      {"é€", {0}, {5}, 2},                   // two characters in five bytes
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const edit::LineIndex index(c.text);
    ASSERT_EQ(index.count(), static_cast<int>(c.starts.size()));
    for (int i = 0; i < index.count(); ++i) {
      EXPECT_EQ(index.start(i), c.starts[i]) << "line " << i;
      EXPECT_EQ(index.end(i), c.ends[i]) << "line " << i;
      EXPECT_EQ(index.line_of(c.starts[i]), i);
      EXPECT_EQ(index.line_of(c.ends[i]), i);
    }
    EXPECT_EQ(index.widest(), c.widest);
  }
}

// An index brought up to date after a change must match one read afresh from the new text.
void expect_same_index(const edit::LineIndex& updated, const std::string& text) {
  const edit::LineIndex fresh(text);
  ASSERT_EQ(updated.count(), fresh.count());
  for (int i = 0; i < fresh.count(); ++i) {
    ASSERT_EQ(updated.start(i), fresh.start(i)) << "line " << i;
    ASSERT_EQ(updated.end(i), fresh.end(i)) << "line " << i;
  }
  EXPECT_EQ(updated.widest(), fresh.widest());
}

struct ChangeCase {
  std::string text;
  int from, removed;
  std::string added;
};

TEST(ScreenEditBoxLines, AChangedTextKeepsItsLinesInStep) {
  const std::vector<ChangeCase> cases = {
      {"abc\r\ndef", 1, 0, "x"},      // a character within a line
      {"abc\r\ndef", 3, 0, "\r\n"},   // a line break at a line's end
      {"abc\r\ndef\r\ng", 3, 2, ""},  // the line end removed: two lines join
      {"a\rb", 2, 0, "\n"},           // an LF after a lone CR makes a pair
      {"a\r\nb", 2, 1, ""},           // the LF of a pair removed: a lone CR stays
      {"a\r\nb", 1, 1, ""},           // the CR of a pair removed: a lone LF stays
      {"a\rb", 1, 0, "\r"},           // two lone CRs
      {"ab\r", 3, 0, "\n"},           // a pair completed at the end of the text
      {"a\xc3"
       "b",
       2, 0, "\xa9"},  // stray bytes joined into a character
      {"a\xc3\xa9"
       "b",
       2, 1, ""},                                 // a character cut into a stray byte
      {"wide line\r\nab", 0, 9, ""},              // the widest line made empty
      {"ab\r\nwide line", 2, 0, "\t\t\t"},        // tabs make a line the widest
      {"x\ty", 1, 0, "abc"},                      // a tab's width follows what precedes it
      {"one\ntwo\nthree\nfour", 2, 9, "\r\n\r"},  // lines replaced by other line ends
      {"abc", 0, 3, ""},                          // everything removed
      {"", 0, 0, "a\r\nb\nc\rd"},                 // everything typed
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " at " + std::to_string(c.from));
    edit::LineIndex index(c.text);
    std::string text = c.text;
    text.replace(c.from, c.removed, c.added);
    index.update(text, c.from, c.removed, static_cast<int>(c.added.size()));
    expect_same_index(index, text);
  }
}

// Many small changes anywhere in a text of every kind of line end, tab and byte: after each
// the index must stay as a fresh read has it.
TEST(ScreenEditBoxLines, ManyChangesInARowKeepTheLinesInStep) {
  const std::vector<std::string> pieces = {
      "a", "bc", "\r", "\n", "\r\n", "\t", "\xc3", "\xa9", "é", "€", "longer piece of text", ""};
  std::string text = "first\r\nsecond\nthird\rfourth";
  edit::LineIndex index(text);
  unsigned state = 12345;
  const auto next = [&](unsigned n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  for (int step = 0; step < 2000; ++step) {
    const int n = static_cast<int>(text.size());
    const int from = static_cast<int>(next(n + 1));
    const int removed = text.size() > 200 ? static_cast<int>(next(std::min(n - from, 30) + 1))
                                          : static_cast<int>(next(std::min(n - from, 3) + 1));
    const std::string& added = pieces[next(pieces.size())];
    text.replace(from, removed, added);
    index.update(text, from, removed, static_cast<int>(added.size()));
    SCOPED_TRACE("step " + std::to_string(step));
    expect_same_index(index, text);
    if (testing::Test::HasFailure()) break;
  }
}

struct SelectionCase {
  std::string text;
  int start, length;
  int want_start, want_length;
};

TEST_F(ScreenEditBox, SelectionNeverSplitsACharacterOrALineEnd) {
  const std::vector<SelectionCase> cases = {
      {"ABCDEFG", 0, 4, 0, 4},      {"aéb", 2, 0, 1, 0},  // inside é: back to its start
      {"aéb", 2, 1, 1, 2},                                // an end at a boundary stays
      {"aéb", 1, 1, 1, 2},                                // an end inside é: on to its end
      {"aéb", 2, 2, 1, 3},          {"€", 1, 1, 0, 3},
      {"😀!", 3, 0, 0, 0},            // four-byte character
      {"x\r\ny", 2, 0, 1, 0},        // between CR and LF: back to the CR
      {"x\r\ny", 0, 2, 0, 3},        // an end between them takes the LF too
      {"x\ny\rz", 2, 2, 2, 2},       // lone line ends are single characters
      {"\xe2\x82x", 1, 1, 1, 1},     // a cut-short sequence is two characters
      {"\xc3\xa9\xa9", 2, 1, 2, 1},  // a stray continuation byte is one
      {"\x80\x80", 1, 0, 1, 0},     {"abc", -5, 2, 0, 2},
      {"abc", 10, 1, 3, 0},         {"abc", 1, 100, 1, 2},
      {"abc", 1, -1, 1, 0},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " from " + std::to_string(c.start));
    box().set_text(c.text);
    box().set_selection(c.start, c.length);
    EXPECT_EQ(box().sel_start(), c.want_start);
    EXPECT_EQ(box().sel_length(), c.want_length);
    EXPECT_EQ(box().selected_text(), c.text.substr(c.want_start, c.want_length));
    EXPECT_EQ(box().caret(), c.want_start + c.want_length);
  }
}

// ---- Drawing

TEST_F(ScreenEditBox, DrawsItsBorderBarsAndLines) {
  box().set_text("first\r\nsecond\nthird\rfourth\r\n");
  run();
  EXPECT_EQ(backend.text_at(6, 1, 3), "┌──");
  EXPECT_EQ(backend.cell(6, 77).ch, U'┐');
  EXPECT_EQ(backend.cell(23, 1).ch, U'└');
  EXPECT_EQ(backend.cell(23, 77).ch, U'┘');
  EXPECT_EQ(backend.cell(kTop, 1).ch, U'│');
  const std::vector<std::string> lines = {"first", "second", "third", "fourth", ""};
  for (int i = 0; i < static_cast<int>(lines.size()); ++i)
    EXPECT_EQ(shown(i), lines[i] + std::string(kTextCols - lines[i].size(), ' ')) << i;
  EXPECT_EQ(backend.cell(kTop, kLeft), (Cell{U'f', kBlack, kBrown}));

  EXPECT_EQ(backend.cell(kTop, kVBarCol).ch, glyph::kArrowUp);
  EXPECT_EQ(backend.cell(kTop + 1, kVBarCol).ch, glyph::kSquare);
  EXPECT_EQ(backend.cell(kTop + 2, kVBarCol).ch, glyph::kDesktop);
  EXPECT_EQ(backend.cell(kTop + kTextRows - 1, kVBarCol).ch, glyph::kArrowDown);
  EXPECT_EQ(backend.cell(kHBarRow, kLeft).ch, glyph::kArrowLeft);
  EXPECT_EQ(backend.cell(kHBarRow, kLeft + 1).ch, glyph::kSquare);
  EXPECT_EQ(backend.cell(kHBarRow, kLeft + 2).ch, glyph::kDesktop);
  EXPECT_EQ(backend.cell(kHBarRow, kLeft + kTextCols - 1).ch, glyph::kArrowRight);
  EXPECT_EQ(backend.cell(kHBarRow, kVBarCol).ch, U' ');
  EXPECT_EQ(backend.text_at(kTop + kTextRows, 77, 1), "│");
}

struct ShownCase {
  std::string bytes;
  std::string cells;  // what the text area's first row shows, as UTF-8
};

TEST_F(ScreenEditBox, ShowsTabsUtf8AndOtherBytes) {
  const std::vector<ShownCase> cases = {
      {"a\tb", "a       b"},       {"\tx", "        x"},
      {"1234567\tZ", "1234567 Z"}, {"abcdefgh\ti", "abcdefgh        i"},
      {"café €", "café €"},        {"\x80!", "Ç!"},  // not UTF-8: its code page 437 glyph
      {"\xe2\x82.", "Γé."},                          // a cut-short sequence, byte by byte
      {"\xc0\xaf", "└»"},                            // an overlong form is not a character
      {"\x01\x1b\x7f", "☺←⌂"},                       // control bytes show their glyphs
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.cells);
    box().set_text(c.bytes);
    run();
    const int width = display_width(c.cells);
    EXPECT_EQ(shown(0, width + 1), c.cells + " ");
    EXPECT_EQ(box().text(), c.bytes);
  }
}

TEST_F(ScreenEditBox, MarksTheSelectionIncludingALineEnd) {
  box().set_text("ab\r\ncd");
  box().set_selection(1, 4);  // "b", the line end and "c"
  run();
  const Cell normal{0, kBlack, kBrown}, marked{0, kBrown, kBlack};
  const auto colours = [&](int row, int col) {
    Cell c = backend.cell(row, col);
    c.ch = 0;
    return c;
  };
  EXPECT_EQ(colours(kTop, kLeft), normal);
  EXPECT_EQ(colours(kTop, kLeft + 1), marked);
  EXPECT_EQ(colours(kTop, kLeft + 2), marked);  // the line end
  EXPECT_EQ(colours(kTop, kLeft + 3), normal);
  EXPECT_EQ(colours(kTop + 1, kLeft), marked);
  EXPECT_EQ(colours(kTop + 1, kLeft + 1), normal);
}

// ---- Keys

struct MoveCase {
  std::string text;
  int from;
  std::vector<KeyEvent> keys;
  int want;
};

TEST_F(ScreenEditBox, MovementKeysPlaceTheCaret) {
  const std::vector<MoveCase> cases = {
      {kThreeLines, 5, {press_key(Key::Right)}, 6},
      {kThreeLines, 6, {press_key(Key::Right)}, 8},  // over CR LF at once
      {kThreeLines, 8, {press_key(Key::Left)}, 6},
      {kThreeLines, 0, {press_key(Key::Left)}, 0},
      {kThreeLines, 18, {press_key(Key::Right)}, 18},
      {kThreeLines, 5, {press_key(Key::Down)}, 10},                        // short line: its end
      {kThreeLines, 5, {press_key(Key::Down), press_key(Key::Down)}, 17},  // back to column 5
      {kThreeLines,
       5,
       {press_key(Key::Down), press_key(Key::Down), press_key(Key::Up), press_key(Key::Up)},
       5},
      {kThreeLines, 5, {press_key(Key::Down), press_key(Key::Left), press_key(Key::Down)}, 13},
      {kThreeLines, 2, {press_key(Key::Up)}, 2},
      {kThreeLines, 15, {press_key(Key::Down)}, 15},
      {kThreeLines, 9, {press_key(Key::Home)}, 8},
      {kThreeLines, 8, {press_key(Key::End)}, 10},
      {kThreeLines, 15, {press_key(Key::CtrlHome)}, 0},
      {kThreeLines, 0, {press_key(Key::CtrlEnd)}, 18},
      {kThreeLines, 3, {press_key(Key::PgDn)}, 15},  // short text: to the last line
      {kThreeLines, 17, {press_key(Key::PgUp)}, 5},
      {"aéb", 1, {press_key(Key::Right)}, 3},
      {"aéb", 3, {press_key(Key::Left)}, 1},
      {"\tx\r\nabcdefghij", 1, {press_key(Key::Down)}, 12},  // after the tab: column 8
      {"\tx\r\nabcdefghij", 12, {press_key(Key::Up)}, 1},
      {"\tx\r\nabcdefghij", 7, {press_key(Key::Up)}, 0},  // column 3 is inside the tab
      {"ab\ncd", 0, {press_key(Key::End), press_key(Key::Right)}, 3},
      {"ab\ncd", 1, {press_key(Key::Down)}, 4},
      {"ab\rcd", 4, {press_key(Key::Up)}, 1},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " from " + std::to_string(c.from));
    box().set_text(c.text);
    box().set_selection(c.from, 0);
    send(c.keys);
    EXPECT_EQ(box().caret(), c.want);
    EXPECT_EQ(box().sel_length(), 0);
  }
}

struct SelectCase {
  std::string text;
  int from;
  std::vector<KeyEvent> keys;
  int want_start, want_length, want_caret;
};

TEST_F(ScreenEditBox, ShiftExtendsTheSelectionFromItsAnchor) {
  const KeyEvent right = shifted(Key::Right), left = shifted(Key::Left);
  const std::vector<SelectCase> cases = {
      {"ABCDEFG", 0, {right, right, right}, 0, 3, 3},
      {"ABCDEFG", 3, {left, left}, 1, 2, 1},
      {"ABCDEFG", 0, {right, right, right, left}, 0, 2, 2},
      {"ABCDEFG", 2, {right, left, left}, 1, 1, 1},  // back across the anchor
      {"ABCDEFG", 0, {shifted(Key::End)}, 0, 7, 7},
      {"ABCDEFG", 3, {shifted(Key::CtrlHome)}, 0, 3, 0},
      {kThreeLines, 2, {shifted(Key::Down)}, 2, 8, 10},
      {kThreeLines, 2, {shifted(Key::Down), shifted(Key::Down)}, 2, 12, 14},
      {kThreeLines, 2, {shifted(Key::Down), press_key(Key::Left)}, 2, 0, 2},
      {kThreeLines, 2, {shifted(Key::Down), press_key(Key::Right)}, 10, 0, 10},
      {kThreeLines, 2, {shifted(Key::Down), press_key(Key::Down)}, 14, 0, 14},
      {kThreeLines, 6, {right}, 6, 2, 8},  // the CR LF pair as one
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " from " + std::to_string(c.from));
    box().set_text(c.text);
    box().set_selection(c.from, 0);
    send(c.keys);
    EXPECT_EQ(box().sel_start(), c.want_start);
    EXPECT_EQ(box().sel_length(), c.want_length);
    EXPECT_EQ(box().caret(), c.want_caret);
  }
}

struct EditCase {
  std::string text;
  int start, length;
  std::vector<KeyEvent> keys;
  std::string want;
  int want_caret;
};

TEST_F(ScreenEditBox, EditingKeysChangeTheBytes) {
  const KeyEvent backspace = press_key(Key::Backspace), del = press_key(Key::Delete);
  const std::vector<EditCase> cases = {
      {"a\r\nb", 3, 0, {backspace}, "ab", 1},  // CR LF removed as one
      {"a\r\nb", 1, 0, {del}, "ab", 1},
      {"a\nb", 2, 0, {backspace}, "ab", 1},
      {"a\rb", 1, 0, {del}, "ab", 1},
      {"aéb", 3, 0, {backspace}, "ab", 1},  // é is one character
      {"aéb", 1, 0, {del}, "ab", 1},
      {"ABCDEFG", 1, 3, {backspace}, "AEFG", 1},
      {"ABCDEFG", 1, 3, {del}, "AEFG", 1},
      {"ABCDEFG", 1, 3, {typed(U'x')}, "AxEFG", 2},
      {"ABC", 0, 0, {backspace}, "ABC", 0},
      {"ABC", 3, 0, {del}, "ABC", 3},
      {"ab", 1, 0, {typed(U'é'), typed(U'€')}, "aé€b", 6},
      {"ab", 1, 0, {press_key(Key::Enter)}, "a\r\nb", 3},
      {"a\nb", 3, 0, {press_key(Key::Enter), typed(U'c')}, "a\nb\nc", 5},
      {"a\xff!", 2, 0, {backspace}, "a!", 1},           // a lone byte is one character
      {"a\rX\nb", 3, 0, {backspace}, "a\r\nb", 3},      // CR and LF meet: past the new pair
      {"\xc3x\xa9", 2, 0, {backspace}, "\xc3\xa9", 2},  // the bytes meet as é
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " at " + std::to_string(c.start));
    box().set_text(c.text);
    box().set_selection(c.start, c.length);
    send(c.keys);
    EXPECT_EQ(box().text(), c.want);
    EXPECT_EQ(box().caret(), c.want_caret);
    EXPECT_EQ(box().sel_length(), 0);
  }
}

TEST_F(ScreenEditBox, TabTypesATabAndShiftTabLeavesTheBox) {
  box().set_text("ab");
  form->set_focus(&box());
  send({press_key(Key::End), press_key(Key::Tab), typed(U'c')});
  EXPECT_EQ(box().text(), "ab\tc");
  EXPECT_EQ(shown(0, 10), "ab      c ");  // the tab shows as blanks up to column 8
  EXPECT_EQ(form->focus(), &box());
  send({press_key(Key::BackTab)});
  EXPECT_EQ(form->focus()->name(), "Command1");
}

TEST_F(ScreenEditBox, EnterKeepsTheLineEndOfTheText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\r\n"}, {"ab", "\r\n"}, {"a\r\nb\nc", "\r\n"}, {"a\nb\r\nc", "\n"}, {"a\rb\nc", "\r\n"},
  };
  for (const auto& [text, line_end] : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    box().set_text(text);
    EXPECT_EQ(box().line_end(), line_end);
    send({press_key(Key::CtrlEnd), press_key(Key::Enter)});
    EXPECT_EQ(box().text(), text + line_end);
    EXPECT_EQ(box().caret(), static_cast<int>(box().text().size()));
  }
  box().set_text("x");
  box().set_line_end("\n");
  send({press_key(Key::Enter)});
  EXPECT_EQ(box().text(), "\nx");
}

TEST_F(ScreenEditBox, TypingStopsAtTheLimitWithABeep) {
  constexpr int kMax = EditBox::kMaxLength;
  box().set_text(std::string(kMax - 1, 'x'));
  send({press_key(Key::CtrlEnd), typed(U'a'), typed(U'b')});
  EXPECT_EQ(static_cast<int>(box().text().size()), kMax);
  EXPECT_EQ(box().text().back(), 'a');
  EXPECT_EQ(backend.beeps(), 1);

  send({press_key(Key::Enter)});
  EXPECT_EQ(backend.beeps(), 2);
  box().set_selection(kMax - 1, 1);
  send({typed(U'é')});  // two bytes for one: one too many
  EXPECT_EQ(backend.beeps(), 3);
  EXPECT_EQ(box().text().back(), 'a');
  send({typed(U'z')});  // one for one fits
  EXPECT_EQ(box().text().back(), 'z');
  EXPECT_FALSE(box().replace_selection("more"));
  EXPECT_EQ(backend.beeps(), 4);
  send({press_key(Key::Backspace)});
  EXPECT_EQ(static_cast<int>(box().text().size()), kMax - 1);
  EXPECT_EQ(backend.beeps(), 4);
}

TEST_F(ScreenEditBox, EditsRunTheChangeEventAndMovesDoNot) {
  box().set_text("abc");
  changes = 0;
  send({press_key(Key::Right), shifted(Key::End), press_key(Key::Up)});
  EXPECT_EQ(changes, 0);
  send({typed(U'x'), press_key(Key::Backspace), press_key(Key::Enter)});
  EXPECT_EQ(changes, 3);
  EXPECT_FALSE(box().key(press_key(Key::Esc)));
}

// ---- Mouse

struct MouseCase {
  const char* what;
  std::vector<MouseEvent> events;
  int want_start, want_length, want_caret;
};

TEST_F(ScreenEditBox, MousePlacesTheCaretAndDragSelects) {
  // "first line" 0-9, CR LF, "second" 12-17, CR LF, "third" 20-24.
  const auto at = [](MouseAction a, int line, int col) {
    return MouseEvent{a, kTop + line, kLeft + col, 1};
  };
  using A = MouseAction;
  const std::vector<MouseCase> cases = {
      {"click", {at(A::Press, 1, 3), at(A::Release, 1, 3)}, 15, 0, 15},
      {"beyond the end", {at(A::Press, 1, 40), at(A::Release, 1, 40)}, 18, 0, 18},
      {"below the text", {at(A::Press, 10, 2), at(A::Release, 10, 2)}, 22, 0, 22},
      {"drag down", {at(A::Press, 0, 6), at(A::Drag, 2, 2), at(A::Release, 2, 2)}, 6, 16, 22},
      {"drag up", {at(A::Press, 2, 3), at(A::Drag, 0, 1), at(A::Release, 0, 1)}, 1, 22, 1},
      {"drag and back", {at(A::Press, 0, 2), at(A::Drag, 1, 2), at(A::Drag, 0, 4)}, 2, 2, 4},
  };
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(c.what);
    box().set_text("first line\r\nsecond\r\nthird");
    box().set_selection(0, 0);
    for (const MouseEvent& m : c.events) backend.push(m);
    run();
    EXPECT_EQ(box().sel_start(), c.want_start);
    EXPECT_EQ(box().sel_length(), c.want_length);
    EXPECT_EQ(box().caret(), c.want_caret);
  }
}

TEST_F(ScreenEditBox, DraggingPastTheBottomScrolls) {
  box().set_text(numbered_lines(100));
  backend.press(kTop, kLeft);
  backend.drag(kTop + kTextRows + 3, kLeft).drag(kTop + kTextRows + 3, kLeft);
  run();
  EXPECT_EQ(box().top_line(), 2);
  EXPECT_EQ(box().sel_start(), 0);
  EXPECT_EQ(box().caret(), static_cast<int>(box().text().find("line 16")));
}

// ---- Scrolling

TEST_F(ScreenEditBox, PageDownScrollsAndTheThumbFollows) {
  box().set_text(numbered_lines(600));  // 601 lines with the empty last one
  struct Case {
    int pages, want_top, want_thumb;
  };
  const std::vector<Case> cases = {{0, 0, kTop + 1}, {5, 75, kTop + 3}, {40, 586, kTop + 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    box().set_selection(0, 0);
    send(std::vector<KeyEvent>(c.pages, press_key(Key::PgDn)));
    EXPECT_EQ(box().top_line(), c.want_top);
    EXPECT_EQ(vertical_thumb(), c.want_thumb);
    EXPECT_EQ(shown(0, 9), ("line " + std::to_string(c.want_top) + "    ").substr(0, 9));
  }
  // Forty pages end on the last line; the caret keeps its screen row on the way back up.
  EXPECT_EQ(box().caret(), static_cast<int>(box().text().size()));
  send({press_key(Key::PgUp)});
  EXPECT_EQ(box().top_line(), 586 - kTextRows);
  EXPECT_EQ(backend.cursor()->row, kTop + 600 - kTextRows - box().top_line());
}

TEST_F(ScreenEditBox, ScrollBarsAndWheelScrollTheView) {
  using A = MouseAction;
  const MouseEvent down_arrow{A::Press, kTop + kTextRows - 1, kVBarCol, 1};
  const MouseEvent up_arrow{A::Press, kTop, kVBarCol, 1};
  const MouseEvent track{A::Press, kTop + 10, kVBarCol, 1};
  const MouseEvent wheel_down{A::WheelDown, kTop + 3, kLeft + 3, 1};
  const MouseEvent wheel_up{A::WheelUp, kTop + 3, kLeft + 3, 1};
  const MouseEvent thumb{A::Press, kTop + 1, kVBarCol, 1};
  const MouseEvent thumb_to_end{A::Drag, kTop + kTextRows - 2, kVBarCol, 1};
  struct Case {
    const char* what;
    std::vector<MouseEvent> events;
    int want_top;
  };
  const std::vector<Case> cases = {
      {"down arrow", {down_arrow}, 1},
      {"and up again", {down_arrow, down_arrow, up_arrow}, 1},
      {"track below the thumb", {track}, kTextRows},
      {"wheel", {wheel_down, wheel_down, wheel_up}, EditBox::kWheelLines},
      {"up at the top", {up_arrow, wheel_up}, 0},
      {"thumb dragged to the end", {thumb, thumb_to_end}, 586},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box().set_text(numbered_lines(600));
    for (const MouseEvent& m : c.events) backend.push(m);
    run();
    EXPECT_EQ(box().top_line(), c.want_top);
    EXPECT_EQ(box().caret(), 0);  // scrolling leaves the caret where it was
  }
  // The caret is out of view, so no cursor; the next key brings the view back to it.
  EXPECT_FALSE(backend.cursor().has_value());
  send({press_key(Key::Right)});
  EXPECT_EQ(box().top_line(), 0);
  ASSERT_TRUE(backend.cursor().has_value());
  EXPECT_EQ(backend.cursor()->row, kTop);
  EXPECT_EQ(backend.cursor()->col, kLeft + 1);
}

TEST_F(ScreenEditBox, ScrollsSidewaysOnALongLine) {
  std::string longest;
  for (int i = 0; i < 20; ++i) longest += "0123456789";
  box().set_text(longest + "\r\nshort");
  run();
  EXPECT_EQ(horizontal_thumb(), kLeft + 1);

  send({press_key(Key::End)});
  const int left = 200 - kTextCols + 1;
  EXPECT_EQ(box().left_column(), left);
  EXPECT_EQ(shown(0, kTextCols - 1), longest.substr(left));
  EXPECT_EQ(backend.cursor()->col, kLeft + kTextCols - 1);
  EXPECT_EQ(horizontal_thumb(), kLeft + kTextCols - 2);

  send({press_key(Key::Down)});  // onto "short": the view comes back to its start
  EXPECT_EQ(box().left_column(), 0);
  EXPECT_EQ(shown(1, 6), "short ");

  backend.click(kHBarRow, kLeft + kTextCols - 1);  // right arrow
  run();
  EXPECT_EQ(box().left_column(), 1);
  backend.click(kHBarRow, kLeft + 40);  // track right of the thumb: a page
  run();
  EXPECT_EQ(box().left_column(), 1 + kTextCols);
  EXPECT_EQ(shown(0, 3), longest.substr(1 + kTextCols, 3));
}

// ---- Cut and paste as the editor's buttons do them

TEST_F(ScreenEditBox, CutAndPasteThroughTheSelection) {
  box().set_text("ABCDEFG");
  box().set_selection(0, 4);
  const std::string clip = box().selected_text();
  EXPECT_EQ(clip, "ABCD");

  // The selection survives the focus moving to a button.
  backend.click(kTop - 3, 28);
  run();
  EXPECT_EQ(form->focus(), &form->control("Command1"));
  EXPECT_EQ(box().sel_length(), 4);
  EXPECT_FALSE(box().cursor().has_value());

  const int s = box().sel_start(), n = box().sel_length();
  const std::string text = box().text();
  box().set_text(text.substr(0, s) + text.substr(s + n));
  box().set_selection(s, 0);
  EXPECT_EQ(box().text(), "EFG");
  EXPECT_EQ(box().caret(), 0);

  box().set_selection(3, 0);
  const int at = box().sel_start();
  ASSERT_TRUE(box().replace_selection(clip));
  EXPECT_EQ(box().caret(), 7);  // after the inserted text
  box().set_selection(at, 0);
  EXPECT_EQ(box().text(), "EFGABCD");
  EXPECT_EQ(box().caret(), 3);
}

TEST_F(ScreenEditBox, CursorStandsOnTheCaretCell) {
  struct Case {
    std::string text;
    int caret, row, col;
  };
  const std::vector<Case> cases = {
      {"ab\r\ncd", 4, kTop + 1, kLeft},
      {"ab\r\ncd", 2, kTop, kLeft + 2},
      {"\tx", 1, kTop, kLeft + 8},
      {"ééx", 4, kTop, kLeft + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    box().set_text(c.text);
    box().set_selection(c.caret, 0);
    run();
    ASSERT_TRUE(backend.cursor().has_value());
    EXPECT_EQ(backend.cursor()->row, c.row);
    EXPECT_EQ(backend.cursor()->col, c.col);
  }
}

// ---- The partial redraw against a full paint

// After one key, the frame drawn from only the cells the key changed must be the very frame
// a full paint makes: the lines below the caret when a line comes or goes, the whole view
// when it scrolls, the selection's lines when it moves, the bars when a thumb moves.
struct RedrawCase {
  const char* name;
  std::string text;
  int caret;
  int selected;
  std::vector<KeyEvent> keys;
};

void PrintTo(const RedrawCase& c, std::ostream* os) { *os << c.name; }

std::string lines_of(int count, const std::string& end = "\r\n") {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + " of the text" + end;
  return text;
}

// Where line n of lines_of() starts.
int line_start(int n) { return static_cast<int>(lines_of(n).size()); }

const RedrawCase kRedrawCases[] = {
    {"TypingOnALineAboveOthers", lines_of(30), line_start(2) + 3, 0, {typed(U'x')}},
    {"EnterInsertsALineAndMovesTheRestDown",
     lines_of(30),
     line_start(2) + 3,
     0,
     {press_key(Key::Enter)}},
    {"EnterOnAnLfText", lines_of(30, "\n"), line_start(0) + 2, 0, {press_key(Key::Enter)}},
    {"BackspaceJoinsTwoLines", lines_of(30), line_start(4), 0, {press_key(Key::Backspace)}},
    {"DeleteAtALineEndJoinsTwoLines", lines_of(30), line_start(5) - 2, 0, {press_key(Key::Delete)}},
    {"DeleteOfASelectionOverLines", lines_of(30), line_start(3) + 1, 40, {press_key(Key::Delete)}},
    {"TypingOverASelectionOverLines", lines_of(30), line_start(1), 60, {typed(U'y')}},
    {"EnterOnTheLastLineInViewScrolls",
     lines_of(30),
     line_start(14) + 2,
     0,
     {press_key(Key::Enter)}},
    {"DownPastTheLastLineInViewScrolls", lines_of(30), line_start(14), 0, {press_key(Key::Down)}},
    {"UpPastTheFirstLineInViewScrolls", lines_of(30), line_start(0), 0, {press_key(Key::Up)}},
    {"PageDownScrolls", lines_of(60), 0, 0, {press_key(Key::PgDn)}},
    {"CtrlEndScrollsToTheEnd", lines_of(60), 0, 0, {press_key(Key::CtrlEnd)}},
    {"ShiftDownGrowsTheSelection", lines_of(30), line_start(2), 0, {shifted(Key::Down)}},
    {"AMoveClearsASelectionOverLines", lines_of(30), line_start(2), 50, {press_key(Key::Right)}},
    {"EnterAfterTheLinesGrowPastTheViewMovesTheThumb",
     lines_of(14),
     line_start(13),
     0,
     {press_key(Key::Enter), press_key(Key::Enter)}},
    // At the end of a long text, then up into the view: lines come and go below the caret
    // without a scroll, and the thumb moves as the text's length changes.
    {"LinesAddedFarDownMoveTheThumb",
     lines_of(40),
     0,
     0,
     {press_key(Key::CtrlEnd), press_key(Key::Up), press_key(Key::Up), press_key(Key::Up),
      press_key(Key::Up), press_key(Key::Up), press_key(Key::Enter), press_key(Key::Enter),
      press_key(Key::Enter), press_key(Key::Enter), press_key(Key::Enter)}},
    {"LinesJoinedFarDownMoveTheThumb",
     lines_of(80),
     0,
     0,
     {press_key(Key::CtrlEnd), press_key(Key::PgUp), press_key(Key::Home),
      press_key(Key::Backspace), press_key(Key::Backspace), press_key(Key::Backspace)}},
    {"EndOfALongLineScrollsSideways",
     std::string(200, 'w') + "\r\nshort\r\n",
     0,
     0,
     {press_key(Key::End)}},
    {"TypingPastTheRightEdgeScrollsSideways",
     std::string(73, 'v') + "\r\nshort\r\n",
     73,
     0,
     {typed(U'z'), typed(U'z')}},
};

// The editor's form with no handler bound: a handler that runs makes the facility paint
// everything, and the partial redraw would go untried.
class ScreenEditBoxRedraw : public ScreenEditBox, public ::testing::WithParamInterface<RedrawCase> {
 protected:
  void SetUp() override {
    FormDef def{.name = "Plain", .caption = "Editor", .fg = 0, .bg = 7, .border_style = 1};
    def.controls = {{.name = "Text1",
                     .kind = Kind::EditBox,
                     .row = 5,
                     .col = 0,
                     .height = 18,
                     .width = 77,
                     .fg = kBlack,
                     .bg = kBrown,
                     .tab = 0}};
    ui.define(def, {});
    form = &ui.show("Plain");
  }
};

TEST_P(ScreenEditBoxRedraw, DrawsWhatAFullPaintDraws) {
  const RedrawCase& c = GetParam();
  box().set_text(c.text);
  box().set_selection(c.caret, c.selected);
  for (const KeyEvent& key : c.keys) {
    send({key});  // a full frame, then the key's partial one
    const CellBuffer partial = backend.screen();
    ui.render();
    EXPECT_EQ(first_difference(backend.screen(), partial), "")
        << "after key " << static_cast<int>(key.key);
  }
}

INSTANTIATE_TEST_SUITE_P(EachEdit, ScreenEditBoxRedraw, ::testing::ValuesIn(kRedrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A view that scrolls over the same text moves its rows and draws only the rows that came
// in: after every step the screen is what a whole repaint makes of it, with the mouse
// pointer standing inside the view, for a line at a time (Down, Up past the view's edges)
// and for three (the wheel).
TEST_F(ScreenEditBox, AScrollingViewShowsWhatAWholeRepaintShows) {
  box().set_text(numbered_lines(60));
  std::vector<std::string> problems;
  int step = 0;
  auto expect_lines = [&](int top) {
    return Probe([&, top] {
      ++step;
      for (int i = 0; i < kTextRows; ++i) {
        const std::string want = "line " + std::to_string(top + i);
        if (shown(i, static_cast<int>(want.size()) + 1) != want + " ")
          problems.push_back("step " + std::to_string(step) + " row " + std::to_string(i) + ": " +
                             shown(i, 12));
      }
    });
  };
  // The pointer rests on the view's middle row, where every scroll moves the text under it.
  backend.push(MouseEvent{MouseAction::Move, kTop + 7, kLeft + 3});
  int line = 0, top = 0;
  for (int i = 0; i < 25; ++i) {  // down past the bottom row: one line a step from line 15
    backend.push(press_key(Key::Down));
    top = std::max(top, ++line - (kTextRows - 1));
    backend.push(expect_lines(top));
  }
  for (int i = 0; i < 25; ++i) {  // and back up past the top row
    backend.push(press_key(Key::Up));
    top = std::min(top, --line);
    backend.push(expect_lines(top));
  }
  backend.push(MouseEvent{MouseAction::WheelDown, kTop + 7, kLeft + 3});
  backend.push(expect_lines(3));
  backend.push(MouseEvent{MouseAction::WheelUp, kTop + 7, kLeft + 3});
  backend.push(expect_lines(0));
  run();
  EXPECT_EQ(step, 52);
  EXPECT_TRUE(problems.empty()) << problems.front();
  // What the scrolled frames left is what a whole repaint draws, colours and pointer too.
  std::vector<Cell> scrolled;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) scrolled.push_back(backend.cell(r, c));
  ui.repaint_all();
  ui.render();
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      ASSERT_EQ(backend.cell(r, c), scrolled[static_cast<std::size_t>(r * kCols + c)])
          << "row " << r << " column " << c;
}

}  // namespace
}  // namespace orv::screen
