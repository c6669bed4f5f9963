// What comes from outside the panel, through the real program in a terminal: the mouse's
// reports never reach the tracer or the shell, hostile pictures end in an ADVICE, an end
// signal ends the panel while a picture decodes, the preview follows the terminal's size,
// and whatever a tracer leaves on the terminal is undone (under a real tmux).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "panel_e2e.h"
#include "pty_terminal.h"
#include "test_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// A tiny picture the decoder reads whatever the file's name: PPM, 4 x 2, all blue.
std::string small_picture() {
  std::string p = "P6\n4 2\n255\n";
  for (int i = 0; i < 8; ++i) p += std::string("\x00\x00\xff", 3);
  return p;
}

// 81 bytes of a Radiance picture cut inside its first run-length scanline: a decoder
// without an end check reads zeros there for ever.
std::string cut_radiance() {
  std::string p = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 64\n\x02\x02";
  p += std::string("\x00\x40", 2);
  while (p.size() < 81) p += "\x82\x10";
  p.resize(81);
  return p;
}

// A header alone that claims a Targa picture of 23000 x 23000 pixels (2 GB decoded).
std::string huge_targa() {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = static_cast<char>(23000 & 0xff), t[13] = static_cast<char>(23000 >> 8);
  t[14] = t[12], t[15] = t[13];
  t[16] = 24;
  return t;
}

// One value of /proc/<pid>/status in kB, -1 when it cannot be read.
long status_kib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// The children of a process, from /proc (empty when the kernel does not list them).
std::string children_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::string out;
  std::getline(in, out);
  return out;
}

class E2EOutside : public PanelE2E {
 protected:
  void SetUp() override {
    PanelE2E::SetUp();
    dir_.write("scenes/SCENE.POV", "sphere { 0, 1 }\r\n");
    fs::create_directory(plan_dir());
  }
  std::string plan_dir() const { return cwd_ + "/plan"; }
  // The stand-in's settings for the next run of SCENE.POV.
  void plan(const std::string& settings) const {
    std::ofstream(plan_dir() + "/SCENE.POV") << settings << "\n";
  }
  void start_planned(Env env = {}) {
    env.emplace_back("ORVALIS_STANDIN_PLAN", plan_dir());
    start_with_standin(std::move(env));
  }
  // The panel is back after a run: its caption drawn after the command was announced.
  ::testing::AssertionResult panel_back(std::chrono::milliseconds timeout = 10s) {
    if (!t().wait_for(
            [&] {
              const std::string& out = t().raw_output_since_mark();
              const std::size_t at = out.find("povray +iSCENE.POV");
              return at != std::string::npos && out.find("Orvalis 2.0", at) != std::string::npos;
            },
            timeout) ||
        !t().settle())
      return ::testing::AssertionFailure() << "no panel after the trace\n" << t().dump();
    return ::testing::AssertionSuccess();
  }
};

// ---- The mouse

