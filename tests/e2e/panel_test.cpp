// The main panel through the real program in a pseudo-terminal: how it is drawn, its help
// box, the keyboard, and how the program ends, by EXIT, by a signal or at once on a bad
// command line, giving the terminal back each time.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../panel_help.h"
#include "panel_e2e.h"
#include "pty_terminal.h"
#include "terminal_checks.h"
#include "test_support.h"

namespace orv::test {
namespace {

// The panel stands at the top-left corner.
constexpr Pos kHelpButton = centre(0, 0, 18, 58, 3, 8);
constexpr Pos kExitButton = centre(0, 0, 18, 69, 3, 8);

// A command button: the first cell of its caption on the screen, and its colour.
struct Button {
  Pos caption;
  int bg;
};
constexpr Button kSetPath{{3, 24}, 2}, kSetPov{{7, 24}, 2}, kSetDis{{16, 24}, 2},
    kSetTr{{12, 51}, 2}, kHelp{{20, 61}, 6};

// Starts the program in `dir` and waits until the panel is drawn; nullptr when it is not.
std::unique_ptr<PtyTerminal> open_panel(const TempDir& dir) {
  auto t = std::make_unique<PtyTerminal>(PtyTerminal::Options{.cwd = dir.path()});
  if (const ::testing::AssertionResult shown = panel_shown(*t); !shown) {
    ADD_FAILURE() << shown.message();
    return nullptr;
  }
  return t;
}

// The program in a fresh working directory holding a POVRAY.DEF, once the panel is drawn.
class E2EPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("POVRAY.DEF", "+l/usr/share/povray-3.7/include \r\n+l/tmp \r\n");
    t_ = open_panel(dir_);
    ASSERT_TRUE(t_);
  }

  PtyTerminal& t() { return *t_; }

  // Whether a button shows the focus: its caption inverted, in the button's colour on the
  // caption colour (black).
  bool focused(const Button& b) const {
    const Cell c = t_->cell(b.caption.row, b.caption.col);
    return c.fg == b.bg && c.bg == 0;
  }

  TempDir dir_;
  std::unique_ptr<PtyTerminal> t_;
};

// The number of screen cells a UTF-8 text takes (no wide characters on the panel).
int width_of(std::string_view text) {
  int cells = 0;
  for (unsigned char ch : text) cells += (ch & 0xC0) != 0x80;
  return cells;
}

TEST_F(E2EPanel, OpensAsDrawn) {
  const struct {
    int row, col;
    const char* text;
    int fg, bg;
  } cells[] = {
      {0, 34, "Orvalis 2.0", 15, 5},  // the caption row, magenta at load
      {0, 1, " ", 15, 5},
      {0, 78, " ", 15, 5},
      {2, 1, "<< LIBRARY PATHS >>", 0, 14},  // Label1 at (1, 0)
      {3, 1, ".Inc:", 0, 14},
      {3, 6, "ay-3.7/include", 0, 3},  // the last 14 characters of IncDir
      {3, 24, "SET", 2, 0},            // SetPath_Cmd, focused first: caption inverted
      {2, 23, "┌───┐", 0, 2},
      {7, 24, "SET", 0, 2},  // SetPov_Cmd: caption in setting 4, black
      {6, 23, "┌───┐", 0, 2},
      {2, 31, "<<   TRACE    >>", 0, 4},
      {2, 59, "<<   TOGGLES   >>", 0, 9},
      {4, 58, "[ ] Display Trace", 0, 7},
      {13, 69, "┌────────┐", 0, 15},  // RT_Cmd, rows 13 to 15, cols 69 to 78
      {14, 69, "│RAYTRACE│", 0, 15},
      {15, 69, "└────────┘", 0, 15},
      {14, 59, "QWKTRACE", 0, 15},
      {20, 72, "EXIT", 0, 12},
      {20, 61, "Help", 0, 6},
      {22, 1, "══════════", 0, 7},  // Label33, the horizontal double line
      {23, 1, " Write .CFG", 0, 10},
      {23, 16, " Load .CFG", 0, 10},
      {23, 32, " About...", 0, 10},
      {23, 49, "Message: Trace", 0, 13},
      {23, 64, "   ", 1, 15},  // TrNum_Lbl, empty until a trace
      {23, 67, " Complete", 0, 13},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(t().text_at(c.row, c.col, width_of(c.text)), c.text);
    for (int col = c.col; col < c.col + width_of(c.text); ++col) {
      EXPECT_EQ(t().cell(c.row, col).fg, c.fg) << "col " << col;
      EXPECT_EQ(t().cell(c.row, col).bg, c.bg) << "col " << col;
    }
  }
  // The vertical double lines, Label29 and Label30, from row 2 to row 21.
  for (int row = 2; row <= 21; ++row) {
    EXPECT_EQ(t().text_at(row, 29, 1), "║") << "row " << row;
    EXPECT_EQ(t().text_at(row, 56, 1), "║") << "row " << row;
  }
  // The nearest xterm-256 colours, whatever the terminal's theme: bright white on magenta.
  EXPECT_EQ(t().cell(0, 34).fg_index, 231);
  EXPECT_EQ(t().cell(0, 34).bg_index, 127);
  // The panel covers the whole desktop: no fill character is left anywhere.
  EXPECT_EQ(t().screen_text().find("░"), std::string::npos);
  if (HasFailure()) ADD_FAILURE() << t().dump();
}

