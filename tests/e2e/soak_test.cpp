// The real program in a pseudo-terminal under a seeded stream of random input: keys
// (never Ctrl-Z), typing, clicks and double clicks (half of them on a letter shown on the
// screen, so mostly on captions, entries and buttons), drags, moves, the wheel and resizes
// below 80x25 and back, F2 to F6 (TRACE RESULTS, the preview) and bracketed pastes, with the
// stand-in tracer first on PATH. Its plan changes at each check, at random (seeded): it
// succeeds, fails, is killed, prints hostile bytes, leaves damaged pictures. After every
// few actions the
// program must be alive, free of sanitizer reports and answer within a second (the mouse
// pointer follows a move); the files in its folder must be whole. EXIT ends a run when the
// keyboard happens to press it; the next run starts in the same folder. At the end the
// program is brought back to its panel and EXIT must end it with status 0 and the terminal
// given back.
//
// As root, the program runs as nobody: random input can open any folder, and what it may
// save there must not reach the system's files.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../soak/soak_support.h"
#include "../stand-in/standin_log.h"
#include "pty_terminal.h"
#include "terminal_checks.h"
#include "test_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uid_t kNobody = 65534;

// Screen places: EXIT's cells on the panel (never clicked); the directory list of the
// library paths form, whose caption stands on row 3.
constexpr int kExitTop = 19, kExitBottom = 21, kExitLeft = 70, kExitRight = 77;
constexpr int kDirsTop = 7, kDirsBottom = 18, kDirsLeft = 2, kDirsWidth = 27;

const std::string kOriginalScene = "sphere { <0, 1, 0>, 1 pigment { rgb <1, 0, 0> } }\r\n";

// Running as nobody, the program and the stand-in tracer must be reachable by nobody
// wherever the build tree lies (a clone under /root is not): as root they are copied into a
// folder anyone may enter.
struct RunnableCopies {
  TempDir dir;
  std::string program = ORVALIS2_BIN;
  std::string standin = standin_path();
  RunnableCopies() {
    if (::geteuid() != 0) return;
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin / "stand-in");
    fs::copy_file(ORVALIS2_BIN, bin / "orvalis2");
    fs::copy_file(fs::path(standin_path()) / "povray", bin / "stand-in" / "povray");
    for (const fs::path& p : {dir.path(), bin, bin / "stand-in"})
      fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    program = (bin / "orvalis2").string();
    standin = (bin / "stand-in").string();
  }
};

const RunnableCopies& runnable() {
  static const RunnableCopies copies;
  return copies;
}

class PtySoak {
 public:
  explicit PtySoak(std::uint32_t seed) : seed_(seed), rng_(seed) {
    folder_ = fs::canonical(dir_.path());
    set_up_files();
  }

  // The folder as every run begins: the library paths, the scenes, the tracer's plan. A run
  // before may have written another POVRAY.DEF, renamed or emptied the scenes.
  void set_up_files() {
    dir_.write("POVRAY.DEF",
               "+l" + folder_.string() + "/include \r\n+l" + folder_.string() + "/scenes \r\n");
    dir_.write("CLUSTER.CFG", soak::cluster_settings(folder_));
    dir_.write("include/COLORS.INC", "#declare Red = rgb <1, 0, 0>;\r\n");
    for (const char* name : {"BALL.POV", "BOX.POV", "CONE.POV"})
      dir_.write(std::string("scenes/") + name, kOriginalScene);
    dir_.write("scenes/README.TXT", "not a scene\n");
    fs::create_directories(folder_ / "plan");
    plan_tracer();
    if (::geteuid() == 0) {
      for (const auto& e : fs::recursive_directory_iterator(folder_))
        (void)::lchown(e.path().c_str(), kNobody, kNobody);
      (void)::lchown(folder_.c_str(), kNobody, kNobody);
    }
  }

