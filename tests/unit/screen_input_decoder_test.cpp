// The terminal input decoder: every key sequence of every common terminal, fed whole and
// cut at every boundary; unknown sequences, Alt+key and a lone Esc; bracketed paste.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "screen/cells.h"
#include "screen/input_decoder.h"

namespace orv::screen {
namespace {

// The characters of well-formed UTF-8, as the terminal's reader hands them on.
std::vector<char32_t> characters(std::string_view utf8_bytes) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < utf8_bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8_bytes[i]);
    const int more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t c = more == 0 ? lead : lead & (0x3F >> more);
    for (int k = 1; k <= more; ++k) c = (c << 6) | (utf8_bytes[i + k] & 0x3F);
    out.push_back(c);
    i += 1 + more;
  }
  return out;
}

// What came out, as text a failure message shows plainly: "Up", "S-Home", "'a'", "paste:...".
std::string describe(const Event& e) {
  if (const auto* p = std::get_if<Paste>(&e)) return "paste:" + p->text;
  const auto* k = std::get_if<KeyEvent>(&e);
  if (!k) return "other event";
  if (k->key == Key::Char) return "'" + base::utf8::encode(k->ch) + "'";
  static const char* const kNames[] = {"",       "Enter",  "Tab",  "BackTab", "Esc",  "Backspace",
                                       "Delete", "Insert", "Up",   "Down",    "Left", "Right",
                                       "Home",   "End",    "PgUp", "PgDn"};
  std::string name(key_name(k->key));
  if (k->key == Key::CtrlHome) name = "C-Home";
  if (k->key == Key::CtrlEnd) name = "C-End";
  if (k->key == Key::Other) name = "Other";
  if (name.empty()) name = kNames[static_cast<int>(k->key)];
  return (k->shift ? "S-" : "") + name;
}
using Events = std::vector<std::string>;

// Feeds the input in one read, then a quiet moment; returns what came out.
Events decode(std::string_view bytes) {
  InputDecoder d;
  Events out;
  for (char32_t c : characters(bytes))
    if (std::optional<Event> e = d.feed(c)) out.push_back(describe(*e));
  if (std::optional<Event> e = d.idle()) out.push_back(describe(*e));
  return out;
}

// The same, with the input fed in two reads split at every boundary, each read as its own
// run of feeds: the result never depends on where the reads were cut.
void expect_at_every_cut(std::string_view bytes, const std::vector<Event>& events) {
  Events want;
  for (const Event& e : events) want.push_back(describe(e));
  EXPECT_EQ(decode(bytes), want) << "whole: " << testing::PrintToString(std::string(bytes));
  const std::vector<char32_t> chars = characters(bytes);
  for (std::size_t cut = 1; cut < chars.size(); ++cut) {
    InputDecoder d;
    Events out;
    for (std::size_t i = 0; i < cut; ++i)
      if (std::optional<Event> e = d.feed(chars[i])) out.push_back(describe(*e));
    // The second read follows within the short wait, so no idle() comes between.
    for (std::size_t i = cut; i < chars.size(); ++i)
      if (std::optional<Event> e = d.feed(chars[i])) out.push_back(describe(*e));
    if (std::optional<Event> e = d.idle()) out.push_back(describe(*e));
    EXPECT_EQ(out, want) << testing::PrintToString(std::string(bytes)) << " cut at " << cut;
  }
}

Event key(Key k, bool shift = false) { return KeyEvent{k, 0, shift}; }
Event ch(char32_t c) { return KeyEvent{Key::Char, c, false}; }

TEST(ScreenInputDecoder, EveryKnownSequenceIsItsKeyWhereverTheReadsAreCut) {
  for (const KeySequence& s : key_sequences()) {
    expect_at_every_cut(s.bytes, {Event(s.key)});
    // Between typed letters, too: nothing of the sequence is typed.
    expect_at_every_cut("a" + std::string(s.bytes) + "b", {ch(U'a'), Event(s.key), ch(U'b')});
  }
}