TEST_F(E2EPanel, HelpOpensItsBoxWithTheMouseAndEnterClosesIt) {
  t().key("BackTab");  // the focus to Help, the last of the tab order, as the click puts it
  t().move(kHelpButton.row, kHelpButton.col);
  ASSERT_TRUE(t().wait_for([&] { return focused(kHelp); })) << t().dump();
  t().settle();
  const std::string before = t().screen_text();

  t().click(kHelpButton.row, kHelpButton.col);
  ASSERT_TRUE(t().wait_for_text("PANEL CONTROLS Help")) << t().dump();
  t().settle();
  const std::optional<Pos> first = t().find_text(kPanelHelp[0]);
  ASSERT_TRUE(first) << t().dump();
  // One line a row, left-aligned, the empty ninth line included; padded to the widest.
  for (std::size_t i = 0; i < kPanelHelp.size(); ++i) {
    EXPECT_EQ(t().text_at(first->row + static_cast<int>(i), first->col, 43),
              kPanelHelp[i] + std::string(43 - kPanelHelp[i].size(), ' '))
        << "line " << i + 1;
  }
  EXPECT_TRUE(t().find_text("OK")) << t().dump();
  EXPECT_EQ(t().bells(), 0) << "a help box comes without the beep";

  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("PANEL CONTROLS Help")) << t().dump();
  t().settle();
  EXPECT_EQ(t().screen_text(), before) << t().dump();
}

TEST_F(E2EPanel, TabMovesTheFocusAndSpaceTogglesACheckBox) {
  // The first four buttons of the tab order, then back one and on again.
  const Button buttons[] = {kSetPath, kSetPov, kSetDis, kSetTr};
  const struct {
    const char* key;
    int focus;  // index into buttons
  } steps[] = {{"Tab", 1}, {"Tab", 2}, {"Tab", 3}, {"BackTab", 2}, {"Tab", 3}};
  ASSERT_TRUE(focused(kSetPath)) << t().dump();
  for (const auto& step : steps) {
    t().key(step.key);
    // The whole state at once: the new button focused and every other one not, since the
    // redraw writes the buttons one after the other.
    const auto only_focused = [&] {
      for (int b = 0; b < 4; ++b) {
        if (focused(buttons[b]) != (b == step.focus)) return false;
      }
      return true;
    };
    ASSERT_TRUE(t().wait_for(only_focused)) << step.key << " to button " << step.focus << "\n"
                                            << t().dump();
  }

  // After SetTr_Cmd comes Con_Chk: no button keeps the focus, the cursor is on the box.
  t().key("Tab");
  ASSERT_TRUE(t().wait_for([&] { return !focused(kSetTr); })) << t().dump();
  t().settle();
  EXPECT_EQ(t().cursor().row, 5) << t().dump();
  EXPECT_TRUE(t().cursor_visible());
  const struct {
    const char* key;
    const char* shows;
  } toggles[] = {{"Space", "[X] Continue Trace"},
                 {"Space", "[ ] Continue Trace"},
                 {"Space", "[X] Continue Trace"}};
  for (const auto& toggle : toggles) {
    t().key(toggle.key);
    EXPECT_TRUE(t().wait_for([&] { return t().text_at(5, 58, 18) == toggle.shows; }))
        << toggle.shows << "\n"
        << t().dump();
  }
  EXPECT_EQ(t().text_at(4, 58, 3), "[ ]") << "the other boxes stay as they were";
}

