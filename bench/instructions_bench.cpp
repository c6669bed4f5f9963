// Instructions, counted by valgrind's callgrind, of the real orvalis2 and of established
// terminal programs driven the same way in the same 80x25 pseudo-terminal:
//   - start to quit: the first frame, then the key or click that ends the program, against
//     the plain ncurses program painting the same picture read as binary cells (the floor:
//     painting with next to no reading), the same read with fscanf (C and C++), dialog,
//     whiptail and nano;
//   - per key: Tab on the panel against Tab in a whiptail and a dialog checklist; Down, a
//     Down that scrolls the view, a typed character, Enter and PgDn in the text editor
//     against nano on the same text;
//   - opening WORK FILES on a folder of 10, 1,000, 10,000 and 100,000 files against
//     `dialog --fselect` on the same folder, once with names S000123.POV and once with
//     numbered names scene000123.pov (which share their first eight bytes).
// A step's count is the difference between two runs that differ only by the steps, divided
// by their number; both runs make one step first, so what happens once (a first change, a
// title saying the text is modified) falls out. Counts are deterministic to a few parts in
// a thousand, where times of a fraction of a millisecond are not.
//
//   instructions_bench [--keys N] [--no-files] [--orvalis2 PATH]
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "pty_measure.h"
#include "pty_terminal.h"
#include "subjects.h"
#include "test_support.h"