// The fault: the release of the click that started a trace reached the tracer as text
// (`^[[M#j/` on its screen and at the head of its messages): mouse reporting was still on
// during the version question and nothing was drained at the hand-over. Whatever the timing
// of press and release, the tracer reads nothing.
TEST_F(E2EOutside, TheTracerReadsNothingOfTheClickThatStartedIt) {
  const std::string got = cwd_ + "/stdin.log";
  const std::string asked = cwd_ + "/asked-version";
  start_with_standin({{"ORVALIS_STANDIN_READ", got}, {"ORVALIS_STANDIN_VERSION_WAIT", asked}});
  choose_work_files({"SCENE.POV"});
  enum class Timing { OneWrite, ReleaseDuringVersion, HeldDuringTrace };
  const struct {
    const char* what;
    Pos button;
    Timing timing;
  } cases[] = {
      // First: the version is asked once, before the first trace of the session.
      {"release_while_the_version_is_asked", kRayTrace, Timing::ReleaseDuringVersion},
      {"raytrace_press_and_release_in_one_write", kRayTrace, Timing::OneWrite},
      {"qwktrace_press_and_release_in_one_write", kQuickTrace, Timing::OneWrite},
      {"button_held_while_the_tracer_runs", kQuickTrace, Timing::HeldDuringTrace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(got);
    fs::remove(asked);
    t().mark();
    if (c.timing == Timing::OneWrite) {
      t().click(c.button.row, c.button.col);
    } else if (c.timing == Timing::ReleaseDuringVersion) {
      t().press(c.button.row, c.button.col);
      ASSERT_TRUE(t().wait_for([&] { return fs::exists(asked); })) << t().dump();
      t().release(c.button.row, c.button.col);
      fs::remove(asked);
    } else {
      t().press(c.button.row, c.button.col);
      // While the tracer runs no terminal reports the mouse, so no release comes.
      ASSERT_TRUE(t().wait_for([&] { return fs::exists(got); })) << t().dump();
      EXPECT_FALSE(t().mouse_reporting()) << t().dump();
    }
    ASSERT_TRUE(panel_back());
    ASSERT_TRUE(fs::exists(got));
    std::ifstream in(got, std::ios::binary);
    const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, "") << "the tracer read what nobody typed for it";
    if (c.timing == Timing::HeldDuringTrace) t().release(c.button.row, c.button.col);
    t().settle();
  }
}

// The fault: EXIT acts on the press, and the release that followed (in the same write, as a
// touchpad tap or a remote desktop sends it, or just after) stayed in the input for the
// shell, whose next command failed (`bash: 0: command not found`).
TEST(E2EOutsideExit, AnExitClickLeavesNothingForTheShell) {
  for (const bool one_write : {true, false}) {
    SCOPED_TRACE(one_write ? "press_and_release_in_one_write" : "release_just_after_the_press");
    TempDir dir;
    const std::string cwd = fs::canonical(dir.path()).string();
    const std::string shell = std::string(ORVALIS2_BIN) +
                              "; stty raw -echo min 0 time 10; cat > left.log; stty sane;"
                              " echo SHELL READ DONE; sleep 30";
    PtyTerminal t(PtyTerminal::Options{
        .program = "/bin/sh", .args = {"-c", shell}, .cwd = cwd, .env = {{"HOME", cwd}}});
    ASSERT_TRUE(panel_shown(t));
    if (one_write) {
      t.click(kExit.row, kExit.col);
    } else {
      // As a terminal does: the release goes out unless it has already read that mouse
      // reporting is off.
      t.press(kExit.row, kExit.col);
      t.pump();
      if (t.mouse_reporting()) t.release(kExit.row, kExit.col);
    }
    ASSERT_TRUE(t.wait_for_text("SHELL READ DONE", 10s)) << t.dump();
    EXPECT_EQ(dir.read("left.log"), "") << "what the shell would have read";
    EXPECT_FALSE(t.mouse_reporting());
    EXPECT_FALSE(t.alt_screen());
  }
}

// ---- Pictures from outside