// The table holds what each terminal sends: a slip in it would make the key mean another.
TEST(ScreenInputDecoder, EachTerminalsFormsMeanTheirKeys) {
  struct Case {
    std::string_view bytes;
    Event want;
  };
  const Case cases[] = {
      // xterm normal and application cursor mode, VT100.
      {"\033[A", key(Key::Up)},
      {"\033OB", key(Key::Down)},
      {"\033[C", key(Key::Right)},
      {"\033OD", key(Key::Left)},
      {"\033[H", key(Key::Home)},
      {"\033OF", key(Key::End)},
      {"\033OP", key(Key::F1)},
      {"\033OS", key(Key::F4)},
      {"\033[15~", key(Key::F5)},
      {"\033[17~", key(Key::F6)},
      {"\033[21~", key(Key::F10)},
      {"\033[24~", key(Key::F12)},
      // VT220, PuTTY, screen and tmux: Home and End by number, F1-F5 as 11-15.
      {"\033[1~", key(Key::Home)},
      {"\033[4~", key(Key::End)},
      {"\033[11~", key(Key::F1)},
      {"\033[14~", key(Key::F4)},
      {"\033[2~", key(Key::Insert)},
      {"\033[3~", key(Key::Delete)},
      {"\033[5~", key(Key::PgUp)},
      {"\033[6~", key(Key::PgDn)},
      // rxvt.
      {"\033[7~", key(Key::Home)},
      {"\033[8~", key(Key::End)},
      {"\033[a", key(Key::Up, true)},
      {"\033[d", key(Key::Left, true)},
      {"\033[7$", key(Key::Home, true)},
      {"\033[8$", key(Key::End, true)},
      {"\033[7^", key(Key::CtrlHome)},
      {"\033[8^", key(Key::CtrlEnd)},
      {"\033[5$", key(Key::PgUp, true)},
      // The Linux console's function keys.
      {"\033[[A", key(Key::F1)},
      {"\033[[C", key(Key::F3)},
      {"\033[[E", key(Key::F5)},
      // xterm's modifiers: Shift 2, Ctrl 5, Ctrl+Shift 6.
      {"\033[1;2A", key(Key::Up, true)},
      {"\033[1;5C", key(Key::Right)},
      {"\033[1;2H", key(Key::Home, true)},
      {"\033[1;5H", key(Key::CtrlHome)},
      {"\033[1;6H", key(Key::CtrlHome, true)},
      {"\033[1;6F", key(Key::CtrlEnd, true)},
      {"\033[5;2~", key(Key::PgUp, true)},
      {"\033[6;2~", key(Key::PgDn, true)},
      {"\033[3;5~", key(Key::Delete)},
      {"\033[Z", key(Key::BackTab)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), Events{describe(c.want)})
        << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(ScreenInputDecoder, UnknownSequencesAltKeysAndALoneEsc) {
  struct Case {
    std::string_view bytes;
    std::vector<Event> want;
  };
  const Case cases[] = {
      // Complete sequences nobody knows are no key, and what follows them is typed.
      {"\033[99~x", {ch(U'x')}},
      {"\033[1;3A", {}},   // Alt+Up
      {"\033[1;2P", {}},   // Shift+F1
      {"\033[?1;2c", {}},  // a terminal's device attributes
      {"\033[>0;136;0c", {}},
      {"\033[<0;10;5M", {}},  // a mouse report ncurses did not take
      {"\033[38:2::1:2:3m", {}},
      {"\033OX", {}},                                   // SS3 with an unknown final
      {"\033O2P", {}},                                  // an old xterm's Shift+F1
      {"\033]11;rgb:0000/0000/0000\007y", {ch(U'y')}},  // OSC to BEL
      {"\033]0;title\033\\y", {ch(U'y')}},              // OSC to ST
      {"\033P1$r0m\033\\", {}},                         // DCS
      {"\033_application\033\\", {}},                   // APC
      // Alt+key.
      {"\033x", {}},
      {"\033xy", {ch(U'y')}},
      {"\033\r", {}},
      {"\033\u00E9", {}},
      {"\033\033[A", {}},  // Alt+Up from a terminal that sends Esc first
      // A lone Esc, once nothing follows it.
      {"\033", {key(Key::Esc)}},
      {"a\033", {ch(U'a'), key(Key::Esc)}},
      // A character that cannot continue a sequence ends it and counts by itself.
      {"\033[1\r", {key(Key::Enter)}},
      {"\033[1\033[A", {key(Key::Up)}},
      {"\033O\t", {key(Key::Tab)}},
      // Plain characters and control keys.
      {"\t\r\u00E9\u20AC", {key(Key::Tab), key(Key::Enter), ch(U'\u00E9'), ch(U'\u20AC')}},
  };
  for (const Case& c : cases) expect_at_every_cut(c.bytes, c.want);
}

TEST(ScreenInputDecoder, ASequenceCutShortByAPauseIsNoKey) {
  for (std::string_view start : {"\033[", "\033[1;", "\033O", "\033]0;ti", "\033P", "\033[["}) {
    InputDecoder d;
    for (char32_t c : characters(start)) EXPECT_FALSE(d.feed(c));
    EXPECT_TRUE(d.in_sequence()) << start;
    EXPECT_FALSE(d.idle()) << start;
    // What is typed after the pause is text again.
    std::optional<Event> typed = d.feed(U'q');
    ASSERT_TRUE(typed) << start;
    EXPECT_EQ(describe(*typed), "'q'") << start;
  }
}

TEST(ScreenInputDecoder, APasteIsOneEventWithItsTextAsItCame) {
  struct Case {
    std::string_view bytes;
    std::vector<Event> want;
  };
  const Case cases[] = {
      {"\033[200~one\r\ntwo\tthree\033[201~", {Paste{"one\r\ntwo\tthree"}}},
      {"\033[200~\r\033[201~x", {Paste{"\r"}, ch(U'x')}},
      {"\033[200~\u00E9\u20AC\033[201~", {Paste{"\u00E9\u20AC"}}},
      // Whatever stands inside a paste is text, escape bytes included.
      {"\033[200~a\033[Ab\033[201~", {Paste{"a\033[Ab"}}},
      {"\033[200~\033[201~", {}},
  };
  for (const Case& c : cases) expect_at_every_cut(c.bytes, c.want);
}

TEST(ScreenInputDecoder, APasteWaitsOutPausesAndEndsWithoutItsMarkerOnlyWhenTold) {
  InputDecoder d;
  for (char32_t c : characters("\033[200~abc")) EXPECT_FALSE(d.feed(c));
  EXPECT_FALSE(d.idle());
  EXPECT_TRUE(d.in_paste());
  EXPECT_FALSE(d.take_code()) << "a key ncurses decoded inside a paste is not a key";
  EXPECT_FALSE(d.feed(U'd'));
  std::optional<Event> pasted = d.end_paste();
  ASSERT_TRUE(pasted);
  EXPECT_EQ(describe(*pasted), "paste:abcd");
  std::optional<Event> typed = d.feed(U'e');
  ASSERT_TRUE(typed);
  EXPECT_EQ(describe(*typed), "'e'");
}

TEST(ScreenInputDecoder, AVeryLargePasteIsCutAtTheLimitAndStillEnds) {
  InputDecoder d;
  for (char32_t c : characters("\033[200~")) d.feed(c);
  const std::size_t n = InputDecoder::kMaxPaste + 100;
  bool early = false;
  for (std::size_t i = 0; i < n; ++i) early |= d.feed(U'a' + i % 26).has_value();
  EXPECT_FALSE(early) << "nothing comes out before the end marker";
  std::optional<Event> e;
  for (char32_t c : characters("\033[201~")) e = d.feed(c);
  ASSERT_TRUE(e && std::holds_alternative<Paste>(*e));
  const std::string& text = std::get<Paste>(*e).text;
  EXPECT_EQ(text.size(), InputDecoder::kMaxPaste);
  EXPECT_EQ(text.substr(0, 3), "abc");
}

TEST(ScreenInputDecoder, AKeyNcursesDecodedRightAfterAnEscIsAnAltKey) {
  InputDecoder d;
  EXPECT_TRUE(d.take_code());
  EXPECT_FALSE(d.feed(27));
  EXPECT_FALSE(d.take_code());
  EXPECT_TRUE(d.take_code()) << "and the next one counts again";
}

// SGR mouse reports read from their own bytes: the motion bit makes motion whatever button
// it names (rxvt-unicode's moves after a click name button 1), M and m press and release the
// first button, 64 and 65 are the wheel; anything else is no report, and none is a key.
TEST(ScreenInputDecoder, SgrMouseReportsAreReadFromTheirOwnBytes) {
  using R = MouseReport;
  const struct {
    const char* bytes;
    std::optional<MouseReportAt> report;
  } cases[] = {
      {"\033[<0;10;5M", MouseReportAt{R::Press, 4, 9}},
      {"\033[<0;10;5m", MouseReportAt{R::Release, 4, 9}},
      {"\033[<32;11;5M", MouseReportAt{R::Motion, 4, 10}},  // urxvt: button 1 and motion
      {"\033[<35;12;6M", MouseReportAt{R::Motion, 5, 11}},  // xterm: no button and motion
      {"\033[<64;1;1M", MouseReportAt{R::WheelUp, 0, 0}},
      {"\033[<65;80;25M", MouseReportAt{R::WheelDown, 24, 79}},
      {"\033[<2;10;5M", std::nullopt},  // the right button
      {"\033[<0;0;5M", std::nullopt},
      {"\033[<0;10M", std::nullopt},
      {"\033[<0;10;5;7M", std::nullopt},
      {"\033[<;10;5M", std::nullopt},
      {"\033[0;10;5M", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes + 1);
    EXPECT_EQ(sgr_mouse_report(c.bytes), c.report);
    InputDecoder d;
    for (const char ch : std::string_view(c.bytes))
      EXPECT_FALSE(d.feed(static_cast<unsigned char>(ch)).has_value()) << "no key";
    EXPECT_EQ(d.take_mouse(), c.report);
    EXPECT_FALSE(d.take_mouse().has_value()) << "taken once";
  }
}

}  // namespace
}  // namespace orv::screen
