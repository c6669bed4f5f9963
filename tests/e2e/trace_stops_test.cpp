// Every stop the user makes during a run is honoured, through the real program in a terminal
// with the stand-in tracer: Ctrl-C while it renders, after it rendered (a tracer that exits 0
// on SIGINT), with its terminal's signal keys off, and at the "Error On" pause; Ctrl-Z,
// which stops tracer and panel together as a shell job, and fg, which resumes both; and the
// end of the panel, however it comes, which is the end of the tracer too.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../stand-in/standin_log.h"
#include "panel_e2e.h"
#include "pty_terminal.h"
#include "terminal_checks.h"
#include "test_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

constexpr Pos kErrorOn{11, 66};

// The state letter of a process in /proc: R, S, T (stopped), Z (ended, not reaped); '?'
// when there is no such process.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
}

bool ended(pid_t pid) {
  const char state = process_state(pid);
  return state == '?' || state == 'Z' || state == 'X';
}

// The one child of a process, or -1.
pid_t only_child(pid_t pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = -1;
  return list >> child ? child : -1;
}

// The highest N of the stand-in's "tick N" lines in a text, 0 when there is none.
int last_tick(const std::string& text) {
  int last = 0;
  for (std::size_t at = text.find("tick "); at != std::string::npos;
       at = text.find("tick ", at + 5))
    last = std::max(last, std::atoi(text.c_str() + at + 5));
  return last;
}

class E2EStops : public PanelE2E {
 protected:
  std::vector<standin::Run> runs() const { return standin::read_log(log_path()); }

  // Waits until the stand-in has said "ready", which it does once its traps and its terminal
  // are set.
  ::testing::AssertionResult tracer_ready() {
    if (t().wait_for([&] { return t().raw_output_since_mark().find("ready") != std::string::npos; },
                     10s))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the stand-in never got ready\n" << t().dump();
  }

  void tick_error_on() {
    t().click(kErrorOn.row, kErrorOn.col);
    ASSERT_TRUE(t().wait_for([&] { return t().text_at(11, 58, 3) == "[X]"; })) << t().dump();
    t().settle();
  }
};

