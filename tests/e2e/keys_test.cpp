// The keys of every common terminal through the real program: other terminals' Home, End,
// cursor and function keys under TERM=xterm-256color, sequences nobody knows and Alt keys,
// bracketed paste, the function keys on the panel and Esc on an option form; then the panel
// and the editor under each common TERM, and once under a real tmux.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "panel_e2e.h"
#include "pty_terminal.h"
#include "test_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

constexpr Pos kSetDis = centre(0, 0, 9, 22, 3, 5);
constexpr Pos kSaveFile = centre(0, 0, 1, 0, 3, 11);
constexpr int kTextRow = 7, kTextCol = 2;  // the editor's first text cell
constexpr Pos kIncludeBox = {8, 50};       // the library paths form's first text cell

// A scene directory holding SCENE.POV with the given text.
void write_scene(const TempDir& dir, const std::string& text) {
  dir.write("POVRAY.DEF", "+l \r\n+lscenes \r\n");
  dir.write("scenes/SCENE.POV", text);
}

// From the panel through the work files form into the editor on SCENE.POV, by mouse.
::testing::AssertionResult open_editor(PtyTerminal& t) {
  if (!t.wait_for_text("Orvalis 2.0")) return ::testing::AssertionFailure() << t.dump();
  t.settle();
  click(t, kSetPov);
  if (!t.wait_for_text("WORK FILES")) return ::testing::AssertionFailure() << t.dump();
  t.settle();
  std::optional<Pos> file = find_entry(t, kFileListLeft, "SCENE.POV");
  if (!file) return ::testing::AssertionFailure() << "no SCENE.POV\n" << t.dump();
  t.click(file->row, file->col);
  click(t, kAdd);
  if (!t.wait_for([&] { return find_entry(t, kWorkListLeft, "SCENE.POV").has_value(); }))
    return ::testing::AssertionFailure() << t.dump();
  t.settle();
  const Pos entry = *find_entry(t, kWorkListLeft, "SCENE.POV");
  t.click(entry.row, entry.col);
  t.settle();
  click(t, kEdit);
  if (!t.wait_for_text("SAVE FILE")) return ::testing::AssertionFailure() << t.dump();
  t.settle();
  return ::testing::AssertionSuccess();
}

// Saves the editor's text and waits until the file holds something other than `before`.
std::string save(PtyTerminal& t, const TempDir& dir, const std::string& before) {
  click(t, kSaveFile);
  t.wait_for([&] { return dir.read("scenes/SCENE.POV") != before; }, 3s);
  t.settle();
  return dir.read("scenes/SCENE.POV");
}

// Sends bytes as one terminal would send one key, then lets the program draw.
void send_key(PtyTerminal& t, std::string_view bytes) {
  t.send(bytes);
  t.settle(100ms);
}

TEST(KeysE2e, OtherTerminalsKeysMoveInTheEditorAndNothingIsTyped) {
  TempDir dir;
  const std::string scene = "abc\r\ndef\r\n";
  write_scene(dir, scene);
  PtyTerminal t({.cwd = dir.path()});
  ASSERT_TRUE(open_editor(t));

  // Each terminal's End, Home and cursor keys, each followed by a letter to show where the
  // caret went; unknown sequences and Alt keys in between type nothing.
  send_key(t, "\033[4~");  // End: VT220, PuTTY, the Linux console
  t.type("1");
  send_key(t, "\033[1~");  // Home: the same terminals
  t.type("2");
  send_key(t, "\033[8~");  // End: rxvt
  t.type("3");
  send_key(t, "\033[7~");  // Home: rxvt
  send_key(t, "\033[B");   // Down in normal cursor mode
  send_key(t, "\033OF");   // End in application mode
  t.type("4");
  send_key(t, "\033[H");  // Home, xterm normal mode
  send_key(t, "\033[C");  // Right, normal mode
  t.type("5");
  send_key(t, "\033[99~");   // a key nobody knows
  send_key(t, "\033[1;3A");  // Alt+Up
  send_key(t, "\033x");      // Alt+x
  send_key(t, "\033[[A");    // the Linux console's F1: nothing on the editor
  send_key(t, "\033[11~");   // PuTTY's F1
  send_key(t, "\033]0;title\007");
  send_key(t, "\033[A");     // Up, normal mode
  send_key(t, "\033[1;2F");  // Shift+End selects to the end of the line...
  t.type("6");               // ...which the typing replaces
  EXPECT_EQ(t.bells(), 0);
  EXPECT_EQ(save(t, dir, scene), "2a6\r\nd5ef4\r\n") << t.dump();
}

