// The terminal backend's translations: typed characters to keys, mouse reports to mouse
// events (drags, double clicks, the screen's edges), DOS colours to a terminal's palette,
// and line-drawing characters to the VT100 set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/cells.h"
#include "screen/terminal_map.h"

namespace orv::screen {
namespace {

using namespace std::chrono_literals;

// Each row compares a whole KeyEvent, so a row without a character expects that field at its
// default. That is why 31 must come back bare while 3 keeps its character.
TEST(ScreenKeys, CharactersBecomeKeys) {
  struct Case {
    char32_t ch;
    KeyEvent want;
  };
  // The odd inputs sit at the edges of ranges: 31 is the last control before the space, 0x9F the
  // last C1 control, 0xD800 the first surrogate, and 0x110000 the first value past Unicode's last
  // code point.
  const Case cases[] = {
      {U'\r', {Key::Enter}},
      {U'\n', {Key::Enter}},
      {U'\t', {Key::Tab}},
      {27, {Key::Esc}},
      {127, {Key::Backspace}},
      {8, {Key::Backspace}},
      {U'a', {Key::Char, U'a'}},
      {U' ', {Key::Char, U' '}},
      {U'~', {Key::Char, U'~'}},
      {U'\u00E9', {Key::Char, U'\u00E9'}},
      {U'\u20AC', {Key::Char, U'\u20AC'}},
      {U'\U0001F600', {Key::Char, U'\U0001F600'}},
      {3, {Key::Other, 3}},  // Ctrl-C is a key no control answers, its character kept
      {0, {Key::Other}},
      {31, {Key::Other}},
      {0x85, {Key::Other}},
      {0x9F, {Key::Other}},  // C1 controls
      {0xD800, {Key::Other}},
      {0x110000, {Key::Other}},
  };
  for (const Case& c : cases) {
    // The cast prints the code point as a decimal number, so U+20AC fails as 8364; C++20 streams
    // refuse a bare char32_t.
    EXPECT_EQ(key_from_char(c.ch), c.want) << "character " << static_cast<unsigned>(c.ch);
  }
}

TEST(ScreenKeys, LineDrawingMapsToTheVt100Set) {
  struct Case {
    char32_t ch;
    char letter;
  };
  // Single and double lines share a letter, and the three shades share 'a', so the mapping cannot
  // be reversed. A 0 means the character has no counterpart in the set.
  const Case cases[] = {
      {U'─', 'q'}, {U'═', 'q'}, {U'│', 'x'}, {U'║', 'x'}, {U'┌', 'l'}, {U'╔', 'l'}, {U'┐', 'k'},
      {U'╗', 'k'}, {U'└', 'm'}, {U'╚', 'm'}, {U'┘', 'j'}, {U'╝', 'j'}, {U'├', 't'}, {U'╠', 't'},
      {U'┤', 'u'}, {U'╣', 'u'}, {U'┬', 'w'}, {U'╦', 'w'}, {U'┴', 'v'}, {U'╩', 'v'}, {U'┼', 'n'},
      {U'╬', 'n'}, {U'░', 'a'}, {U'▒', 'a'}, {U'▓', 'a'}, {U'█', '0'}, {U'►', '+'}, {U'◄', ','},
      {U'▲', '-'}, {U'▼', '.'}, {U'A', 0},   {U'☻', 0},   {U'é', 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(acs_letter(c.ch), c.letter)
        << "character U+" << std::hex << static_cast<unsigned>(c.ch);
  }
}

TEST(ScreenKeys, MouseReportsAreNotTyped) {
  struct Case {
    std::string bytes, typed;
  };
  // Only complete reports are removed. The older form is ESC [ M and three more bytes, so " !!"
  // goes but "ab", one byte short, stays. An arrow key's sequence and an unfinished SGR report
  // stay too.
  for (const Case& c :
       {Case{"\033[<35;6;6M", ""}, Case{"\033[<0;10;5M\033[<0;10;5m", ""},
        Case{"\033[<35;6;6Mx", "x"}, Case{"x\033[<35;6;6M", "x"}, Case{"\033[M !!", ""},
        Case{"\033[Mab", "\033[Mab"}, Case{"\033[A", "\033[A"}, Case{"\033[<1;2", "\033[<1;2"}}) {
    // A row's bytes must not be empty: when a row fails, substr(1) would throw on an empty string.
    EXPECT_EQ(without_mouse_reports(c.bytes), c.typed) << c.bytes.substr(1);
  }
}

TEST(ScreenKeys, SizeNoticeNamesBothSizes) {
  // The arguments are rows, then columns, while the message puts the width first: 20 and 60 read
  // as 60x20.
  EXPECT_EQ(size_notice(20, 60), "Orvalis 2.0 needs a terminal of 80x25; this one is 60x20.");
}

TEST(ScreenPalette, DosColoursOnEachKindOfTerminal) {
  struct Case {
    int fg, bg;
    Palette palette;
    // The fields are text colour, background, bold and reverse, with omitted flags left at their
    // defaults. The Mono rows expect -1 for both colours and tell cells apart by reverse alone.
    CellStyle want;
  };
  // In the 16-colour rows a bright colour is its dark one plus 8: blue is 4, bright blue 12. With
  // eight colours, yellow becomes brown's 3 in bold, and a grey background falls to 0, black.
  const Case cases[] = {
      // The xterm-256 entries nearest the VGA colours.
      {kWhite, kBlue, Palette::Xterm256, {248, 19}},
      {kYellow, kBlack, Palette::Xterm256, {227, 16}},
      {kBrown, kGrey, Palette::Xterm256, {130, 240}},
      {kBrightBlue, kBrightGreen, Palette::Xterm256, {63, 83}},
      {kBrightCyan, kBrightRed, Palette::Xterm256, {87, 203}},
      {kBrightMagenta, kBrightWhite, Palette::Xterm256, {207, 231}},
      {kGreen, kCyan, Palette::Xterm256, {34, 37}},
      {kRed, kMagenta, Palette::Xterm256, {124, 127}},
      // ANSI numbers red 1 and blue 4, the other way round from DOS.
      {kBlue, kRed, Palette::Ansi16, {4, 1}},
      {kCyan, kBrown, Palette::Ansi16, {6, 3}},
      {kBrightBlue, kYellow, Palette::Ansi16, {12, 11}},
      {kBrightRed, kGrey, Palette::Ansi16, {9, 8}},
      {kBrightWhite, kMagenta, Palette::Ansi16, {15, 5}},
      // Eight colours: bright text in bold, bright backgrounds lose their brightness.
      {kYellow, kBlue, Palette::Ansi8, {3, 4, true}},
      {kBrown, kBrightCyan, Palette::Ansi8, {3, 6, false}},
      {kBrightWhite, kGrey, Palette::Ansi8, {7, 0, true}},
      // 24-bit colour: the VGA values themselves.
      {kBrown, kBrightBlue, Palette::Direct, {0xAA5500, 0x5555FF}},
      // No colours: reverse video where the background is the lighter one.
      {kBlack, kWhite, Palette::Mono, {-1, -1, false, true}},
      {kBrightWhite, kBlue, Palette::Mono, {-1, -1, false, false}},
      {kBlue, kCyan, Palette::Mono, {-1, -1, false, true}},
      {kYellow, kGrey, Palette::Mono, {-1, -1, false, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cell_style(c.fg, c.bg, c.palette), c.want)
        << "fg " << c.fg << " bg " << c.bg << " palette " << static_cast<int>(c.palette);
  }
}

// Feeds reports at given times (ms from the start) and collects the events.
struct Report {
  MouseReport report;
  // Counted from zero, so 24, 79 is the last cell of an 80x25 screen. Positions outside it are
  // allowed and reach the tracker unchanged.
  int row, col;
  int at_ms;
};

// One tracker takes the whole list, so a held button and the last click carry over from report to
// report. A dropped report adds nothing, so the result can be shorter than the input.
std::vector<MouseEvent> play(const std::vector<Report>& reports) {
  MouseTracker tracker;
  // Starting an hour past the clock's epoch keeps a report at 0 ms distinct from a
  // default-constructed time point.
  auto start = MouseTracker::Clock::time_point{} + 1h;
  std::vector<MouseEvent> out;
  for (const Report& r : reports) {
    auto e = tracker.feed(r.report, r.row, r.col, start + std::chrono::milliseconds(r.at_ms));
    if (e) out.push_back(*e);
  }
  return out;
}

using MA = MouseAction;
using MR = MouseReport;

TEST(ScreenMouse, MotionIsADragOnlyWhileTheButtonIsHeld) {
  // The same Motion report must give Move, Drag and Move again; only the Press and Release around
  // it make the difference.
  auto got = play({{MR::Motion, 1, 1, 0},
                   {MR::Press, 1, 2, 10},
                   {MR::Motion, 2, 3, 20},
                   {MR::Release, 2, 3, 30},
                   {MR::Motion, 2, 4, 40}});
  std::vector<MouseEvent> want = {
      {MA::Move, 1, 1}, {MA::Press, 1, 2}, {MA::Drag, 2, 3}, {MA::Release, 2, 3}, {MA::Move, 2, 4}};
  EXPECT_EQ(got, want);
}

TEST(ScreenMouse, DoubleClicksNeedTheSameCellWithinTheInterval) {
  struct Case {
    const char* what;
    // The gap runs from first press to second press, not from the release at 50 ms, so it must
    // stay above 50 to keep the reports in time order.
    int row2, col2, gap_ms;
    int clicks;
  };
  // The limit itself still counts: 400 ms gives a double click, 401 ms a single one.
  const Case cases[] = {
      {"same cell, quick", 5, 5, 250, 2},
      {"same cell, at the limit", 5, 5, 400, 2},
      {"same cell, too slow", 5, 5, 401, 1},
      {"next cell", 5, 6, 100, 1},
      {"next row", 6, 5, 100, 1},
  };
  for (const Case& c : cases) {
    auto got = play(
        {{MR::Press, 5, 5, 0}, {MR::Release, 5, 5, 50}, {MR::Press, c.row2, c.col2, c.gap_ms}});
    // An assertion rather than an expectation, because got[2] below would read past the end of a
    // shorter vector.
    ASSERT_EQ(got.size(), 3u) << c.what;
    EXPECT_EQ(got[0].clicks, 1) << c.what;
    EXPECT_EQ(got[2], (MouseEvent{MA::Press, c.row2, c.col2, c.clicks})) << c.what;
  }
}

TEST(ScreenMouse, AThirdQuickPressStartsANewClick) {
  // Every press comes 100 ms after the one before, well within the interval, so only the finished
  // double click can send the count back to 1.
  auto got = play({{MR::Press, 3, 3, 0},
                   {MR::Release, 3, 3, 10},
                   {MR::Press, 3, 3, 100},
                   {MR::Release, 3, 3, 110},
                   {MR::Press, 3, 3, 200},
                   {MR::Release, 3, 3, 210},
                   {MR::Press, 3, 3, 300}});
  std::vector<int> clicks;
  for (const MouseEvent& e : got) {
    if (e.action == MA::Press) clicks.push_back(e.clicks);
  }
  EXPECT_EQ(clicks, (std::vector<int>{1, 2, 1, 2}));
}

TEST(ScreenMouse, OutsideTheScreenOnlyTheEndOfADragCounts) {
  auto got = play({{MR::Motion, 30, 90, 0},   // beyond a larger terminal's 80x25: dropped
                   {MR::Press, 25, 3, 10},    // dropped, and nothing is held
                   {MR::Release, 25, 3, 20},  // dropped: no press to end
                   {MR::WheelUp, 3, 80, 30},  // dropped
                   {MR::Press, 24, 79, 40},
                   {MR::Motion, 26, 85, 50},  // the drag goes on at the screen's corner
                   {MR::Release, 27, 100, 60}});
  // Four of the seven reports vanish. With the button held, 26, 85 and 27, 100 are both pulled
  // back to 24, 79 instead of being dropped.
  std::vector<MouseEvent> want = {{MA::Press, 24, 79}, {MA::Drag, 24, 79}, {MA::Release, 24, 79}};
  EXPECT_EQ(got, want);
}

TEST(ScreenMouse, WheelAndForgettingAHeldButton) {
  MouseTracker tracker;
  // All reports share this one time, so nothing here depends on how fast the test runs.
  auto t = MouseTracker::Clock::now();
  EXPECT_EQ(tracker.feed(MR::WheelUp, 4, 4, t), (MouseEvent{MA::WheelUp, 4, 4}));
  EXPECT_EQ(tracker.feed(MR::WheelDown, 4, 5, t), (MouseEvent{MA::WheelDown, 4, 5}));
  tracker.feed(MR::Press, 4, 4, t);
  // Without this check the lines after the reset would pass even if the press had never been
  // registered.
  EXPECT_TRUE(tracker.held());
  tracker.reset();  // the terminal was away: the release may never come
  EXPECT_EQ(tracker.feed(MR::Motion, 4, 6, t), (MouseEvent{MA::Move, 4, 6}));
  // After the reset a late release has no press to end, so it yields no event, and the motion
  // before it was a Move, not a Drag.
  EXPECT_EQ(tracker.feed(MR::Release, 4, 6, t), std::nullopt);
}

}  // namespace
}  // namespace orv::screen