// Each way the user stops a run of two scenes, and the WARNING that ends it: the second
// scene never runs. The faults these prevent: a Ctrl-C lost because the tracer exited 0
// after it (POV-Ray does when its render is done), a Ctrl-C lost because the tracer switched
// its terminal's signal keys off (POV-Ray's display does), and Ctrl-C at the pause taken for
// "next scene".
TEST_F(E2EStops, EachStopEndsTheRunAndTheWarningSaysHow) {
  const std::string by_ctrl_c = "B.POV: not started - the run was stopped by Ctrl-C";
  const struct {
    const char* what;
    Env env;
    bool at_pause;
    std::vector<std::string> rows;  // rows of the WARNING, from its first
  } cases[] = {
      {"while it renders, exit 2",
       {{"ORVALIS_STANDIN_ON_INT", "2"}, {"ORVALIS_STANDIN_SLEEP", "60"}},
       false,
       {"2 of 2 traces did not succeed:", "A.POV: povray exit status 2 - stopped by Ctrl-C",
        by_ctrl_c}},
      {"while it renders, dies of SIGINT",
       {{"ORVALIS_STANDIN_SLEEP", "60"}},
       false,
       {"2 of 2 traces did not succeed:", "A.POV: killed by signal 2 - stopped by Ctrl-C",
        by_ctrl_c}},
      {"after it rendered, exit 0",
       {{"ORVALIS_STANDIN_ON_INT", "0"}, {"ORVALIS_STANDIN_SLEEP", "60"}},
       false,
       {"A trace did not succeed:", by_ctrl_c}},
      {"signal keys off",
       {{"ORVALIS_STANDIN_STTY", "raw -isig"},
        {"ORVALIS_STANDIN_ON_INT", "2"},
        {"ORVALIS_STANDIN_SLEEP", "60"}},
       false,
       {"2 of 2 traces did not succeed:", "A.POV: povray exit status 2 - stopped by Ctrl-C",
        by_ctrl_c}},
      {"at the pause",
       {},
       true,
       {"A trace did not succeed:", "B.POV: not started - the run was stopped at the pause"}},
  };
  dir_.write("scenes/A.POV", "//\n");
  dir_.write("scenes/B.POV", "//\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(log_path());
    Env env = c.env;
    env.emplace_back("ORVALIS_STANDIN_SAY", "ready");
    start_with_standin(env);
    choose_work_files({"A.POV", "B.POV"});
    if (c.at_pause) tick_error_on();
    t().mark();
    t().click(kRayTrace.row, kRayTrace.col);
    ASSERT_TRUE(tracer_ready());
    if (c.at_pause) {
      ASSERT_TRUE(t().wait_for_text("any key: next scene, Esc: stop the run", 10s)) << t().dump();
      // The pause reads Ctrl-C as a key once the terminal's signal keys are off.
      ASSERT_TRUE(t().wait_for([&] { return (t().master_termios().c_lflag & ISIG) == 0; }))
          << t().dump();
    }
    t().send("\x03");
    ASSERT_TRUE(t().wait_for_text("F5 shows the tracer's messages.", 10s)) << t().dump();
    ASSERT_TRUE(t().settle()) << t().dump();
    const std::optional<Pos> first = t().find_text(c.rows[0]);
    ASSERT_TRUE(first) << t().dump();
    for (std::size_t i = 1; i < c.rows.size(); ++i)
      EXPECT_EQ(t().text_at(first->row + static_cast<int>(i), first->col,
                            static_cast<int>(c.rows[i].size())),
                c.rows[i])
          << t().dump();
    EXPECT_TRUE(t().find_text("WARNING")) << t().dump();
    EXPECT_EQ(runs().size(), 1u) << "B.POV never ran";
    t().key("Enter");
    ASSERT_TRUE(t().wait_for_no_text("F5 shows")) << t().dump();
    EXPECT_EQ(t().text_at(23, 64, 3), " 1 ") << t().dump();
    t().click(kExit.row, kExit.col);
    EXPECT_EQ(t().wait_exit(), 0) << t().dump();
  }
}