namespace orv::bench {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Under valgrind a program runs some fifty times slower: generous waits, a longer quiet.
constexpr auto kLoadWait = 60s;
constexpr auto kStepQuiet = 400ms;

std::string g_program = ORVALIS2_BIN;  // the program measured (--orvalis2: another build)

struct Subject {
  std::string name;
  PtyTerminal::Options options;
  std::function<bool(PtyTerminal&)> ready;  // waits for the first frame (and any opening)
  std::function<void(PtyTerminal&)> step;   // one measured step, settled
  std::function<void(PtyTerminal&)> quit;   // ends the program
};

bool settled(PtyTerminal& t) { return t.settle(kStepQuiet, kLoadWait); }

// Runs the subject under callgrind: its first frame, `steps` steps, the quit. Returns the
// instructions of the whole run.
std::optional<double> count(const Subject& s, int steps, const fs::path& out) {
  fs::remove(out);
  PtyTerminal t(under_callgrind(s.options, out));
  if (!s.ready(t) || !settled(t)) {
    std::cerr << "note: " << s.name << " did not draw its first frame\n" << t.dump();
    return std::nullopt;
  }
  for (int i = 0; i < steps; ++i) {
    s.step(t);
    settled(t);
  }
  s.quit(t);
  if (!t.wait_exit(kLoadWait)) {
    std::cerr << "note: " << s.name << " did not end\n";
    return std::nullopt;
  }
  return callgrind_total(out);
}

// Instructions a step costs: (run with 1 + n steps - run with 1 step) / n.
std::optional<double> per_step(const Subject& s, int n, const fs::path& work) {
  const std::optional<double> one = count(s, 1, work / "one.out");
  const std::optional<double> more = count(s, 1 + n, work / "more.out");
  if (!one || !more) return std::nullopt;
  return (*more - *one) / n;
}

std::optional<double> start_to_quit(Subject s, const fs::path& work) {
  s.step = [](PtyTerminal&) {};
  return count(s, 0, work / "start.out");
}

// ---- the programs ----------------------------------------------------------------------

bool shows(PtyTerminal& t, std::string_view text) { return t.wait_for_text(text, kLoadWait); }

void key(PtyTerminal& t, const char* name) { t.key(name); }
void end_by_signal(PtyTerminal& t) { t.signal(SIGTERM); }

Subject orvalis2(const fs::path& dir) {
  Subject s;
  s.name = "orvalis2";
  s.options.program = g_program;
  s.options.cwd = dir;
  s.options.env = {{"PATH", standin_first_path()}};
  s.ready = [](PtyTerminal& t) { return shows(t, "EXIT"); };
  s.quit = [](PtyTerminal& t) { click_centre(t, "EXIT"); };
  return s;
}

Subject full_screen(std::string name, const char* binary, const fs::path& picture,
                    const char* mode = "--replay") {
  Subject s;
  s.name = std::move(name);
  s.options.program = binary;
  s.options.args = {mode, picture.string()};
  s.ready = [](PtyTerminal& t) {
    return t.wait_for([&] { return full_screen_drawn(t); }, kLoadWait);
  };
  s.quit = [](PtyTerminal& t) { t.key("Enter"); };
  return s;
}

Subject checklist(const std::string& program) {
  Subject s;
  s.name = program + " --checklist";
  s.options.program = program;
  s.options.args = checklist_args();
  s.ready = [](PtyTerminal& t) { return shows(t, "Cancel"); };
  s.quit = [](PtyTerminal& t) {
    t.key("Esc");
    t.settle(kStepQuiet, kLoadWait);
    if (t.alive()) t.key("Esc");
  };
  return s;
}

Subject nano(const fs::path& dir, const fs::path& file) {
  Subject s;
  s.name = "nano";
  s.options = nano_options(dir, file);
  s.ready = [](PtyTerminal& t) { return shows(t, "00000") || shows(t, "Help"); };
  s.quit = end_by_signal;
  return s;
}

// ---- the editor, as editor_bench opens it ----------------------------------------------

constexpr const char* kScene = "BIG.POV";
constexpr Patience kSlow = {kStepQuiet, kLoadWait};

bool open_editor(PtyTerminal& t) {
  return click_edit(t, kScene, kSlow) &&
         t.wait_for([&] { return t.text_at(7, 2, 5) == "00000"; }, kLoadWait);
}

// Down until the caret stands on the view's last row: every Down after scrolls the view.
bool to_bottom_row(PtyTerminal& t) {
  for (int i = 0; i < 40; ++i) {
    const int row = t.cursor().row;
    t.key("Down");
    settled(t);
    if (t.cursor().row == row) return true;
  }
  return false;
}

// ---- report ----------------------------------------------------------------------------

struct Line {
  std::string measure;
  std::optional<double> ours;
  std::string reference;
  std::optional<double> theirs;
  double target;  // largest ratio allowed, 0 for none
};

std::string figure(std::optional<double> v) {
  if (!v) return "-";
  char buf[32];
  if (*v >= 1e6)
    std::snprintf(buf, sizeof buf, "%.2f M", *v / 1e6);
  else if (*v >= 1e4)
    std::snprintf(buf, sizeof buf, "%.1f K", *v / 1e3);
  else
    std::snprintf(buf, sizeof buf, "%.0f", *v);
  return buf;
}

void print(const std::vector<Line>& lines) {
  std::cout << "| measure | orvalis2 | reference | ref. value | ratio | target | result |\n"
               "|---|---|---|---|---|---|---|\n";
  for (const Line& l : lines) {
    std::string ratio = "-", target = "-", result = "-";
    if (l.ours && l.theirs && *l.theirs > 0) {
      char buf[32];
      const double r = *l.ours / *l.theirs;
      std::snprintf(buf, sizeof buf, "%.2f", r);
      ratio = buf;
      if (l.target > 0) {
        std::snprintf(buf, sizeof buf, "<= %.2fx", l.target);
        target = buf;
        result = r <= l.target ? "met" : "NOT MET";
      }
    }
    std::cout << "| " << l.measure << " | " << figure(l.ours) << " | " << l.reference << " | "
              << figure(l.theirs) << " | " << ratio << " | " << target << " | " << result << " |\n";
  }
  std::cout.flush();
}

void copy_demo(const fs::path& to) {
  fs::copy(fs::path(ORVALIS_SOURCE_DIR) / "demo", to, fs::copy_options::recursive);
}

// The panel's first frame as full_screen --replay reads it: one cell a line.
void record_picture(const fs::path& dir, const fs::path& file, const fs::path& cells) {
  PtyTerminal t({.program = g_program, .cwd = dir, .env = {{"PATH", standin_first_path()}}});
  t.wait_for_text("EXIT");
  t.settle();
  write_picture(t, file);
  write_cells(t, cells);
  click_centre(t, "EXIT");
  t.wait_exit();
}

int run(int keys, bool with_files) {
  TempDir tmp;
  const fs::path work = tmp.path();
  const fs::path demo = work / "demo";
  copy_demo(demo);
  const fs::path scene = demo / "scenes" / kScene;
  std::ofstream(scene, std::ios::binary) << big_scene();
  const fs::path picture = work / "picture.txt", cells = work / "picture.cells";
  record_picture(demo, picture, cells);

  std::vector<Line> lines;
  // Start to quit.
  const std::optional<double> ours = start_to_quit(orvalis2(demo), work);
  lines.push_back(
      {"start to quit, instructions", ours,
       "plain ncurses painting the same picture (the floor; binary cells)",
       start_to_quit(full_screen("full_screen", FULL_SCREEN_BIN, cells, "--cells"), work), 1.05});
  lines.push_back({"start to quit, instructions", ours,
                   "plain ncurses, same picture read by fscanf",
                   start_to_quit(full_screen("full_screen", FULL_SCREEN_BIN, picture), work), 0});
  lines.push_back(
      {"start to quit, instructions", ours, "plain ncurses in C++, same picture",
       start_to_quit(full_screen("full_screen_cxx", FULL_SCREEN_CXX_BIN, picture), work), 0});
  lines.push_back({"start to quit, instructions", ours, "dialog --checklist",
                   start_to_quit(checklist("dialog"), work), 1.0});
  lines.push_back({"start to quit, instructions", ours, "whiptail --checklist",
                   start_to_quit(checklist("whiptail"), work), 0});
  lines.push_back({"start to quit, instructions", ours, "nano, the same scene",
                   start_to_quit(nano(demo, scene), work), 0});

  // Per key.
  const auto with_key = [](Subject s, const char* name) {
    s.step = [name](PtyTerminal& t) { key(t, name); };
    return s;
  };
  const std::optional<double> tab = per_step(with_key(orvalis2(demo), "Tab"), keys, work);
  lines.push_back({"Tab on the panel, instructions per key", tab, "whiptail --checklist, Tab",
                   per_step(with_key(checklist("whiptail"), "Tab"), keys, work), 1.0});
  lines.push_back({"Tab on the panel, instructions per key", tab, "dialog --checklist, Tab",
                   per_step(with_key(checklist("dialog"), "Tab"), keys, work), 0});
  struct EditorKey {
    const char* label;
    std::function<void(PtyTerminal&)> press;
    double target;
    bool from_bottom = false;  // the caret on the view's last row first
  };
  const std::vector<EditorKey> editor_keys = {
      {"Down", [](PtyTerminal& t) { t.key("Down"); }, 1.0},
      {"Down that scrolls the view", [](PtyTerminal& t) { t.key("Down"); }, 1.0, true},
      {"a typed character", [](PtyTerminal& t) { t.type("x"); }, 1.0},
      {"Enter", [](PtyTerminal& t) { t.key("Enter"); }, 1.0},
      {"PgDn", [](PtyTerminal& t) { t.key("PgDn"); }, 0},
  };
  for (const EditorKey& k : editor_keys) {
    Subject o = orvalis2(demo);
    o.ready = open_editor;
    o.quit = end_by_signal;
    o.step = k.press;
    Subject n = nano(demo, scene);
    n.step = k.press;
    if (k.from_bottom) {
      o.ready = [](PtyTerminal& t) { return open_editor(t) && settled(t) && to_bottom_row(t); };
      n.ready = [r = n.ready](PtyTerminal& t) { return r(t) && settled(t) && to_bottom_row(t); };
    }
    lines.push_back({std::string("editor: ") + k.label + ", instructions per key",
                     per_step(o, keys, work), "nano, same key", per_step(n, keys, work), k.target});
  }

  // WORK FILES on folders of many files; per file from the difference to 10 files.
  for (const char* pattern : {"S%06d.POV", "scene%06d.pov"}) {
    if (!with_files) break;
    const std::string kind = pattern[0] == 'S' ? "" : " numbered names (scene000123.pov),";
    std::optional<double> ours10, theirs10;
    for (const int files : {10, 1000, 10000, 100000}) {
      const fs::path dir = work / ("files" + std::to_string(files));
      copy_demo(dir);
      const fs::path scenes = dir / "scenes";
      fs::remove_all(scenes);
      fs::create_directory(scenes);
      for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, pattern, i);
        std::ofstream(scenes / name);
      }
      Subject o = orvalis2(dir);
      o.ready = [](PtyTerminal& t) { return open_work_files(t, kSlow); };
      o.quit = end_by_signal;
      Subject d;
      d.name = "dialog --fselect";
      d.options.program = "dialog";
      d.options.args = {"--fselect", scenes.string() + "/", "20", "70"};
      d.ready = [](PtyTerminal& t) { return shows(t, "Cancel"); };
      d.quit = checklist("dialog").quit;
      const std::optional<double> a = start_to_quit(o, work), b = start_to_quit(d, work);
      const std::string n = std::to_string(files);
      lines.push_back({"WORK FILES open," + kind + " " + n + " files, whole run", a,
                       "dialog --fselect, whole run", b, 0});
      if (files == 10) {
        ours10 = a;
        theirs10 = b;
      } else if (a && b && ours10 && theirs10) {
        lines.push_back({"WORK FILES open," + kind + " " + n + " files, per file",
                         (*a - *ours10) / (files - 10), "dialog --fselect, per file",
                         (*b - *theirs10) / (files - 10), 1.0});
      }
      fs::remove_all(dir);
    }
  }
  print(lines);
  return 0;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  int keys = 10;
  bool files = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc)
      keys = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--no-files") == 0)
      files = false;
    else if (std::strcmp(argv[i], "--orvalis2") == 0 && i + 1 < argc)
      orv::bench::g_program = argv[++i];
    else {
      std::cerr << "usage: instructions_bench [--keys N] [--no-files] [--orvalis2 PATH]\n";
      return 2;
    }
  }
  return orv::bench::run(keys, files);
}