// The fault: the preview decoded in the panel's own process without limits: an 18-byte
// Targa header claiming 23000 x 23000 pixels took it to gigabytes, a Radiance picture cut in
// its first scanline spun for ever, a FIFO or an empty file had no answer of its own. Each
// now ends in an ADVICE, and the panel's memory stays as it was.
TEST_F(E2EOutside, HostilePicturesEachEndInAnAdviceWithThePanelsMemoryUnchanged) {
  dir_.write("pictures/huge.tga", huge_targa());
  dir_.write("pictures/cut.hdr", cut_radiance());
  dir_.write("pictures/empty", "");
  ASSERT_EQ(mkfifo((cwd_ + "/pictures/fifo").c_str(), 0644), 0);
  start_planned();
  choose_work_files({"SCENE.POV"});
  const long peak = status_kib(t().pid(), "VmHWM");
  ASSERT_GT(peak, 0);
  const struct {
    const char* picture;
    const char* says;
  } cases[] = {
      {"huge.tga", "it claims"},
      {"cut.hdr", "decoding it took"},
      {"empty", "the file is empty."},
      {"fifo", "Is a named pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    plan(std::string("ORVALIS_STANDIN_PICTURE=") + cwd_ + "/pictures/" + c.picture);
    t().mark();
    t().click(kQuickTrace.row, kQuickTrace.col);
    ASSERT_TRUE(panel_back());
    t().key("F6");
    ASSERT_TRUE(t().wait_for_text("ADVICE", 20s)) << t().dump();
    ASSERT_TRUE(t().wait_for_text(c.says)) << t().dump();
    EXPECT_TRUE(t().find_text("SCENE.png")) << t().dump();
    t().key("Enter");
    ASSERT_TRUE(t().wait_for_no_text("ADVICE")) << t().dump();
    t().settle();
    EXPECT_TRUE(t().find_text("Orvalis 2.0")) << "the panel goes on\n" << t().dump();
  }
  EXPECT_LT(status_kib(t().pid(), "VmHWM") - peak, 32 * 1024) << "no picture came into the panel";
}

// The fault: SIGTERM and SIGHUP only set a flag the input loop read, so while the decoder
// spun the panel could not be ended. The wait for the decoding child watches the flag and
// kills the child.
TEST_F(E2EOutside, AnEndSignalWhileAPictureDecodesEndsThePanelAndTheDecoder) {
  dir_.write("pictures/cut.hdr", cut_radiance());
  start_planned();
  choose_work_files({"SCENE.POV"});
  plan("ORVALIS_STANDIN_PICTURE=" + cwd_ + "/pictures/cut.hdr");
  t().mark();
  t().click(kQuickTrace.row, kQuickTrace.col);
  ASSERT_TRUE(panel_back());
  t().key("F6");
  std::string decoder;
  ASSERT_TRUE(t().wait_for([&] { return !(decoder = children_of(t().pid())).empty(); }))
      << "no decoding child";
  const pid_t child = std::stoi(decoder);
  t().signal(SIGTERM);
  // A generous bound: the decoder alone would spin for its full processor-time limit.
  const std::optional<int> status = t().wait_exit(4s);
  ASSERT_TRUE(status) << t().dump();
  EXPECT_EQ(*status, 128 + SIGTERM);
  EXPECT_FALSE(t().alt_screen());
  EXPECT_TRUE(t().cursor_visible());
  EXPECT_FALSE(t().mouse_reporting());
  const termios modes = t().master_termios();
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_TRUE(t().wait_for([&] { return kill(child, 0) != 0; })) << "the decoder was killed";
}

// ---- The preview and the terminal's size

// The fault: the picture was drawn once; after a change of the terminal's size it stood
// cut off until the key.
TEST_F(E2EOutside, ThePreviewIsDrawnAgainForANewSize) {
  dir_.write("pictures/blue.ppm", small_picture());
  start_planned();
  choose_work_files({"SCENE.POV"});
  plan("ORVALIS_STANDIN_PICTURE=" + cwd_ + "/pictures/blue.ppm");
  t().mark();
  t().click(kQuickTrace.row, kQuickTrace.col);
  ASSERT_TRUE(panel_back());
  t().key("F6");
  ASSERT_TRUE(shows_at(t(), 24, 0, "SCENE.png  4x2  Press any key", 5s)) << t().dump();
  t().resize(30, 100);
  ASSERT_TRUE(shows_at(t(), 29, 0, "SCENE.png  4x2  Press any key", 5s)) << t().dump();
  EXPECT_FALSE(t().find_text("Orvalis 2.0")) << "still the preview";
  t().resize(25, 80);
  ASSERT_TRUE(shows_at(t(), 24, 0, "SCENE.png  4x2  Press any key", 5s)) << t().dump();
  t().type("x");
  ASSERT_TRUE(t().wait_for_text("Orvalis 2.0")) << t().dump();
}

// ---- What a tracer leaves on the terminal

// The fault: under TERM=xterm a tracer that left shift-out on (or line drawing in G0)
// garbled every lower-case letter of the panel until the program ended: the reset after a
// command never sent SI or chose ASCII again.
TEST_F(E2EOutside, ACharacterSetATracerLeftDoesNotGarbleThePanel) {
  const char* cases[] = {"\\033)0\\016", "\\033(0", "\\033)0\\016\\033(0"};
  for (const char* leaves : cases) {
    SCOPED_TRACE(leaves);
    start_with_standin({{"TERM", "xterm"}, {"ORVALIS_STANDIN_EMIT", leaves}});
    choose_work_files({"SCENE.POV"});
    t().move(kQuickTrace.row, kQuickTrace.col);
    t().settle();
    // The text alone: the click moves the focus to QWKTRACE.
    const std::string before = t().screen_text();
    t().mark();
    t().click(kQuickTrace.row, kQuickTrace.col);
    ASSERT_TRUE(panel_back());
    EXPECT_EQ(t().screen_text(), before) << t().dump();
    t().click(kExit.row, kExit.col);
    ASSERT_TRUE(t().wait_exit());
  }
}

// The faults: on TERM=vt100, which can hide no cursor, the cursor rested wherever the last
// partial update ended; and with no alternate screen EXIT left the panel's frame and the
// pointer on the user's screen.
TEST_F(E2EOutside, OnAVt100TheCursorRestsInOnePlaceAndExitLeavesAClearScreen) {
  start({{"TERM", "vt100"}});
  const Pos corner{24, 79};
  EXPECT_EQ(t().cursor(), corner) << t().dump();
  // vt100 reports no mouse: the keyboard from the first SET through the tab order to EXIT,
  // ticking Continue on the way: each focus move and each tick a partial update. A button
  // asks for no cursor (it rests in the corner); a check box asks for it at its box.
  const bool check_box[13] = {false, false, false, false, true, true, true,
                              true,  false, false, true,  true, false};
  for (int tab = 1; tab <= 12; ++tab) {
    t().key("Tab");
    t().settle();
    if (check_box[tab])
      EXPECT_EQ(t().cursor().col, 59) << "after Tab " << tab << "\n" << t().dump();
    else
      EXPECT_EQ(t().cursor(), corner) << "after Tab " << tab << "\n" << t().dump();
    if (tab == 4) {
      t().key("Space");
      t().settle();
      EXPECT_EQ(t().text_at(5, 58, 3), "[X]") << t().dump();
    }
  }
  t().key("Enter");
  ASSERT_TRUE(t().wait_exit());
  std::string text = t().screen_text();
  std::erase_if(text, [](char ch) { return ch == ' ' || ch == '\n'; });
  EXPECT_EQ(text, "") << t().dump();
}

// The fault: in rxvt-unicode only the first click worked. After a press and release urxvt
// reports each move with button 1's code and the motion bit (SGR 32), ncurses passed the first
// on as a press and every later press as a move (its reading keeps a button state of its own),
// so no later press and release made a click. The bytes are those urxvt 9.30 sends in the
// SGR encoding for clicks with moves between: each move after a click as button 1 with the
// motion bit (32).
TEST_F(E2EOutside, EveryClickLandsWhenMotionReportsNameButtonOne) {
  start();
  const auto urxvt_click = [&](Pos p) {
    t().send(PtyTerminal::sgr_mouse(0, p.row, p.col, true) +
             PtyTerminal::sgr_mouse(0, p.row, p.col, false));
  };
  const auto urxvt_moves = [&](Pos from, Pos to) {
    std::string bytes;
    for (int col = from.col; col != to.col; col += from.col < to.col ? 1 : -1)
      bytes += PtyTerminal::sgr_mouse(32, from.row, col, true);
    for (int row = from.row; row != to.row; row += from.row < to.row ? 1 : -1)
      bytes += PtyTerminal::sgr_mouse(32, row, to.col, true);
    t().send(bytes + PtyTerminal::sgr_mouse(32, to.row, to.col, true));
  };
  const struct {
    Pos at;
    int row;
    const char* box;
  } clicks[] = {
      {{4, 64}, 4, "[X]"}, {{5, 64}, 5, "[X]"}, {{4, 66}, 4, "[ ]"},
      {{5, 63}, 5, "[ ]"}, {{5, 65}, 5, "[X]"},
  };  // on the labels: the pointer's cell hides what it stands on
  Pos was{12, 30};
  for (const auto& c : clicks) {
    urxvt_moves(was, c.at);
    urxvt_click(c.at);
    was = c.at;
    EXPECT_TRUE(t().wait_for([&] { return t().text_at(c.row, 58, 3) == c.box; }))
        << "row " << c.row << " should show " << c.box << "\n"
        << t().dump();
  }
  urxvt_moves(was, kExit);
  urxvt_click(kExit);
  EXPECT_TRUE(t().wait_exit()) << t().dump();
}

// ---- The hand-back

// The faults: every hand-back ended with origin mode off, which moves the cursor home, so the
// "Error On" question was written on the top row, over the tracer's first lines; a tracer's
// autowrap off outlived EXIT; so did a window title it set. Now the question stands on the
// row below the tracer's last line, where its cursor was, autowrap is on after EXIT, and the
// title is pushed before the first hand-over and popped at EXIT.
TEST_F(E2EOutside, TheQuestionAfterATraceStandsBelowTheTracersLastLine) {
  const struct {
    const char* what;
    const char* leaves;  // a printf format, after its lines
  } cases[] = {
      {"plain_lines", ""},
      {"autowrap_off", "\\033[?7l"},
      {"a_window_title", "\\033]2;the tracer's title\\007"},
      {"cursor_hidden_and_keypad_on", "\\033[?25l\\033[?1h\\033="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start_with_standin(
        {{"ORVALIS_STANDIN_EMIT",
          std::string("first line\\r\\nsecond line\\r\\nlast line\\r\\n") + c.leaves}});
    choose_work_files({"SCENE.POV"});
    t().click(11, 66);  // Error On
    t().settle();
    t().mark();
    t().click(kQuickTrace.row, kQuickTrace.col);
    ASSERT_TRUE(t().wait_for_text("any key: back to the panel")) << t().dump();
    t().settle();
    const std::optional<Pos> last = t().find_text("last line");
    const std::optional<Pos> question = t().find_text("SCENE.POV done");
    ASSERT_TRUE(last && question) << t().dump();
    EXPECT_EQ(question->row, last->row + 1) << t().dump();
    EXPECT_EQ(question->col, 0);
    EXPECT_EQ(t().find_text("first line")->row, last->row - 2) << "nothing written over";
    const std::string handed = t().raw_output_since_mark();
    EXPECT_LT(handed.find("\033[22;0t"), handed.find("povray +iSCENE.POV")) << "title pushed";
    t().key("Enter");
    ASSERT_TRUE(t().wait_for_text("<< LIBRARY PATHS >>")) << t().dump();
    t().settle();
    t().mark();
    t().click(kExit.row, kExit.col);
    ASSERT_TRUE(t().wait_exit());
    EXPECT_TRUE(t().modes().private_mode(7)) << "autowrap on after EXIT";
    EXPECT_FALSE(t().modes().private_mode(6)) << "origin mode off";
    const std::string exit_bytes = t().raw_output_since_mark();
    EXPECT_NE(exit_bytes.find("\033[23;0t"), std::string::npos) << "title popped at EXIT";
    EXPECT_EQ(exit_bytes.find("\033[?6l"), std::string::npos) << "no cursor move at EXIT";
  }
}

// Under a real tmux

// A tmux server of the test's own, ended with it.
class Tmux {
 public:
  Tmux() : socket_("orvalis-outside-" + std::to_string(getpid())) {}
  ~Tmux() {
    run("kill-server");
    std::error_code ec;
    if (!path_.empty()) fs::remove(path_, ec);
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Runs a tmux command on the server; its standard output.
  std::string run(const std::string& args) const {
    const std::string command = "tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buf[4096];
      while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
      pclose(p);
    }
    return out;
  }
  void start(const std::string& cwd, const std::string& command) {
    run("new-session -d -s o -x 80 -y 25 -c '" + cwd + "' '" + command + "'");
    run("set-option -t o status off");
    path_ = run("display-message -p -t o '#{socket_path}'");
    while (!path_.empty() && path_.back() == '\n') path_.pop_back();
  }
  std::string pane() const { return run("capture-pane -p -t o"); }
  // The pane's modes, e.g. "#{mouse_utf8_flag}".
  std::string flags(const std::string& format) const {
    std::string out = run("display-message -p -t o '" + format + "'");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  bool shows(const std::string& text, std::chrono::milliseconds timeout = 10s) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // Waits until the pane shows the same text twice in a row, 200 ms apart; that text.
  std::string settled() const {
    std::string last = pane();
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(200ms);
      std::string now = pane();
      if (now == last) return now;
      last = std::move(now);
    }
    return last;
  }
  // Bytes as typed into the pane: an SGR mouse report is what a terminal sends for a click.
  void send(const std::string& bytes) const {
    std::string hex;
    for (unsigned char b : bytes) {
      char h[4];
      std::snprintf(h, sizeof h, " %02x", b);
      hex += h;
    }
    run("send-keys -t o -H" + hex);
  }
  void click(Pos p) const {
    send(PtyTerminal::sgr_mouse(0, p.row, p.col, true) +
         PtyTerminal::sgr_mouse(0, p.row, p.col, false));
  }
  void move(Pos p) const { send(PtyTerminal::sgr_mouse(35, p.row, p.col, true)); }

  // SCENE.POV, the first file of WORK FILES, onto the work list with the mouse, and back on
  // the panel, which names it.
  void choose_first_work_file() const {
    click(kSetPov);
    ASSERT_TRUE(shows("WORK FILES")) << pane();
    settled();
    click({kFilesTop, kFilesLeft + 1});
    settled();
    click(kAdd);
    settled();
    click(kReturnToControl);
    ASSERT_TRUE(shows("Name: SCENE.POV")) << pane();
  }

 private:
  std::string socket_, path_;
};

// The faults: a tracer that left shift-out on garbled every lower-case letter of the panel
// (under TERM=xterm the reset never sent SI); one that ended inside a device-control string
// left tmux swallowing all the panel drew afterwards; the UTF-8 mouse encoding and origin
// mode stayed on after EXIT. After the trace the panel stands as before it, and after EXIT
// the shell's text reads right and no mode is left on.
TEST(E2EOutsideTmux, WhatATracerLeftOnTheTerminalIsUndone) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  const struct {
    const char* what;
    const char* leaves;  // a printf format
  } cases[] = {
      {"shift_out_with_line_drawing_in_g1", "\\033)0\\016"},
      {"line_drawing_in_g0", "\\033(0"},
      {"utf8_mouse_encoding", "\\033[?1000h\\033[?1005h"},
      {"origin_mode_in_a_scrolling_region", "\\033[5;20r\\033[?6h"},
      {"an_open_device_control_string", "\\033P1$q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string cwd = fs::canonical(dir.path()).string();
    std::string leaves;  // as it stands between double quotes in the pane's command
    for (const char* p = c.leaves; *p != '\0'; ++p)
      leaves += *p == '$' ? std::string("\\$") : std::string(1, *p);
    dir.write("POVRAY.DEF", "+l \r\n+l" + cwd + "/scenes \r\n");
    dir.write("scenes/SCENE.POV", "sphere { 0, 1 }\r\n");
    Tmux tmux;
    tmux.start(cwd, "env TERM=xterm LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME=" + cwd +
                        " PATH=" + path_with_standin() + " ORVALIS_STANDIN_LOG=" + cwd +
                        "/args.log ORVALIS_STANDIN_EMIT=\"" + leaves + "\" sh -c \"" +
                        ORVALIS2_BIN + "; echo after exit: abc xyz; sleep 60\"");
    ASSERT_TRUE(tmux.shows("Orvalis 2.0")) << tmux.pane();
    tmux.settled();
    // SCENE.POV onto the work list with the mouse.
    ASSERT_NO_FATAL_FAILURE(tmux.choose_first_work_file());
    tmux.move(kQuickTrace);
    const std::string before = tmux.settled();

    tmux.click(kQuickTrace);
    ASSERT_TRUE(tmux.shows("povray +iSCENE.POV") || fs::exists(cwd + "/args.log")) << tmux.pane();
    ASSERT_TRUE(tmux.shows("Orvalis 2.0")) << tmux.pane();
    EXPECT_EQ(tmux.settled(), before) << "the panel drawn as it was";
    EXPECT_EQ(tmux.flags("#{mouse_utf8_flag}#{origin_flag}"), "00");
    EXPECT_EQ(tmux.flags("#{mouse_sgr_flag}#{alternate_on}"), "11") << "the panel's own modes";

    tmux.click(kExit);
    ASSERT_TRUE(tmux.shows("after exit:")) << tmux.pane();
    EXPECT_TRUE(tmux.shows("after exit: abc xyz", 2s)) << "the shell's letters read right\n"
                                                       << tmux.pane();
    EXPECT_EQ(tmux.flags("#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}"
                         "#{mouse_utf8_flag}#{mouse_sgr_flag}#{origin_flag}#{alternate_on}"),
              "0000000");
  }
}

// Under tmux: the "Error On" question stands on the row below the tracer's last line (it was
// written on the top row), and after EXIT autowrap is on and the pane's title is the one it
// had before, though the tracer switched autowrap off and set a title of its own.
TEST(E2EOutsideTmux, TheHandBackLeavesTheCursorAndGivesTheTitleBack) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  TempDir dir;
  const std::string cwd = fs::canonical(dir.path()).string();
  dir.write("POVRAY.DEF", "+l \r\n+l" + cwd + "/scenes \r\n");
  dir.write("scenes/SCENE.POV", "sphere { 0, 1 }\r\n");
  // As a shell sets it: the title first, then the program.
  dir.write("run.sh", std::string("printf '\\033]2;the user title\\007'\n") + ORVALIS2_BIN +
                          "\necho after exit\nsleep 60\n");
  Tmux tmux;
  tmux.start(cwd, "env TERM=xterm LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME=" + cwd +
                      " PATH=" + path_with_standin() + " ORVALIS_STANDIN_LOG=" + cwd +
                      "/args.log ORVALIS_STANDIN_EMIT=\"first line\\\\r\\\\nlast line\\\\r\\\\n"
                      "\\\\033[?7l\\\\033]2;set by the tracer\\\\007\" sh " +
                      cwd + "/run.sh");
  ASSERT_TRUE(tmux.shows("Orvalis 2.0")) << tmux.pane();
  tmux.settled();
  ASSERT_EQ(tmux.flags("#{pane_title}"), "the user title");
  ASSERT_NO_FATAL_FAILURE(tmux.choose_first_work_file());
  tmux.settled();
  tmux.click({11, 66});  // Error On
  tmux.settled();
  tmux.click(kQuickTrace);
  ASSERT_TRUE(tmux.shows("any key: back to the panel")) << tmux.pane();
  const std::string pause = tmux.settled();
  std::vector<std::string> rows;
  for (std::size_t from = 0; from <= pause.size();) {
    const std::size_t nl = std::min(pause.find('\n', from), pause.size());
    rows.push_back(pause.substr(from, nl - from));
    from = nl + 1;
  }
  std::size_t last = rows.size(), question = rows.size();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].starts_with("last line")) last = r;
    if (rows[r].starts_with("SCENE.POV done")) question = r;
  }
  ASSERT_LT(last, rows.size()) << pause;
  EXPECT_EQ(question, last + 1) << pause;
  EXPECT_EQ(tmux.flags("#{pane_title}"), "set by the tracer");
  tmux.send("\r");
  ASSERT_TRUE(tmux.shows("Orvalis 2.0")) << tmux.pane();
  tmux.settled();
  tmux.click(kExit);
  ASSERT_TRUE(tmux.shows("after exit")) << tmux.pane();
  tmux.settled();
  EXPECT_EQ(tmux.flags("#{wrap_flag}#{origin_flag}"), "10") << "autowrap on";
  EXPECT_EQ(tmux.flags("#{pane_title}"), "the user title");
}

}  // namespace
}  // namespace orv::test
