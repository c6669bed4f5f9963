// The real program against what a terminal and its user can do to it: the ending signals
// at any moment, Ctrl-C, Ctrl-Z and the resume, a resize while a box is open over a smaller
// form, and terminals with fewer abilities (8 colours; no colour and no mouse; no cursor
// addressing at all; a locale that is not UTF-8). Each time the program either goes on as
// before or ends with the terminal given back: main screen, no mouse reports, cursor shown,
// line editing and echo on. The ending signals while the panel itself shows, and a resize
// under the panel's help box, are cases of panel_test.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "panel_e2e.h"
#include "pty_terminal.h"
#include "terminal_checks.h"
#include "test_support.h"

namespace orv::test {
namespace {

// Cells of the other forms pressed here (the panel's come with the shared fixture).
// The work files form at (2, 9): the first file of its list.
constexpr Pos kFirstFile{6, 12};
// The library paths form at (3, 0): Write .DEF.
constexpr Pos kWriteDef{14, 38};

// A working folder with POVRAY.DEF and one scene, the stand-in tracer first on PATH.
class FaultsTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::filesystem::canonical(dir_.path()).string();
    dir_.write("POVRAY.DEF", "+l" + cwd_ + " \r\n+l" + cwd_ + "/scenes \r\n");
    dir_.write("scenes/BALL.POV", "sphere { 0, 1 }\r\n");
  }

  // Starts the program and waits for the panel; nullptr (and a failure) when it does not
  // come.
  std::unique_ptr<PtyTerminal> open(Env env = {}, std::string program = ORVALIS2_BIN,
                                    std::vector<std::string> args = {}) {
    env.emplace_back("PATH", path_with_standin());
    env.emplace_back("ORVALIS_STANDIN_LOG", cwd_ + "/args.log");
    auto t = std::make_unique<PtyTerminal>(PtyTerminal::Options{
        .program = std::move(program), .args = std::move(args), .cwd = dir_.path(), .env = env});
    if (const ::testing::AssertionResult shown = panel_shown(*t); !shown) {
      ADD_FAILURE() << shown.message();
      return nullptr;
    }
    return t;
  }

  TempDir dir_;
  std::string cwd_;
};

void expect_no_sanitizer_report(const PtyTerminal& t) {
  const std::string& out = t.raw_output_since_mark();
  for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
    EXPECT_EQ(out.find(report), std::string::npos) << report << "\n" << t.dump();
}

// The screen with each cell's colours, and the cursor while it shows (on a check box or a
// text box, not on a button), to tell two moments apart.
std::string look(const PtyTerminal& t) {
  std::string out = snapshot(t);
  if (t.cursor_visible())
    out += "@" + std::to_string(t.cursor().row) + "," + std::to_string(t.cursor().col);
  return out;
}

// The panel still answers the keyboard: Tab moves the focus on (the screen or the cursor
// changes), BackTab brings it back where it was.
void expect_keys_answer(PtyTerminal& t) {
  t.settle();
  const std::string before = look(t);
  auto as_before = [&] { return look(t) == before; };
  t.key("Tab");
  EXPECT_TRUE(t.wait_for([&] { return !as_before(); })) << t.dump();
  t.key("BackTab");
  EXPECT_TRUE(t.wait_for(as_before)) << t.dump();
}

// Each way of reaching a moment: a message box open, another form in front, a trace running.
enum class Moment { Panel, Box, Form, Trace };

// BALL.POV onto the work list, and back to the panel.
bool choose_ball(PtyTerminal& t) {
  t.click(kSetPov.row, kSetPov.col);
  if (!t.wait_for_text("BALL.POV") || !t.settle()) return false;
  t.click(kFirstFile.row, kFirstFile.col);
  t.settle();
  t.click(kAdd.row, kAdd.col);
  t.settle();
  t.click(kReturnToControl.row, kReturnToControl.col);
  return t.wait_for_text(" BALL.POV") && t.settle();
}

bool reach(PtyTerminal& t, Moment m) {
  switch (m) {
    case Moment::Panel:
      return true;
    case Moment::Box:
      t.click(kHelp.row, kHelp.col);
      return t.wait_for_text("PANEL CONTROLS Help") && t.settle();
    case Moment::Form:
      t.click(kSetPath.row, kSetPath.col);
      return t.wait_for_text("LIBRARY PATHS") && t.settle();
    case Moment::Trace:
      // QWKTRACE: the tracer sleeps a while with the terminal handed to it.
      if (!choose_ball(t)) return false;
      t.click(kQuickTrace.row, kQuickTrace.col);
      return t.wait_for([&] { return !t.alt_screen(); });
  }
  return false;
}