// Ctrl-Z while the tracer runs, from a shell with job control: the tracer's process group
// and the panel both stop, the shell has the terminal back in its own modes; fg continues
// both, the tracer's ticks go on, and when the trace ends the panel draws its whole screen.
// The faults this prevents: Ctrl-Z doing nothing (the tracer's session is its own, where
// the kernel does not stop it), and the panel or the tracer left stopped.
TEST_F(E2EStops, CtrlZStopsTracerAndPanelAndFgResumesBoth) {
  dir_.write("scenes/A.POV", "//\n");
  const std::string script =
      "set -m; \"$0\"; echo \"stopped:$?\"; read -r go; fg; echo \"ended:$?\"; read -r go";
  t_ = std::make_unique<PtyTerminal>(
      PtyTerminal::Options{.program = "/bin/bash",
                           .args = {"--norc", "--noprofile", "-c", script, ORVALIS2_BIN},
                           .cwd = dir_.path(),
                           .env = {{"HOME", cwd_},
                                   {"PATH", path_with_standin()},
                                   {"ORVALIS_STANDIN_LOG", log_path()},
                                   {"ORVALIS_STANDIN_TICKS", "100000"},
                                   {"ORVALIS_STANDIN_ON_INT", "0"}}});
  ASSERT_TRUE(panel_shown(t()));
  const pid_t panel = only_child(t().pid());
  ASSERT_GT(panel, 0);
  choose_work_files({"A.POV"});

  t().mark();
  t().click(kQuickTrace.row, kQuickTrace.col);
  ASSERT_TRUE(t().wait_for(
      [&] { return t().raw_output_since_mark().find("tick 3\r\n") != std::string::npos; }, 10s))
      << t().dump();
  const pid_t tracer = only_child(panel);
  ASSERT_GT(tracer, 0);

  t().key("C-z");
  ASSERT_TRUE(t().wait_for_text("stopped:148", 10s)) << t().dump();
  EXPECT_TRUE(t().wait_for([&] { return process_state(panel) == 'T'; }))
      << "panel " << process_state(panel);
  EXPECT_TRUE(t().wait_for([&] { return process_state(tracer) == 'T'; }))
      << "tracer " << process_state(tracer);
  expect_terminal_restored(t());

  // A few ticks later than the last one before the stop (some may still have been on their
  // way through the tracer's terminal then).
  const std::string next = "tick " + std::to_string(last_tick(t().raw_output_since_mark()) + 5);
  t().mark();
  t().send("\r");  // the shell reads its line and runs fg
  ASSERT_TRUE(t().wait_for(
      [&] { return t().raw_output_since_mark().find(next + "\r\n") != std::string::npos; }, 10s))
      << "the tracer goes on after fg: no " << next << "\n"
      << t().dump();
  EXPECT_NE(process_state(panel), 'T');
  EXPECT_NE(process_state(tracer), 'T');

  // The stand-in ends on Ctrl-C with status 0; the run ends there and the panel comes back.
  t().mark();
  t().send("\x03");
  ASSERT_TRUE(t().wait_for_text("Orvalis 2.0", 10s)) << t().dump();
  ASSERT_TRUE(t().settle()) << t().dump();
  EXPECT_FALSE(t().find_text("WARNING")) << "one scene, done: nothing left undone\n" << t().dump();
  // What it shows is what it draws afresh (a resize makes it draw everything again).
  const std::string shown = snapshot(t());
  t().resize(24, 80);
  ASSERT_TRUE(t().wait_for_text("80x25")) << t().dump();
  t().resize(25, 80);
  ASSERT_TRUE(t().wait_for_text("Orvalis 2.0")) << t().dump();
  ASSERT_TRUE(t().settle()) << t().dump();
  EXPECT_EQ(snapshot(t()), shown) << "the whole screen is drawn again\n" << t().dump();
  EXPECT_TRUE(t().alt_screen());
  EXPECT_TRUE(t().mouse_reporting());
  t().click(kExit.row, kExit.col);
  ASSERT_TRUE(t().wait_for_text("ended:0")) << t().dump();
  expect_terminal_restored(t());
  t().send("\r");
  EXPECT_EQ(t().wait_exit(), 0) << t().dump();
}

// However the panel ends while a tracer runs, the tracer ends with it, also a tracer that
// ignores SIGHUP: an end signal is passed on and followed by SIGKILL after the grace, and a
// panel killed outright (SIGKILL, no handler runs) takes its tracer with it. The fault this
// prevents: a tracer rendering on, unseen, after the panel is gone.
TEST_F(E2EStops, TheTracerEndsWithThePanelHoweverThePanelEnds) {
  dir_.write("scenes/A.POV", "//\n");
  for (const int sig : {SIGHUP, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig);
    fs::remove(log_path());
    start_with_standin({{"ORVALIS_STANDIN_IGNORE", "HUP"},
                        {"ORVALIS_STANDIN_TICKS", "100000"},
                        {"ORVALIS_STANDIN_SAY", "ready"}});
    choose_work_files({"A.POV"});
    const pid_t panel = t().pid();
    t().mark();
    t().click(kQuickTrace.row, kQuickTrace.col);
    ASSERT_TRUE(tracer_ready());
    const pid_t tracer = only_child(panel);
    ASSERT_GT(tracer, 0);
    t().signal(sig);
    EXPECT_EQ(t().wait_exit(10s), 128 + sig) << t().dump();
    EXPECT_TRUE(t().wait_for([&] { return ended(tracer); }, 10s))
        << "the tracer lives on: " << process_state(tracer);
    if (sig != SIGKILL) expect_terminal_restored(t());
  }
}

}  // namespace
}  // namespace orv::test
