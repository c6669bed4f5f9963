// The pty harness checked against real programs: dialog, nano and small shell scripts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "mode_splitter.h"
#include "pty_terminal.h"
#include "test_support.h"

namespace orv::test {
namespace {

using Clock = std::chrono::steady_clock;

// The extra "sh" after the script becomes $0, so the entries of args arrive as $1, $2 and so on;
// without it the first argument would be lost to $0.
PtyTerminal::Options shell(const std::string& script, std::vector<std::string> args = {}) {
  PtyTerminal::Options o;
  o.program = "/bin/sh";
  o.args = {"-c", script, "sh"};
  o.args.insert(o.args.end(), args.begin(), args.end());
  return o;
}

// ---- real ncurses programs -------------------------------------------------

TEST(HarnessSelfTest, DialogMsgboxDrawsAndEnterRestoresTheTerminal) {
  // With --keep-tite dialog switches to the alternate screen even in an xterm, which the
  // alt_screen() checks and the search for ?1049l below depend on.
  PtyTerminal t({.program = "dialog", .args = {"--keep-tite", "--msgbox", "hello", "8", "30"}});
  ASSERT_TRUE(t.wait_for_text("hello")) << t.dump();
  ASSERT_TRUE(t.settle()) << t.dump();
  EXPECT_TRUE(t.alt_screen());
  EXPECT_TRUE(t.mouse_reporting()) << "dialog turns mouse reporting on with \\e[?1006;1000h";
  EXPECT_TRUE(t.find_text("OK")) << t.dump();
  EXPECT_EQ(t.cell(0, 0).bg, 1) << "dialog's desktop is ANSI blue, DOS 1";
  Pos text = *t.find_text("hello");
  EXPECT_EQ(t.cell(text.row, text.col).bg, 7) << "its box is ANSI white, DOS 7";

  // From here the raw output holds just what dialog sends while closing, so the ?1049l found below
  // belongs to its exit and not to its start.
  t.mark();
  t.key("Enter");
  ASSERT_EQ(t.wait_exit(), 0) << t.dump();
  EXPECT_FALSE(t.alt_screen());
  EXPECT_FALSE(t.mouse_reporting());
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_NE(t.raw_output_since_mark().find("\x1b[?1049l"), std::string::npos);
  // The modes are read after the exit: the shell's line editing and echo must be back on once
  // dialog is gone.
  struct termios modes = t.master_termios();
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_TRUE(modes.c_lflag & ICANON);
}

TEST(HarnessSelfTest, ClickOnADialogButtonAnswersIt) {
  const struct {
    const char* button;
    int status;
  } cases[] = {{"Yes", 0}, {"No", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    PtyTerminal t({.program = "dialog", .args = {"--yesno", "Proceed?", "8", "30"}});
    ASSERT_TRUE(t.wait_for_text("Proceed?")) << t.dump();
    t.settle();
    // The label is searched with its opening "< ", two cells wide, so col + 2 lands on the first
    // letter of the button.
    std::optional<Pos> at = t.find_text(std::string("< ") + c.button);
    ASSERT_TRUE(at) << t.dump();
    t.click(at->row, at->col + 2);
    EXPECT_EQ(t.wait_exit(), c.status) << t.dump();
  }
}

TEST(HarnessSelfTest, NanoEditsAndSavesAFile) {
  TempDir dir;
  // HOME points into the temporary folder, so whatever nano keeps there stays out of the real
  // home. dir is declared before t and therefore outlives the terminal that works in it.
  PtyTerminal t({.program = "nano",
                 .args = {"--ignorercfiles", "note.txt"},
                 .cwd = dir.path(),
                 .env = {{"HOME", dir.path().string()}}});
  ASSERT_TRUE(t.wait_for_text("GNU nano")) << t.dump();
  t.settle();
  t.type("hello");
  // The cursor stands after the fifth letter; two steps left put it between the two l's, so X
  // gives "helXlo". A cursor key sent in the wrong mode would show up as a different text.
  t.key("Left");  // cursor keys in the application mode nano set
  t.key("Left");
  t.type("X");
  ASSERT_TRUE(t.wait_for_text("helXlo")) << t.dump();
  // C-o asks for a file name, already filled in from the command line, and Enter accepts it. The
  // wait for "Wrote 1 line" keeps C-x from arriving before the save is done.
  t.key("C-o");
  ASSERT_TRUE(t.wait_for_text("File Name to Write")) << t.dump();
  t.key("Enter");
  ASSERT_TRUE(t.wait_for_text("Wrote 1 line")) << t.dump();
  t.key("C-x");
  ASSERT_EQ(t.wait_exit(), 0) << t.dump();
  EXPECT_EQ(dir.read("note.txt"), "helXlo\n");
  EXPECT_FALSE(t.alt_screen());
}

TEST(HarnessSelfTest, TheDefaultProgramIsTheBuiltOrvalis2) {
  // No program is named here, so this also tests the default in Options.
  PtyTerminal t({.args = {"--version"}});
  ASSERT_EQ(t.wait_exit(), 0) << t.dump();
  EXPECT_TRUE(t.find_text("orvalis2 2.")) << t.dump();
}

// ---- the screen --------------------------------------------------------------

TEST(HarnessSelfTest, ColoursReadBackInDosOrder) {
  // fg and bg use the DOS order, where red and blue trade places: ANSI 31 is index 1 and reads as
  // 4, ANSI 44 is index 4 and reads as 1, and bright yellow, index 11, reads as 14. The _index
  // fields keep the number as sent. -1 means the terminal's default colour; -2 in fg means a
  // colour with no DOS counterpart, such as index 100, and -2 in fg_index a direct colour, which
  // has no index.
  const struct {
    const char* script;
    int fg, bg, fg_index, bg_index;
    bool bold, reverse;
  } cases[] = {
      {R"(printf '\033[38;5;231;48;5;127mX')", 15, 5, 231, 127, false, false},
      {R"(printf '\033[38;5;130;48;5;16mX')", 6, 0, 130, 16, false, false},
      {R"(printf '\033[38;5;240;48;5;248mX')", 8, 7, 240, 248, false, false},
      {R"(printf '\033[31;44mX')", 4, 1, 1, 4, false, false},
      {R"(printf '\033[93;106mX')", 14, 11, 11, 14, false, false},
      {R"(printf '\033[36;43mX')", 3, 6, 6, 3, false, false},
      {R"(tput setaf 1; tput setab 4; printf X)", 4, 1, 1, 4, false, false},
      {R"(tput bold; tput rev; printf X)", -1, -1, -1, -1, true, true},
      {R"(printf '\033[38;5;100mX')", -2, -1, 100, -1, false, false},
      {R"(printf '\033[38;2;1;2;3mX')", -2, -1, -2, -1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    PtyTerminal t(shell(c.script));
    ASSERT_EQ(t.wait_exit(), 0) << t.dump();
    Cell x = t.cell(0, 0);
    EXPECT_EQ(x.text(), "X");
    EXPECT_EQ(x.fg, c.fg);
    EXPECT_EQ(x.bg, c.bg);
    EXPECT_EQ(x.fg_index, c.fg_index);
    EXPECT_EQ(x.bg_index, c.bg_index);
    EXPECT_EQ(x.bold, c.bold);
    EXPECT_EQ(x.reverse, c.reverse);
  }
}

TEST(HarnessSelfTest, RgbFollowsXtermsDefaultPalette) {
  // Cube colours are 16 + 36r + 6g + b with the levels 00, 5f, 87, af, d7, ff. Index 130 is 16 +
  // 3*36 + 1*6 + 0, so af5f00; index 19 is 16 + 3, so 0000af. The grey ramp starts at 232 with 8
  // and rises by 10: index 244 gives 8 + 12*10 = 128, or 808080.
  const struct {
    const char* script;
    std::uint32_t fg_rgb, bg_rgb;
  } cases[] = {
      {R"(printf '\033[38;2;1;2;3;48;5;19mX')", 0x010203, 0x0000af},  // direct colour; the cube
      {R"(printf '\033[38;5;231;48;5;130mX')", 0xffffff, 0xaf5f00},
      {R"(printf '\033[38;5;1;48;5;244mX')", 0xcd0000, 0x808080},  // system colour; grey ramp
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    PtyTerminal t(shell(c.script));
    ASSERT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(t.cell(0, 0).fg_rgb, c.fg_rgb);
    EXPECT_EQ(t.cell(0, 0).bg_rgb, c.bg_rgb);
  }
}

TEST(HarnessSelfTest, TextReadsBackAsUtf8CellByCell) {
  // The octal bytes are U+2591 and U+4E2D. The second fills columns 2 and 3, which puts Z in
  // column 4: positions count cells, neither bytes nor characters.
  PtyTerminal t(shell(R"(printf 'a\342\226\221\344\270\255Z\n  second')"));
  ASSERT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.cell(0, 1).ch, U"\u2591");
  EXPECT_TRUE(t.cell(0, 2).wide);
  EXPECT_EQ(t.cell(0, 3).ch, U"") << "right half of the wide character";
  EXPECT_EQ(t.text_at(0, 0, 5), "a\u2591\u4e2dZ");
  EXPECT_EQ(t.row_text(1), "  second" + std::string(72, ' '));
  EXPECT_EQ(t.find_text("Z"), (Pos{0, 4}));
  EXPECT_EQ(t.find_text("second"), (Pos{1, 2}));
  EXPECT_FALSE(t.find_text("absent"));
  EXPECT_EQ(t.cell(5, 5).ch, U" ");
  // Row 0 is 80 cells in 83 bytes: ░ and 中 take 3 bytes each, 中's right half none.
  EXPECT_EQ(t.screen_text().size(), 83u + 24 * 80 + 24);
}

// ---- bytes to the child --------------------------------------------------------

// Runs a script that puts its terminal in raw mode, writes `setup`, then
// stores the next `count` bytes it receives in a file; returns those bytes.
std::string echo_back(const std::string& setup, size_t count,
                      const std::function<void(PtyTerminal&)>& act,
                      const std::function<void(PtyTerminal&)>& check = nullptr) {
  TempDir dir;
  // Raw mode comes first, so that C-c or Enter reach dd as plain bytes and replies to queries in
  // setup need no line end. The setup is printf's format, which is what turns its \033 into an
  // escape. READY follows it, so seeing READY means the modes are already set. dd stops after
  // exactly count bytes: with fewer it keeps waiting and wait_exit below fails, and bytes beyond
  // count are not stored.
  PtyTerminal::Options o =
      shell(R"(stty raw -echo; printf "$1"; printf READY; )"
            R"(dd bs=1 count=$2 of=received 2>/dev/null; printf '\033[?1000;1006l'; stty sane)",
            {setup, std::to_string(count)});
  o.cwd = dir.path();
  PtyTerminal t(o);
  // EXPECT and not ASSERT, because a fatal assertion can stand only in a function returning void.
  EXPECT_TRUE(t.wait_for_text("READY")) << t.dump();
  // The check has to run before act: once dd has its bytes, the script turns mouse reporting off
  // again.
  if (check) check(t);
  act(t);
  EXPECT_EQ(t.wait_exit(), 0) << t.dump();
  EXPECT_FALSE(t.mouse_reporting());
  return dir.exists("received") ? dir.read("received") : "";
}

TEST(HarnessSelfTest, MouseEventsAreSgrReports) {
  // Reports give column before row and count from 1, so click(4, 9) becomes 10;5. The first number
  // is the button, 0 for left and 2 for right, plus 32 for motion; 35 is motion with no button
  // held. M ends a press or a motion, m a release. The drag passes through each column on its way.
  std::string expected =
      "\x1b[<0;10;5M\x1b[<0;10;5m"                          // click(4, 9)
      "\x1b[<0;2;2M\x1b[<32;3;2M\x1b[<32;4;2M\x1b[<0;4;2m"  // drag(1, 1, 1, 3)
      "\x1b[<35;1;1M"                                       // move(0, 0)
      "\x1b[<2;80;25M\x1b[<2;80;25m"                        // right click(24, 79)
      "\x1b[<0;7;3M\x1b[<0;7;3m\x1b[<0;7;3M\x1b[<0;7;3m";   // double_click(2, 6)
  // Mode 1000 by itself asks for clicks, yet the motion reports are expected too: drag() and
  // move() send them whatever mode the child chose.
  std::string got = echo_back(R"(\033[?1000;1006h)", expected.size(),
                              [](PtyTerminal& t) {
                                t.click(4, 9);
                                t.drag(1, 1, 1, 3);
                                t.move(0, 0);
                                t.click(24, 79, 2);
                                t.double_click(2, 6);
                              },
                              [](PtyTerminal& t) {
                                EXPECT_TRUE(t.mouse_reporting());
                                EXPECT_EQ(t.mouse_mode(), 1) << "mode 1000 reports clicks";
                              });
  EXPECT_EQ(got, expected);
}

TEST(HarnessSelfTest, KeysFollowTheCursorKeyMode) {
  // In the application mode of the second case plain cursor keys change from ESC [ to ESC O, but
  // keys with a modifier keep the ESC [ 1;n form. There n is 1 plus the modifier, 2 for Shift and
  // 5 for Ctrl, so S-Up is 1;2A in either mode.
  const struct {
    const char* mode;
    std::vector<std::string> keys;
    std::string expected;
  } cases[] = {
      {"",
       {"Up", "Home", "End", "S-Left", "BackTab", "C-c", "C-z", "Backspace", "F1", "Delete",
        "Enter", "Esc", "Space", "C-Home", "M-x", "PgDn", "Tab"},
       "\x1b[A\x1b[H\x1b[F\x1b[1;2D\x1b[Z\x03\x1a\x7f\x1bOP\x1b[3~\r\x1b \x1b[1;5H\x1bx\x1b[6~\t"},
      {R"(\033[?1h\033=)",
       {"Up", "Home", "End", "S-Up", "S-End"},
       "\x1bOA\x1bOH\x1bOF\x1b[1;2A\x1b[1;2F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    std::string got = echo_back(c.mode, c.expected.size(), [&](PtyTerminal& t) {
      for (const auto& k : c.keys) t.key(k);
    });
    EXPECT_EQ(got, c.expected);
  }
}

TEST(HarnessSelfTest, TerminalQueriesAreAnswered) {
  // Cursor position report and primary device attributes.
  std::string expected = "\x1b[1;1R\x1b[?1;2c";
  // Here the setup itself asks the questions and act does nothing. The cursor is sent home first,
  // which makes the reported position 1;1; the answers wait in the terminal's input until dd reads
  // them.
  EXPECT_EQ(echo_back(R"(\033[H\033[6n\033[c)", expected.size(), [](PtyTerminal&) {}), expected);
}

TEST(HarnessSelfTest, UnknownKeyNameIsRefused) {
  // cat waits for input, so the child is still running when the names are tried.
  PtyTerminal t({.program = "cat"});
  EXPECT_THROW(t.key("Hyper-Q"), std::invalid_argument);
  EXPECT_THROW(t.key("F13"), std::invalid_argument);
}

// ---- the child process ---------------------------------------------------------

TEST(HarnessSelfTest, ResizeDeliversSigwinch) {
  // READY is printed after the trap is set, so the resize cannot come too early. A shell runs a
  // trap only once its foreground command ends, and the short sleeps keep that delay near 50 ms.
  PtyTerminal t(shell(R"(trap 'echo WINCH $(stty size)' WINCH; echo READY; )"
                      R"(while :; do sleep 0.05; done)"));
  ASSERT_TRUE(t.wait_for_text("READY")) << t.dump();
  t.resize(30, 100);
  EXPECT_TRUE(t.wait_for_text("WINCH 30 100")) << t.dump();
  EXPECT_EQ(t.row_text(29).size(), 100u);
}

TEST(HarnessSelfTest, WaitExitGivesTheStatus) {
  // A child killed by a signal reports 128 plus the signal number, as a shell does: SIGTERM, 15,
  // gives 143.
  const struct {
    const char* script;
    int status;
  } cases[] = {
      {"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + 15}, {"kill -KILL $$", 128 + 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    PtyTerminal t(shell(c.script));
    EXPECT_EQ(t.wait_exit(), c.status);
    EXPECT_FALSE(t.alive());
  }
}

TEST(HarnessSelfTest, ASilentChildDoesNotHangAnyWait) {
  // The clock starts outside the inner block so that the last check also covers the destructor.
  // The waits inside take about 450 ms, far below both the 2 s limit and the child's 30 s sleep.
  auto start = Clock::now();
  {
    PtyTerminal t({.program = "sleep", .args = {"30"}});
    auto t0 = Clock::now();
    EXPECT_FALSE(t.wait_for_text("never", 300ms));
    auto waited = Clock::now() - t0;
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 1s);
    EXPECT_FALSE(t.wait_exit(100ms));
    // Silence counts as success for settle(), while the waits for a text or an exit must give up.
    EXPECT_TRUE(t.settle(50ms, 1s));
    EXPECT_TRUE(t.alive());
  }
  EXPECT_LT(Clock::now() - start, 2s) << "the destructor ends the child promptly";
}

TEST(HarnessSelfTest, ChildGetsACleanEnvironmentAndItsDirectory) {
  TempDir dir;
  // Set in the test's own process before the child starts; the child must print "unset" for it,
  // which shows that the parent's environment is not passed on.
  setenv("ORV_SELFTEST_LEAK", "1", 1);
  PtyTerminal::Options o =
      shell(R"sh(printf '%s|%s|%s|%s|%s|%s' "$(pwd)" "$FOO" "$TERM" "$LANG" "$LC_ALL" )sh"
            R"sh("${ORV_SELFTEST_LEAK-unset}" > env.txt)sh");
  o.cwd = dir.path();
  o.env = {{"FOO", "bar"}, {"LANG", "C"}};
  PtyTerminal t(o);
  ASSERT_EQ(t.wait_exit(), 0) << t.dump();
  unsetenv("ORV_SELFTEST_LEAK");
  // TERM and LC_ALL were not given in o.env, so their values are the harness's defaults, while
  // LANG shows an entry replacing one. canonical() resolves symbolic links in the temporary path
  // to match what pwd prints.
  EXPECT_EQ(dir.read("env.txt"), std::filesystem::canonical(dir.path()).string() +
                                     "|bar|xterm-256color|C|C.UTF-8|unset");
}

TEST(HarnessSelfTest, AProgramThatCannotStartThrows) {
  TempDir dir;
  dir.write("not-executable", "#!/bin/sh\n");
  // Three ways to fail: a name not found, a good program with a missing working folder, and a file
  // written without execute permission. Each must surface from the constructor, not later as an
  // exit status.
  const PtyTerminal::Options cases[] = {
      {.program = "orvalis-no-such-program"},
      {.program = "/bin/true", .cwd = "/no/such/dir"},
      {.program = (dir.path() / "not-executable").string()},
  };
  for (const auto& o : cases) {
    SCOPED_TRACE(o.program);
    // The braces matter: PtyTerminal(o); as a statement would declare a new variable named o
    // instead of starting the program in the case.
    EXPECT_THROW(PtyTerminal{o}, std::runtime_error);
  }
}

// ---- the mode splitter -----------------------------------------------------------

TEST(HarnessSelfTest, ModeSplitterSplitsPrivateModeLists) {
  // Lists of private modes ending in h or l become one sequence per mode, even when a chunk ends
  // inside a number, as in "10" then "06;10" then "00l". Sequences without the question mark and
  // the $p query pass unchanged, and a lone ESC before another ESC is let through.
  const struct {
    std::vector<std::string> chunks;
    std::string expected;
  } cases[] = {
      {{"\x1b[?1006;1000h"}, "\x1b[?1006h\x1b[?1000h"},
      {{"ab\x1b[?10", "06;10", "00lZ"}, "ab\x1b[?1006l\x1b[?1000lZ"},
      {{"\x1b[?25h\x1b[?1049l"}, "\x1b[?25h\x1b[?1049l"},
      {{"\x1b[1;2H\x1b[31;44m"}, "\x1b[1;2H\x1b[31;44m"},
      {{"\x1b", "\x1b[?1;2h"}, "\x1b\x1b[?1h\x1b[?2h"},
      {{"\x1b[?1;2$p"}, "\x1b[?1;2$p"},
      {{"x\x1b[?7"}, "x\x1b[?7"},  // held back until flushed
  };
  for (const auto& c : cases) {
    // A splitter carries an unfinished sequence from one chunk to the next, so each case needs its
    // own.
    ModeSplitter s;
    std::string out;
    for (const auto& chunk : c.chunks) out += s.process(chunk);
    out += s.flush();
    EXPECT_EQ(out, c.expected);
  }
}

}  // namespace
}  // namespace orv::test