TEST(KeysE2e, ShiftPageKeysAndCtrlShiftHomeEndSelectInTheEditor) {
  TempDir dir;
  std::string scene;
  for (int i = 0; i < 40; ++i) scene += "line " + std::to_string(i) + "\r\n";
  write_scene(dir, scene);
  PtyTerminal t({.cwd = dir.path()});
  ASSERT_TRUE(open_editor(t));
  // The editing area shows 15 lines, so a page is 15 lines. Each selection is replaced
  // by a letter, which shows where it ran.
  t.key("C-End");
  send_key(t, "\033[5;2~");  // Shift+PgUp from the end: lines 25 to 39
  t.type("u");
  t.key("C-Home");
  t.key("S-PgDn");  // xterm's own form: lines 0 to 14
  t.settle(100ms);
  t.type("d");
  t.key("Down");
  send_key(t, "\033[1;6H");  // Ctrl+Shift+Home: back to the start
  t.type("h");
  t.key("Down");
  t.key("Down");
  send_key(t, "\033[1;6F");  // Ctrl+Shift+End: on to the end
  t.type("e");
  EXPECT_EQ(save(t, dir, scene), "hine 16\r\nline 17\r\nle\r\n") << t.dump();
}

TEST(KeysE2e, APasteGoesIntoTheEditorAsTextAndIntoAOneLineBoxWithoutBreaks) {
  TempDir dir;
  const std::string scene = "ab\r\n";
  write_scene(dir, scene);
  PtyTerminal t({.cwd = dir.path()});
  ASSERT_TRUE(open_editor(t));
  t.key("Right");
  t.settle(100ms);
  t.send("\033[200~one\r\ntwo\tthree\rfour\nfive\033[201~");
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(kTextRow + 3, kTextCol, 5) == "fiveb"; }))
      << t.dump();
  EXPECT_EQ(save(t, dir, scene), "aone\r\ntwo\tthree\r\nfour\r\nfiveb\r\n") << t.dump();
  EXPECT_EQ(t.bells(), 0);
}

TEST(KeysE2e, APastedLineBreakInATextBoxPressesNothing) {
  TempDir dir;
  fs::create_directory(dir.path() / "scenes");
  dir.write("POVRAY.DEF", "+lold \r\n+lscenes \r\n");
  PtyTerminal t({.cwd = dir.path()});
  ASSERT_TRUE(panel_shown(t));
  ASSERT_TRUE(click_text(t, "SET", 2));  // the first SET: library paths
  ASSERT_TRUE(t.wait_for_text("LIBRARY PATHS")) << t.dump();
  t.settle();
  t.click(kIncludeBox.row, kIncludeBox.col);
  t.settle(100ms);
  t.send("\033[200~/usr/\r\nshare\t/inc\033[201~");
  ASSERT_TRUE(shows_at(t, kIncludeBox.row, kIncludeBox.col, "/usr/share/inc")) << t.dump();
  // Other terminals' Home and End and an unknown sequence in the one-line box.
  send_key(t, "\033[1~");
  t.type("<");
  send_key(t, "\033[8~");
  t.type(">");
  send_key(t, "\033[7~");
  send_key(t, "\033OC");
  send_key(t, "\033[42;7x");
  t.type("|");
  EXPECT_TRUE(t.find_text("LIBRARY PATHS")) << "the form is still there\n" << t.dump();
  ASSERT_TRUE(click_text(t, "Write .DEF", 2));
  ASSERT_TRUE(t.wait_for_text("File already exists! Overwrite?")) << t.dump();
  t.settle();
  t.key("Left");  // from Cancel to OK
  t.key("Enter");
  ASSERT_TRUE(t.wait_for([&] { return dir.read("POVRAY.DEF").find("usr") != std::string::npos; }))
      << t.dump();
  EXPECT_EQ(dir.read("POVRAY.DEF"), "+l<|/usr/share/inc> \r\n+l \r\n");
}