TEST_F(E2EPanel, ExitEndsTheProgramAndGivesTheTerminalBack) {
  t().click(kExitButton.row, kExitButton.col);
  ASSERT_EQ(t().wait_exit(), 0) << t().dump();
  expect_terminal_restored(t());
}

TEST_F(E2EPanel, TheEndSignalsEndItAndGiveTheTerminalBack) {
  const int signals[] = {SIGTERM, SIGHUP};
  for (int sig : signals) {
    SCOPED_TRACE(sig);
    std::unique_ptr<PtyTerminal> t = open_panel(dir_);
    ASSERT_TRUE(t);
    t->signal(sig);
    EXPECT_EQ(t->wait_exit(), 128 + sig) << "ended by the signal, as a shell reports it\n"
                                         << t->dump();
    expect_terminal_restored(*t);
  }
}

TEST_F(E2EPanel, ASmallTerminalShowsTheNoticeAndTheFullSizeBringsAllBack) {
  // Something to keep: a checked box and an open help box.
  t().click(5, 65);  // Con_Chk
  ASSERT_TRUE(t().wait_for([&] { return t().text_at(5, 58, 3) == "[X]"; })) << t().dump();
  t().click(kHelpButton.row, kHelpButton.col);
  ASSERT_TRUE(t().wait_for_text("PANEL CONTROLS Help")) << t().dump();
  t().settle();
  const std::string before = t().screen_text();

  t().resize(20, 60);
  ASSERT_TRUE(t().wait_for_text("80x25")) << t().dump();
  t().settle();
  EXPECT_TRUE(t().find_text("60x20")) << "the notice names the size it has\n" << t().dump();
  EXPECT_FALSE(t().find_text("PANEL CONTROLS Help")) << t().dump();

  t().resize(25, 80);
  ASSERT_TRUE(t().wait_for_text("PANEL CONTROLS Help")) << t().dump();
  t().settle();
  EXPECT_EQ(t().screen_text(), before) << t().dump();

  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("PANEL CONTROLS Help")) << t().dump();
  t().settle();
  EXPECT_EQ(t().text_at(0, 34, 11), "Orvalis 2.0");
  EXPECT_EQ(t().cell(0, 34).bg, 5) << t().dump();
  EXPECT_EQ(t().text_at(5, 58, 18), "[X] Continue Trace") << t().dump();
  EXPECT_EQ(t().screen_text().find("\u2591"), std::string::npos) << t().dump();
}

// Options handled before the screen is taken: each ends the program at once. An argument
// it does not take is named (escaped, as the caller's text) before the usage.
TEST(E2EPanelCommandLine, HelpAndVersionSucceedAndAnythingElseIsAUsageError) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* first_row;   // the start of the screen's first row
    const char* second_row;  // the start of its second row, "" for none
    int rows;                // the rows written
  } cases[] = {
      {{"--help"}, 0, "Orvalis 2.0: a full-screen control panel", "", 22},
      {{"--version"}, 0, "orvalis2 2.", "", 1},
      {{"--bogus"},
       2,
       "orvalis2: unknown option '--bogus'",
       "usage: orvalis2 [--help | --version]",
       2},
      {{"scene.pov"},
       2,
       "orvalis2: unexpected argument 'scene.pov'",
       "usage: orvalis2 [--help | --version]",
       2},
      {{"--\x1b[31mred"},
       2,
       "orvalis2: unknown option '--\\e[31mred'",
       "usage: orvalis2 [--help | --version]",
       2},
      {{"--help", "--version"},
       2,
       "orvalis2: unexpected argument '--version'",
       "usage: orvalis2 [--help | --version]",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    PtyTerminal t({.args = c.args});
    ASSERT_EQ(t.wait_exit(), c.status) << t.dump();
    t.settle();
    EXPECT_EQ(t.row_text(0).rfind(c.first_row, 0), 0u) << t.dump();
    EXPECT_EQ(t.row_text(1).rfind(c.second_row, 0), 0u) << t.dump();
    int written = 0;
    for (int row = 0; row < t.rows(); ++row) {
      if (t.row_text(row).find_first_not_of(' ') != std::string::npos) written = row + 1;
    }
    EXPECT_EQ(written, c.rows) << "every line fits in 80 columns\n" << t.dump();
    EXPECT_FALSE(t.alt_screen());
  }
}

}  // namespace
}  // namespace orv::test