  void run(int budget) {
    const auto began = Clock::now();
    if (!start()) return;
    for (int done = 0; done < budget && !failed_; ++done) {
      act();
      if (done % 10 == 9) check_alive();
    }
    if (!failed_) finish();
    seconds_ = std::chrono::duration<double>(Clock::now() - began).count();
    const auto traces = standin::read_log((folder_ / "povray-args.log").string()).size();
    std::cout << "[ soak     ] seed " << seed_ << ": " << actions_ << " actions in " << seconds_
              << " s, " << resizes_ << " resizes, " << traces << " traces, " << runs_
              << " runs (EXIT by the keyboard " << runs_ - 1 << " times); seen:";
    for (const auto& [what, n] : seen_) std::cout << " " << what << "=" << n;
    std::cout << "\n";
  }
  bool failed() const { return failed_; }

 private:
  bool start() {
    if (runs_ > 0) set_up_files();
    std::vector<std::string> args;
    std::string program = runnable().program;
    if (::geteuid() == 0) {
      args = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program};
      program = "/usr/bin/setpriv";
    }
    const char* path = std::getenv("PATH");
    t_ = std::make_unique<PtyTerminal>(PtyTerminal::Options{
        .program = program,
        .args = args,
        .cwd = folder_,
        .env = {{"PATH", runnable().standin + ":" + (path ? path : "/usr/bin:/bin")},
                {"HOME", folder_.string()},
                {"ORVALIS_STANDIN_PLAN", (folder_ / "plan").string()}},
    });
    scanned_ = 0;
    ++runs_;
    if (!t_->wait_for_text("Orvalis 2.0", 10s) || !t_->settle()) {
      fail("the panel did not open");
      return false;
    }
    if (rng_() % 4 != 0) choose_ball();
    return true;
  }

  // Most runs begin with BALL.POV on the work list, chosen with the mouse, so that the trace
  // buttons trace and the tracer's plans are met.
  void choose_ball() {
    t_->click(7, 25);  // SET beside Name:
    if (!t_->wait_for_text("BALL.POV")) return fail("the work files form did not open");
    t_->click(6, 12);  // the first file
    t_->settle();
    t_->click(7, 39);  // Add
    t_->settle();
    t_->click(19, 43);  // Return to Control
    if (!t_->wait_for_text(" BALL.POV")) fail("BALL.POV did not reach the work list");
  }

  void fail(const std::string& what) {
    ADD_FAILURE() << what << "\nseed " << seed_ << " (ORVALIS_SOAK_SEED=" << seed_
                  << " runs it again), run " << runs_ << ", action " << actions_
                  << "; the last actions, oldest first:" << recent() << "\n"
                  << t_->dump();
    failed_ = true;
  }

  std::string recent() const {
    std::string out;
    for (const std::string& a : log_) out += "\n  " + a;
    return out;
  }

  // ---- the random input ------------------------------------------------------

  void act() {
    ++actions_;
    act_once();
    log_.push_back(last_);
    if (log_.size() > 12) log_.pop_front();
    // Done with it before the next: no answer within two seconds is a hang.
    if (!t_->settle(10ms, 2s)) fail("the program's output did not stop after " + last_);
  }

  void act_once() {
    const int roll = static_cast<int>(rng_() % 100);
    // A terminal sends mouse reports only while the program asks for them: not while the
    // tracer has the terminal, nor while the panel waits for a key after it.
    const bool mouse = t_->mouse_reporting();
    if (roll < 30 || (!mouse && roll < 92)) {
      key();
    } else if (roll < 40) {
      last_ = "typing";
      t_->type(soak::typed_text(rng_));
    } else if (roll < 70) {
      const Pos at = target();
      last_ = "click " + str(at);
      t_->click(at.row, at.col);
      mouse_ = at;
    } else if (roll < 78) {
      const Pos at = target();
      last_ = "double click " + str(at);
      t_->double_click(at.row, at.col);
      mouse_ = at;
    } else if (roll < 85) {
      const Pos from = target(), to = near(from);
      last_ = "drag " + str(from) + " to " + str(to);
      t_->drag(from.row, from.col, to.row, to.col);
      mouse_ = to;
    } else if (roll < 92) {
      mouse_ = target();
      last_ = "move " + str(mouse_);
      t_->move(mouse_.row, mouse_.col);
    } else if (roll < 94) {
      // A terminal sends a paste as it sends keys; one that comes while the tracer has the
      // terminal may lose its end marker to the tracer, and the panel then waits for it.
      if (mouse) {
        paste();
      } else {
        key();
      }
    } else if (roll < 96) {
      const Pos at = target();
      last_ = "wheel " + str(at);
      t_->send(PtyTerminal::sgr_mouse(rng_() % 2 ? 64 : 65, at.row, at.col, true));
      mouse_ = at;
    } else {
      resize();
    }
  }

  void key() {
    static const char* const keys[] = {
        "Tab",       "Tab",    "BackTab", "Enter", "Enter",  "Esc",     "Space", "Space",
        "Backspace", "Delete", "Insert",  "Up",    "Down",   "Left",    "Right", "Home",
        "End",       "PgUp",   "PgDn",    "F1",    "S-Left", "S-Right", "S-Up",  "S-Down",
        "S-Home",    "S-End",  "C-Home",  "C-End", "C-c",    "F2",      "F3",    "F4",
        "F5",        "F5",     "F6",      "F6",    "F7"};
    std::string name = keys[rng_() % std::size(keys)];
    // Enter on the directory list could open a folder above the working one.
    if (name == "Enter" && library_paths_shown()) name = "Down";
    last_ = "key " + name;
    t_->key(name);
  }

  // A bracketed paste of a few lines with tabs, now and then a long one.
  void paste() {
    std::string text;
    for (int n = 1 + static_cast<int>(rng_() % 4); n > 0; --n) {
      text += soak::typed_text(rng_, 20);
      text += rng_() % 2 ? "\r" : rng_() % 2 ? "\t" : "\n";
    }
    if (rng_() % 10 == 0) text += std::string(1000 + rng_() % 4000, 'p');
    last_ = "paste of " + std::to_string(text.size()) + " bytes";
    t_->send("\x1b[200~" + text + "\x1b[201~");
  }

  // What the stand-in does for each scene until the next plan: mostly succeeds; else exits
  // with a parse error, is killed, or exits 2 as after Ctrl-C; prints hostile bytes; and
  // leaves a picture that is empty, cut short, lies about its size, or is whole. The plans
  // are printf formats for the stand-in's shell, so every byte is an octal escape.
  void plan_tracer() {
    static const char* const hostile[] = {
        "\\033[2J\\033[H",       "\\033[?1049l", "\\033[?1000h\\033[?1006h",
        "\\033]0;title\\007",    "\\23331m",     "\\377\\376\\303",
        "\\033P+q\\033\\\\\\\\", "\\033(0lqk",   "\\016",
        "\\033[?2004h",          "\\033[?25l",   "\\033[999;999H"};
    static const char* const pictures[] = {
        "",                        // empty
        "\\211PNG\\r\\n\\032\\n",  // a PNG cut after its signature
        "\\211PNG\\r\\n\\032\\n\\0\\0\\0\\rIHDR\\177\\377\\377\\377\\177\\377\\377\\377\\010\\0"
        "02",                                                                  // 2 Gi square
        "\\0\\0\\002\\0\\0\\0\\0\\0\\0\\0\\0\\0\\377\\377\\377\\377\\030\\0",  // a TGA 65535
                                                                               // square, no
                                                                               // pixels
        "P6\\n2 2\\n255\\n\\177\\177\\177\\177\\177\\177\\177\\177\\177\\177\\177\\177",  // whole
    };
    for (const char* scene : {"BALL.POV", "BOX.POV", "CONE.POV"}) {
      std::string plan;
      const unsigned what = rng_() % 8;
      if (what == 0) plan += "ORVALIS_STANDIN_STATUS=1\n";
      if (what == 1) plan += "ORVALIS_STANDIN_KILL=KILL\n";
      if (what == 2) plan += "ORVALIS_STANDIN_STATUS=2\n";
      std::string say = what == 0 ? std::string("File '") + scene + "' line 2: Parse Error: x" : "";
      for (int n = static_cast<int>(rng_() % 4); n > 0; --n)
        say += hostile[rng_() % std::size(hostile)];
      if (!say.empty()) plan += "ORVALIS_STANDIN_SAY=\"$(printf '" + say + "')\"\n";
      if (rng_() % 2)
        plan += std::string("ORVALIS_STANDIN_PICTURE_BYTES='") +
                pictures[rng_() % std::size(pictures)] + "'\n";
      dir_.write(std::string("plan/") + scene, plan);
    }
    if (::geteuid() == 0)
      for (const auto& e : fs::recursive_directory_iterator(folder_ / "plan"))
        (void)::lchown(e.path().c_str(), kNobody, kNobody);
  }

  void resize() {
    const bool larger = rng_() % 4 == 0;
    const int rows = larger ? 30 : 10 + static_cast<int>(rng_() % 15);
    const int cols = larger ? 100 : 40 + static_cast<int>(rng_() % 40);
    last_ = "resize to " + std::to_string(cols) + "x" + std::to_string(rows) + " and back";
    ++resizes_;
    // The forms, not the preview: that one switches mouse reports off and draws its picture
    // again for any size, with no notice.
    const bool drawn = t_->alt_screen() && t_->mouse_reporting();
    t_->resize(rows, cols);
    if (drawn && !larger && !t_->wait_for_text("80x25", 1s))
      return fail("no notice in a terminal too small");
    t_->settle(10ms, 1s);
    t_->resize(25, 80);
    if (drawn && !t_->wait_for_no_text("80x25", 1s)) fail("the screen did not come back");
  }

  // Half the time a cell that shows a letter or a digit (captions, entries, buttons), else
  // any cell; never EXIT, never a folder above the working one in the directory list.
  Pos target() {
    for (;;) {
      Pos at{static_cast<int>(rng_() % 25), static_cast<int>(rng_() % 80)};
      if (rng_() % 2 == 0) {
        std::vector<Pos> lettered;
        for (int r = 0; r < 25; ++r)
          for (int c = 0; c < 80; ++c)
            if (const std::string ch = t_->cell(r, c).text();
                ch.size() == 1 && std::isalnum(static_cast<unsigned char>(ch[0])))
              lettered.push_back({r, c});
        if (!lettered.empty()) at = lettered[rng_() % lettered.size()];
      }
      if (allowed(at)) return at;
    }
  }
  Pos near(Pos from) {
    for (;;) {
      Pos to{std::clamp(from.row + static_cast<int>(rng_() % 7) - 3, 0, 24),
             std::clamp(from.col + static_cast<int>(rng_() % 13) - 6, 0, 79)};
      if (allowed(to)) return to;
    }
  }
  bool allowed(Pos at) {
    if (at.row >= kExitTop && at.row <= kExitBottom && at.col >= kExitLeft && at.col <= kExitRight)
      return false;
    if (!library_paths_shown() || at.row < kDirsTop || at.row > kDirsBottom ||
        at.col < kDirsLeft - 1 || at.col >= kDirsLeft + kDirsWidth)
      return true;
    // Only the working folder's own row and the rows below it.
    const std::string own = folder_.filename().string();
    for (int r = kDirsTop; r <= kDirsBottom; ++r) {
      std::string text = t_->text_at(r, kDirsLeft, kDirsWidth);
      text.erase(0, text.find_first_not_of(' '));
      text.erase(text.find_last_not_of(' ') + 1);
      if (text == own) return at.row >= r;
    }
    return false;  // the folder's row is not shown: keep off the list
  }
  bool library_paths_shown() const { return t_->text_at(3, 33, 13) == "LIBRARY PATHS"; }

  // ---- the checks --------------------------------------------------------------

  void check_alive() {
    if (!t_->alive()) return ended();
    check_reports();
    if (failed_) return;
    if (!back_from_traces() || !back_from_preview()) return;
    // The pointer follows a move to a cell of the top row within a second.
    Pos probe{0, 2 + static_cast<int>(rng_() % 76)};
    if (probe == mouse_) probe.col = probe.col == 2 ? 3 : 2;
    const std::string before = shown(probe);
    t_->move(probe.row, probe.col);
    mouse_ = probe;
    if (!t_->wait_for([&] { return shown(probe) != before; }, 1s))
      return fail("no answer within a second to a mouse move to " + str(probe));
    t_->settle(10ms, 1s);
    if (const std::string bad = files_problem(); !bad.empty()) fail(bad);
    note_what_shows();
    plan_tracer();
  }

  // Which forms and boxes the input has reached, for the report.
  void note_what_shows() {
    static const char* const captions[] = {
        "LIBRARY PATHS", "WORK FILES", "Display Options", "Tracing Options", "About Orvalis 2.0",
        "SAVE FILE",     "WARNING",    "ADVICE",          "CONTROLS Help",   "PATHS Help",
        "FILES Help",    "File Name",  "TRACE RESULTS"};
    const std::string screen = t_->screen_text();
    for (const char* caption : captions)
      if (screen.find(caption) != std::string::npos) ++seen_[caption];
  }

  // Handed to the tracer, or waiting for a key after it ("Error On"), once for each of up
  // to five work files: each key must be answered within a second, and the panel be back
  // after the last.
  bool back_from_traces() {
    for (int key = 0; key < 6 && !t_->alt_screen(); ++key) {
      // The wait takes bytes that come within 30 ms of each other as one key press, and a
      // press that begins with a mouse report as no key at all: a quiet moment first, so
      // this key is a press of its own.
      t_->settle(60ms, 1s);
      const std::size_t before = t_->bytes_received();
      t_->send("\r");
      if (!t_->wait_for([&] { return t_->bytes_received() > before || !t_->alive(); }, 1s)) {
        fail("no answer within a second to a key after a trace");
        return false;
      }
      if (!t_->alive()) {
        ended();
        return false;
      }
      t_->settle(10ms, 1s);
    }
    if (!t_->alt_screen()) fail("the panel did not come back after a trace");
    return !failed_;
  }

  // The preview (F6) switches mouse reports off and waits for any key: no move can be
  // answered there, so a key is, within a second. A trace may be starting meanwhile (its
  // hand-over switches reports off first), so what shows is looked at again once settled.
  bool back_from_preview() {
    for (int tries = 0; tries < 3; ++tries) {
      t_->settle(60ms, 1s);
      if (!t_->alt_screen()) {
        if (!back_from_traces()) return false;
        continue;
      }
      if (t_->mouse_reporting()) return true;
      const std::size_t before = t_->bytes_received();
      t_->send("\r");
      if (!t_->wait_for([&] { return t_->bytes_received() > before || !t_->alive(); }, 1s)) {
        fail("no answer within a second to a key in the preview");
        return false;
      }
      if (!t_->alive()) {
        ended();
        return false;
      }
    }
    return true;
  }

  // The program ended by itself: only EXIT may do that, with status 0 and the terminal
  // given back; the next run then starts.
  void ended() {
    const std::optional<int> status = t_->wait_exit(2s);
    check_reports();
    if (failed_) return;
    if (status != 0)
      return fail("the program ended with status " + std::to_string(status.value_or(-1)));
    if (t_->alt_screen() || t_->mouse_reporting() || !t_->cursor_visible() ||
        !(t_->master_termios().c_lflag & ICANON))
      return fail("the program ended without giving the terminal back");
    start();
  }

  void check_reports() {
    const std::string& out = t_->raw_output_since_mark();
    const std::size_t from = scanned_ > 64 ? scanned_ - 64 : 0;
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
      if (out.find(report, from) != std::string::npos)
        return fail(std::string("sanitizer report: ") + report);
    scanned_ = out.size();
  }

  std::string files_problem() {
    for (const fs::path& temp : soak::temporary_files_under(folder_))
      return "a temporary file is left behind: " + temp.string();
    auto bytes = [&](const char* name) -> std::optional<std::string> {
      if (!dir_.exists(name)) return std::nullopt;
      return dir_.read(name);
    };
    if (auto def = bytes("POVRAY.DEF"); !def)
      return "POVRAY.DEF is gone";
    else if (std::string bad = soak::def_problem(*def); !bad.empty())
      return "POVRAY.DEF is malformed: " + bad;
    if (auto cfg = bytes("ORVALIS2.CFG"))
      if (std::string bad = soak::cfg_problem(*cfg); !bad.empty())
        return "ORVALIS2.CFG is malformed: " + bad;
    for (const char* name : {"scenes/BALL.POV", "scenes/BOX.POV", "scenes/CONE.POV"}) {
      const std::optional<std::string> scene = bytes(name);
      if (!scene) return std::string(name) + " is gone";
      if (scene->empty()) return std::string(name) + " was emptied";
    }
    return {};
  }

  // Back to the panel (boxes closed, forms left by their return buttons), then EXIT.
  void finish() {
    for (int attempt = 0; attempt < 25; ++attempt) {
      if (!t_->alive()) return ended_at_finish();
      if (!t_->alt_screen()) t_->send("\r");
      t_->key("Esc");
      // Longer than the program waits for the rest of an escape sequence: an Esc that came
      // sooner after this one would make the two one Alt+Esc, which does nothing.
      t_->settle(300ms, 2s);
      if (t_->text_at(20, 72, 4) == "EXIT" && t_->text_at(0, 34, 11) == "Orvalis 2.0") {
        t_->click(20, 73);
        if (t_->wait_exit(2s)) return ended_at_finish();
        continue;
      }
      for (const char* way_back : {"Return to Control", "RETURN TO CONTROL"}) {
        if (const std::optional<Pos> at = t_->find_text(way_back)) {
          t_->click(at->row, at->col + 3);
          break;
        }
      }
      if (t_->find_text("About Orvalis 2.0")) t_->click(17, 39);  // its OK
      t_->settle(60ms, 2s);
    }
    fail("EXIT could not be reached at the end");
  }
  void ended_at_finish() {
    const std::optional<int> status = t_->wait_exit(2s);
    check_reports();
    EXPECT_EQ(status, 0) << t_->dump();
    expect_terminal_restored(*t_);
    if (const std::string bad = files_problem(); !bad.empty()) fail(bad);
  }

  std::string shown(Pos p) const {
    const Cell c = t_->cell(p.row, p.col);
    return c.text() + "/" + std::to_string(c.fg) + "/" + std::to_string(c.bg) +
           (c.reverse ? "r" : "");
  }
  static std::string str(Pos p) {
    return "(" + std::to_string(p.row) + ", " + std::to_string(p.col) + ")";
  }

  std::uint32_t seed_;
  std::mt19937 rng_;
  TempDir dir_;
  fs::path folder_;
  std::unique_ptr<PtyTerminal> t_;
  Pos mouse_{-1, -1};
  std::string last_ = "none";
  std::deque<std::string> log_;
  std::size_t scanned_ = 0;
  std::map<std::string, int> seen_;
  int actions_ = 0, resizes_ = 0, runs_ = 0;
  double seconds_ = 0;
  bool failed_ = false;
};

TEST(SoakPty, RandomInputNeitherCrashesNorHangsNorDamagesFiles) {
  const std::vector<std::uint32_t> seeds = soak::seeds();
  const int per_seed = soak::events(1500 / static_cast<int>(seeds.size()));
  for (const std::uint32_t seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    PtySoak soak(seed);
    soak.run(per_seed);
  }
}

}  // namespace
}  // namespace orv::test