// A name pasted into WORK FILES' work list edit line lands there, its line break left out
// and nothing pressed, and Edit opens it; the combo box had no paste and dropped it.
TEST(KeysE2e, ANamePastedIntoTheWorkListsEditLineIsWhatEditOpens) {
  TempDir dir;
  write_scene(dir, "pasted scene\r\n");
  PtyTerminal t({.cwd = dir.path()});
  ASSERT_TRUE(panel_shown(t));
  click(t, kSetPov);
  ASSERT_TRUE(t.wait_for_text("WORK FILES")) << t.dump();
  ASSERT_TRUE(t.wait_for([&] { return find_entry(t, kFileListLeft, "SCENE.POV").has_value(); }))
      << t.dump();
  t.settle();
  // The work list's edit line: the combo box's first row, at (3, 38) on the form.
  constexpr Pos kWorkLine{2 + 1 + 3, 9 + 1 + 38};
  t.click(kWorkLine.row, kWorkLine.col);
  t.settle(100ms);
  t.send("\033[200~SCENE.POV\r\n\033[201~");
  ASSERT_TRUE(t.wait_for([&] {
    return t.text_at(kWorkLine.row, kWorkLine.col, 10) == "SCENE.POV " &&
           t.cursor() == Pos{kWorkLine.row, kWorkLine.col + 9};
  })) << t.dump();
  EXPECT_TRUE(t.find_text("WORK FILES")) << "a pasted line break presses nothing\n" << t.dump();
  EXPECT_EQ(t.bells(), 0);
  click(t, kEdit);
  ASSERT_TRUE(t.wait_for([&] {
    return t.find_text("SAVE FILE") && t.text_at(kTextRow, kTextCol, 12) == "pasted scene";
  })) << t.dump();
  EXPECT_TRUE(t.find_text("SCENE.POV")) << "the caption names the pasted file\n" << t.dump();
}

TEST(KeysE2e, FunctionKeysOnThePanelInEachTerminalsForm) {
  TempDir dir;
  PtyTerminal t({.cwd = dir.path()});
  ASSERT_TRUE(panel_shown(t));
  // F1 as xterm, PuTTY and the Linux console send it: the panel's help each time.
  for (std::string_view f1 : {"\033OP", "\033[11~", "\033[[A"}) {
    t.send(f1);
    ASSERT_TRUE(t.wait_for_text("PANEL CONTROLS Help")) << t.dump();
    t.settle();
    t.key("Enter");
    ASSERT_TRUE(t.wait_for_no_text("PANEL CONTROLS Help")) << t.dump();
    t.settle();
  }
  // F3 before there is a file: the warning, with its beep, as a click on " Load .CFG".
  t.send("\033[13~");  // F3 as PuTTY sends it
  ASSERT_TRUE(t.wait_for_text(".CFG File has not been created!")) << t.dump();
  t.settle();
  EXPECT_EQ(t.bells(), 1);
  t.key("Enter");
  t.settle();
  // F2 writes the configuration file, F3 loads it quietly, F4 shows the About box.
  t.key("F2");
  ASSERT_TRUE(t.wait_for_text("CFG File written!")) << t.dump();
  EXPECT_TRUE(dir.exists("ORVALIS2.CFG"));
  t.settle();
  t.key("Enter");
  t.settle();
  t.key("F3");
  t.settle();
  EXPECT_TRUE(t.find_text("Write .CFG")) << "no box\n" << t.dump();
  t.key("F4");
  ASSERT_TRUE(t.wait_for_text("About Orvalis 2.0")) << t.dump();
  t.settle();
  t.key("Enter");
  ASSERT_TRUE(t.wait_for_no_text("About Orvalis 2.0")) << t.dump();
  EXPECT_EQ(t.bells(), 1);
}