TEST_F(FaultsTerminal, AnEndingSignalAtAnyMomentEndsItWithTheTerminalRestored) {
  const struct {
    int sig;
    Moment moment;
    const char* what;
  } cases[] = {
      {SIGTERM, Moment::Box, "SIGTERM under a message box"},
      {SIGHUP, Moment::Box, "SIGHUP under a message box"},
      {SIGTERM, Moment::Form, "SIGTERM on the library paths form"},
      {SIGHUP, Moment::Form, "SIGHUP on the library paths form"},
      {SIGINT, Moment::Panel, "SIGINT on the panel"},
      {SIGINT, Moment::Box, "SIGINT under a message box"},
      {SIGTERM, Moment::Trace, "SIGTERM while a trace runs: it ends when the tracer has"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<PtyTerminal> t = open({{"ORVALIS_STANDIN_SLEEP", "1"}});
    ASSERT_TRUE(t);
    ASSERT_TRUE(reach(*t, c.moment)) << t->dump();
    t->signal(c.sig);
    EXPECT_EQ(t->wait_exit(5s), 128 + c.sig) << t->dump();
    expect_terminal_restored(*t);
    expect_no_sanitizer_report(*t);
  }
}

// A crash (the signals the sanitizers leave to the program) writes the prepared restore bytes
// and the shell's modes back before the default action ends it.
TEST_F(FaultsTerminal, ACrashGivesTheTerminalBackBeforeItEnds) {
  const struct {
    int sig;
    Moment moment;
    const char* what;
  } cases[] = {
      {SIGABRT, Moment::Panel, "SIGABRT on the panel"},
      {SIGABRT, Moment::Form, "SIGABRT on the library paths form"},
      {SIGILL, Moment::Box, "SIGILL under a message box"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<PtyTerminal> t = open();
    ASSERT_TRUE(t);
    ASSERT_TRUE(reach(*t, c.moment)) << t->dump();
    t->signal(c.sig);
    EXPECT_EQ(t->wait_exit(5s), 128 + c.sig) << t->dump();
    expect_terminal_restored(*t);
  }
}

// A tracer that switches every mode it can and leaves them so: the panel draws itself again
// in its own modes, and its exit gives the terminal back as it was found.
TEST_F(FaultsTerminal, ATracerLeavingEveryModeOnStillGetsTheTerminalBack) {
  const std::string mess =
      "\x1b(0\x1b)0\x0e"                   // line drawing in G0 and G1, G1 shifted in
      "\x1b[?1h\x1b="                      // application cursor keys and keypad
      "\x1b[?2004h\x1b[?1004h"             // bracketed paste, focus reports
      "\x1b[?1000h\x1b[?1002h\x1b[?1003h"  // every mouse mode
      "\x1b[?1005h\x1b[?1006h\x1b[?1015h"  // every mouse encoding
      "\x1b[?25l\x1b[?1049h";              // cursor hidden, alternate screen
  std::unique_ptr<PtyTerminal> t = open({{"ORVALIS_STANDIN_SAY", mess}});
  ASSERT_TRUE(t);
  ASSERT_TRUE(choose_ball(*t)) << t->dump();
  t->mark();
  t->click(kQuickTrace.row, kQuickTrace.col);
  ASSERT_TRUE(t->wait_for([&] {
    const std::string& out = t->raw_output_since_mark();
    const std::size_t at = out.find(mess);
    return at != std::string::npos && out.find("Orvalis 2.0", at) != std::string::npos;
  })) << t->dump();
  // Drawn in ASCII again: the letters are letters, not line-drawing glyphs.
  ASSERT_TRUE(t->wait_for_text("<< LIBRARY PATHS >>")) << t->dump();
  t->click(kExit.row, kExit.col);
  EXPECT_EQ(t->wait_exit(), 0) << t->dump();
  expect_terminal_restored(*t);
}

TEST_F(FaultsTerminal, CtrlCInThePanelIsAnOrdinaryKey) {
  std::unique_ptr<PtyTerminal> t = open();
  ASSERT_TRUE(t);
  const std::string before = look(*t);
  t->key("C-c");
  t->settle();
  ASSERT_TRUE(t->alive()) << t->dump();
  EXPECT_EQ(look(*t), before);
  expect_keys_answer(*t);
  t->click(kExit.row, kExit.col);
  EXPECT_EQ(t->wait_exit(), 0) << t->dump();
  expect_terminal_restored(*t);
}

// The state letter of a process in /proc: R, S, T (stopped), ...
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
}

// The one child of a process, or -1.
pid_t only_child(pid_t pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = -1;
  return list >> child ? child : -1;
}

// Ctrl-Z from a shell with job control: the program gives the terminal back and stops;
// "fg" continues it, and it draws its whole screen again and answers as before.
TEST_F(FaultsTerminal, CtrlZStopsItAndFgBringsTheWholeScreenBack) {
  const std::string script =
      "set -m; \"$0\"; echo \"stopped:$?\"; read -r go; fg; echo \"ended:$?\"; read -r go";
  std::unique_ptr<PtyTerminal> t =
      open({}, "/bin/bash", {"--norc", "--noprofile", "-c", script, ORVALIS2_BIN});
  ASSERT_TRUE(t);
  const pid_t panel = only_child(t->pid());
  ASSERT_GT(panel, 0);
  t->click(5, 62);  // Continue Trace checked: something the resume must keep
  ASSERT_TRUE(t->wait_for([&] { return t->text_at(5, 58, 3) == "[X]"; })) << t->dump();
  t->settle();
  const std::string before = look(*t);

  t->key("C-z");
  ASSERT_TRUE(t->wait_for_text("stopped:148")) << t->dump();
  EXPECT_TRUE(t->wait_for([&] { return process_state(panel) == 'T'; }, 2s))
      << "state " << process_state(panel);
  expect_terminal_restored(*t);

  t->send("\r");  // the shell reads its line and runs fg, which continues the program
  ASSERT_TRUE(t->wait_for_text("Orvalis 2.0")) << t->dump();
  ASSERT_TRUE(t->settle()) << t->dump();
  EXPECT_TRUE(t->alt_screen());
  EXPECT_TRUE(t->mouse_reporting());
  EXPECT_EQ(look(*t), before) << "the whole screen is drawn again\n" << t->dump();
  expect_keys_answer(*t);

  t->click(kExit.row, kExit.col);
  ASSERT_TRUE(t->wait_for_text("ended:0")) << t->dump();
  expect_terminal_restored(*t);
  t->send("\r");
  EXPECT_EQ(t->wait_exit(), 0) << t->dump();
}

// With "Error On" the panel waits for a key after a trace. The tracer may have left mouse
// reporting on (POV-Ray does), so mouse reports can stand in the input before the key:
// they are no key, but the key that comes with them in one read still is.
TEST_F(FaultsTerminal, AKeyReadTogetherWithAMouseReportEndsTheWaitAfterATrace) {
  std::unique_ptr<PtyTerminal> t = open();
  ASSERT_TRUE(t);
  ASSERT_TRUE(choose_ball(*t)) << t->dump();
  t->click(11, 66);  // Error On
  ASSERT_TRUE(t->wait_for([&] { return t->text_at(11, 58, 3) == "[X]"; })) << t->dump();
  t->click(kQuickTrace.row, kQuickTrace.col);
  ASSERT_TRUE(t->wait_for_text("any key: back to the panel")) << t->dump();
  t->settle(100ms);

  t->send(PtyTerminal::sgr_mouse(35, 5, 5, true) + "x");  // a motion report, then x
  EXPECT_TRUE(t->wait_for([&] { return t->alt_screen(); }, 1s))
      << "the key was taken for part of the mouse report\n"
      << t->dump();
  if (!t->alt_screen()) {
    t->settle(100ms);
    t->send("x");
  }
  ASSERT_TRUE(t->wait_for_text("Orvalis 2.0")) << t->dump();
  t->settle();
  expect_keys_answer(*t);
}

// Without a shell that could continue it (the program leads its own session here, so its
// process group is orphaned), the kernel does not stop it: Ctrl-Z gives the terminal back
// for a moment, and the program goes on with its screen whole.
TEST_F(FaultsTerminal, CtrlZWithNoShellToResumeItGoesOn) {
  std::unique_ptr<PtyTerminal> t = open();
  ASSERT_TRUE(t);
  const std::string before = look(*t);
  t->key("C-z");
  t->settle(300ms);
  ASSERT_TRUE(t->alive()) << t->dump();
  EXPECT_TRUE(t->wait_for([&] { return look(*t) == before; })) << t->dump();
  EXPECT_TRUE(t->alt_screen());
  expect_keys_answer(*t);
}

// The overwrite question over the library paths form, with the desktop around them: a
// terminal too small shows the notice; back at full size the form, the box and its focus
// (Cancel, so Enter keeps the old file) are all as they were.
TEST_F(FaultsTerminal, AResizeUnderABoxOverASmallerFormKeepsBoth) {
  std::unique_ptr<PtyTerminal> t = open();
  ASSERT_TRUE(t);
  ASSERT_TRUE(reach(*t, Moment::Form)) << t->dump();
  t->click(kWriteDef.row, kWriteDef.col);
  ASSERT_TRUE(t->wait_for_text("File already exists! Overwrite?")) << t->dump();
  t->settle();
  const std::string before = t->screen_text();
  ASSERT_NE(before.find("\u2591"), std::string::npos) << "the desktop shows\n" << t->dump();

  for (const auto& [rows, cols] : {std::pair{24, 80}, std::pair{25, 79}, std::pair{10, 40}}) {
    t->resize(rows, cols);
    ASSERT_TRUE(t->wait_for_text("80x25")) << t->dump();
    t->resize(25, 80);
    ASSERT_TRUE(t->wait_for_text("File already exists! Overwrite?")) << t->dump();
    t->settle();
    EXPECT_EQ(t->screen_text(), before) << rows << "x" << cols << "\n" << t->dump();
  }
  const std::string old = dir_.read("POVRAY.DEF");
  t->key("Enter");
  ASSERT_TRUE(t->wait_for_no_text("File already exists! Overwrite?")) << t->dump();
  t->settle();
  EXPECT_TRUE(t->find_text("LIBRARY PATHS")) << t->dump();
  EXPECT_EQ(dir_.read("POVRAY.DEF"), old) << "Cancel had the focus";
}

// Terminals with fewer abilities: the panel is usable from the keyboard in each, EXIT ends
// it with status 0, and the terminal is given back.
TEST_F(FaultsTerminal, FewerColoursNoMouseOrNoUtf8StillWork) {
  const struct {
    const char* what;
    Env env;
    bool colour, mouse, utf8;
  } cases[] = {
      {"TERM=xterm, 8 colours", {{"TERM", "xterm"}}, true, true, true},
      {"TERM=vt100, no colour, no mouse", {{"TERM", "vt100"}}, false, false, true},
      {"LANG=C, not UTF-8", {{"LANG", "C"}, {"LC_ALL", "C"}}, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<PtyTerminal> t = open(c.env);
    ASSERT_TRUE(t);
    // The caption row: magenta where there are colours, the caption in any case; the SET
    // button's frame drawn with line-drawing characters either way.
    EXPECT_EQ(t->text_at(0, 34, 11), "Orvalis 2.0") << t->dump();
    EXPECT_EQ(t->cell(0, 34).bg, c.colour ? 5 : -1) << t->dump();
    EXPECT_EQ(t->text_at(2, 23, 5), "\u250C\u2500\u2500\u2500\u2510") << t->dump();
    EXPECT_EQ(t->mouse_reporting(), c.mouse);
    if (!c.utf8) {
      const std::string& out = t->raw_output_since_mark();
      const bool high = std::any_of(out.begin(), out.end(), [](char ch) { return ch & 0x80; });
      EXPECT_FALSE(high) << "no byte beyond ASCII is sent outside UTF-8";
    }
    // Tab eleven times from the first SET reaches the verbose toggle; once more, EXIT.
    for (int i = 0; i < 12; ++i) t->key("Tab");
    t->settle();
    t->key("Enter");
    EXPECT_EQ(t->wait_exit(), 0) << t->dump();
    expect_terminal_restored(*t);
    expect_no_sanitizer_report(*t);
  }
}

// A terminal that cannot place the cursor, or that nobody knows: the program says so and
// ends with status 1 before it sends anything to the terminal.
TEST_F(FaultsTerminal, AnUnusableTerminalIsRefusedAndLeftUntouched) {
  const struct {
    const char* term;
    const char* says;
  } cases[] = {
      {"dumb", "orvalis2: the terminal type dumb cannot place the cursor"},
      {"no-such-terminal", "orvalis2: cannot use the terminal type no-such-terminal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    PtyTerminal t({.cwd = dir_.path(), .env = {{"TERM", c.term}}});
    EXPECT_EQ(t.wait_exit(), 1) << t.dump();
    t.settle();
    EXPECT_EQ(t.row_text(0).rfind(c.says, 0), 0u) << t.dump();
    const std::string& out = t.raw_output_since_mark();
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no control sequence was sent";
    expect_terminal_restored(t);
  }
}

}  // namespace
}  // namespace orv::test