TEST(KeysE2e, EscOnAnOptionFormBringsThePanelBackAsItWas) {
  TempDir dir;
  write_scene(dir, "");  // with POVRAY.DEF, without which the panel shows no values
  PtyTerminal t({.cwd = dir.path()});
  ASSERT_TRUE(panel_shown(t));
  // The value labels of the display options: output type, palette, width and height.
  auto values = [&] {
    std::string v;
    for (int row : {12, 15, 16, 19, 20}) v += t.text_at(row, 1, 20) + "|";
    return v;
  };
  const std::string before = values();
  click(t, kSetDis);
  ASSERT_TRUE(t.wait_for_text("Display Options")) << t.dump();
  t.settle();
  // An output type chosen, then Esc.
  ASSERT_TRUE(click_text(t, "d  Dump"));
  t.key("Esc");
  ASSERT_TRUE(t.wait_for_no_text("Display Options")) << t.dump();
  t.settle();
  EXPECT_EQ(values(), before) << t.dump();
  EXPECT_TRUE(t.find_text("<< LIBRARY PATHS >>")) << t.dump();
  EXPECT_EQ(t.bells(), 0);

  // The same choice with the form's own way back does reach the panel.
  click(t, kSetDis);
  ASSERT_TRUE(t.wait_for_text("Display Options")) << t.dump();
  t.settle();
  ASSERT_TRUE(click_text(t, "d  Dump"));
  ASSERT_TRUE(click_text(t, "RETURN TO CONTROL", 2));
  ASSERT_TRUE(t.wait_for_no_text("Display Options")) << t.dump();
  t.settle();
  EXPECT_NE(values(), before) << t.dump();
}

// ---- Each common terminal type

struct TermCase {
  const char* term;
  int colours;  // how many the terminal has
};

void PrintTo(const TermCase& c, std::ostream* out) {
  *out << "TERM=" << c.term << ", " << c.colours << " colours";
}

class KeysEachTerm : public ::testing::TestWithParam<TermCase> {};

TEST_P(KeysEachTerm, PanelTabF1ArrowsHomeEndAndTheEditorWork) {
  const TermCase& c = GetParam();
  TempDir dir;
  const std::string scene = "abc\r\ndef\r\n";
  write_scene(dir, scene);
  PtyTerminal t({.cwd = dir.path(), .env = {{"TERM", c.term}}});
  ASSERT_TRUE(panel_shown(t));
  EXPECT_EQ(t.text_at(0, 34, 11), "Orvalis 2.0") << t.dump();
  // The caption: bright white on magenta; with eight colours the bright white is bold
  // white, without colours the text on the light panel body is in reverse video.
  const Cell caption = t.cell(0, 34);
  if (c.colours == 0) {
    EXPECT_EQ(caption.bg, -1) << t.dump();
    EXPECT_TRUE(t.cell(3, 1).reverse) << "black on white by reverse video\n" << t.dump();
  } else {
    EXPECT_EQ(caption.bg, 5) << t.dump();
    EXPECT_EQ(caption.fg, c.colours == 8 ? 7 : 15) << t.dump();
    EXPECT_EQ(caption.bold, c.colours == 8) << t.dump();
  }
  // Line drawing, by the line-drawing set where the terminal has one.
  EXPECT_EQ(t.text_at(2, 23, 5), "\u250C\u2500\u2500\u2500\u2510") << t.dump();

  t.key("F1");
  ASSERT_TRUE(t.wait_for_text("PANEL CONTROLS Help")) << t.dump();
  t.settle();
  t.key("Enter");
  ASSERT_TRUE(t.wait_for_no_text("PANEL CONTROLS Help")) << t.dump();
  t.settle();

  // Into the editor by the keyboard alone (not every one of these terminals reports the
  // mouse): Tab from the first SET to the work files' SET; there the file, Tab on to Add
  // past Cancel, Return, Edit and the work list; back to the work list's entry and Edit.
  t.key("Tab");
  t.key("Enter");
  ASSERT_TRUE(t.wait_for_text("WORK FILES")) << t.dump();
  t.settle();
  t.key("Down");
  for (int i = 0; i < 5; ++i) t.key("Tab");
  t.key("Enter");
  ASSERT_TRUE(t.wait_for([&] { return find_entry(t, kWorkListLeft, "SCENE.POV").has_value(); }))
      << t.dump();
  t.key("BackTab");
  t.key("Down");
  t.key("BackTab");
  t.key("Enter");
  ASSERT_TRUE(t.wait_for_text("SAVE FILE")) << t.dump();
  t.settle();
  t.key("End");
  t.type("1");
  t.key("Left");
  t.key("Left");
  t.type("2");
  t.key("Home");
  t.type("3");
  t.key("Down");
  t.type("4");
  t.key("Up");
  t.key("Right");
  t.type("5");
  t.key("S-Home");  // Shift selects in every one of them
  t.type("6");
  t.key("Delete");
  t.settle();
  t.key("BackTab");  // to SAVE FILE
  t.key("Enter");
  ASSERT_TRUE(t.wait_for([&] { return dir.read("scenes/SCENE.POV") != scene; })) << t.dump();
  t.settle();
  EXPECT_EQ(dir.read("scenes/SCENE.POV"), "6c1\r\nd4ef\r\n") << t.dump();
  EXPECT_EQ(t.bells(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terms, KeysEachTerm,
                         ::testing::Values(TermCase{"linux", 8}, TermCase{"screen", 8},
                                           TermCase{"screen-256color", 256},
                                           TermCase{"tmux-256color", 256}, TermCase{"xterm", 8},
                                           TermCase{"xterm-256color", 256}, TermCase{"vt100", 0}),
                         [](const auto& info) {
                           std::string name = info.param.term;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// ---- A real tmux

// Runs a tmux command on the private server; its standard output.
std::string tmux(const std::string& socket, const std::string& args) {
  const std::string command = "tmux -L " + socket + " " + args + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

bool tmux_shows(const std::string& socket, const std::string& text,
                std::chrono::milliseconds timeout = 5s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (tmux(socket, "capture-pane -p -t keys").find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

TEST(KeysTmux, TheEditorUnderARealTmux) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  TempDir dir;
  const std::string scene = "abc\r\ndef\r\n";
  write_scene(dir, scene);
  const std::string socket = "orvalis-keys-" + std::to_string(getpid());
  // The server ends with the test, and its socket file goes with it.
  struct Server {
    std::string socket, path;
    ~Server() {
      tmux(socket, "kill-server");
      std::error_code ec;
      if (!path.empty()) fs::remove(path, ec);
    }
  } server{socket, ""};
  const std::string start = "new-session -d -s keys -x 80 -y 25 -c '" + dir.path().string() +
                            "' 'env LANG=C.UTF-8 LC_ALL=C.UTF-8 " + ORVALIS2_BIN + "'";
  tmux(socket, start);
  server.path = tmux(socket, "display-message -p -t keys '#{socket_path}'");
  while (!server.path.empty() && server.path.back() == '\n') server.path.pop_back();
  ASSERT_TRUE(tmux_shows(socket, "Orvalis 2.0")) << tmux(socket, "capture-pane -p -t keys");

  // The keyboard alone all the way, as tmux sends each key for the terminal inside it.
  auto keys = [&](const std::string& k, int times = 1) {
    for (int i = 0; i < times; ++i) {
      tmux(socket, "send-keys -t keys " + k);
      std::this_thread::sleep_for(100ms);
    }
  };
  auto pane = [&] { return tmux(socket, "capture-pane -p -t keys"); };
  keys("Tab");  // from the first SET to the work files' SET
  keys("Enter");
  ASSERT_TRUE(tmux_shows(socket, "WORK FILES")) << pane();
  // The file list has the focus: the file, then Tab on to Add past Cancel, Return, Edit
  // and the work list; back to the work list, its entry, back to Edit.
  keys("Down");
  keys("Tab", 5);
  keys("Enter");
  keys("BTab");
  keys("Down");
  keys("BTab");
  keys("Enter");
  ASSERT_TRUE(tmux_shows(socket, "SAVE")) << pane();
  ASSERT_TRUE(tmux_shows(socket, "abc")) << pane();
  keys("End");
  keys("-l 1");
  keys("Home");
  keys("-l 2");
  keys("Down");
  keys("End");
  keys("-l 3");
  keys("S-Home");  // selects the line, which the typing replaces
  keys("-l 4");
  keys("Up");
  keys("Right");
  keys("-l 5");
  keys("BTab");  // from the text to SAVE FILE
  keys("Enter");
  const bool saved = [&] {
    for (int i = 0; i < 60; ++i) {
      if (dir.read("scenes/SCENE.POV") != scene) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }();
  ASSERT_TRUE(saved) << pane();
  EXPECT_EQ(dir.read("scenes/SCENE.POV"), "2a5bc1\r\n4\r\n") << pane();
}

}  // namespace
}  // namespace orv::test
