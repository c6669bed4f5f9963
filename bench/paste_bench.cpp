// What a 10 KB paste costs: the time from the terminal sending it (as bracketed paste, the
// way a terminal pastes once the program asks for it) until the screen has settled with
// the pasted text's end in view, and the bytes written meanwhile. The real orvalis2
// takes it into the text editor and into a one-line text box (the library paths form's
// include box); nano, receiving the same paste in the same run, is the reference. The
// same text typed key by key into the editor, as a terminal without bracketed paste would
// send it, shows what a paste cost when every character was a frame of its own.
//
//   paste_bench [--runs N]
//
// It exits 0 whether or not orvalis2 keeps up with nano, and 1 only when a paste could
// not be measured at all.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pty_measure.h"
#include "pty_terminal.h"
#include "subjects.h"
#include "test_support.h"

namespace orv::bench {
namespace {

using test::Pos;
using test::TempDir;
constexpr Pos kIncludeBox = {8, 50};  // the library paths form
constexpr const char* kScene = "PASTE.POV";

// 160 lines of 64 bytes, each ending in CR as a terminal pastes a line break: 10240 bytes.
// Every line ends in a mark naming the run and the line, so the last one shows when the
// paste has landed, in the editors and at the end of the one-line box alike.
std::string paste_text(int run) {
  std::string text;
  char mark[16];
  for (int i = 0; i < 160; ++i) {
    std::snprintf(mark, sizeof mark, "R%dL%04d", run % 10, i);
    std::string line(63 - std::strlen(mark), static_cast<char>('a' + i % 26));
    text += line + mark + "\r";
  }
  return text;
}

std::string last_mark(int run) {
  char mark[16];
  std::snprintf(mark, sizeof mark, "R%dL%04d", run % 10, 159);
  return mark;
}

bool open_orvalis_editor(PtyTerminal& t) {
  return click_edit(t, kScene) && t.wait_for_text("start") && t.settle();
}

bool open_orvalis_box(PtyTerminal& t) {
  if (!panel_up(t)) return false;
  t.click(kSetPath.row, kSetPath.col);
  if (!t.wait_for_text("LIBRARY PATHS") || !t.settle()) return false;
  t.click(kIncludeBox.row, kIncludeBox.col);
  return t.settle();
}

bool open_nano(PtyTerminal& t) { return t.wait_for_text("start") && t.settle(); }

struct Target {
  std::string name;
  PtyTerminal::Options options;
  std::function<bool(PtyTerminal&)> open;
  bool bracketed;  // the paste comes between the bracketed-paste markers
  int runs;
};

struct Outcome {
  std::vector<double> ms, bytes;
  int failed = 0;
};

Outcome measure(const Target& target) {
  Outcome out;
  PtyTerminal t(target.options);
  if (!target.open(t)) {
    std::fprintf(stderr, "%s: could not be opened\n%s\n", target.name.c_str(), t.dump().c_str());
    out.failed = target.runs;
    return out;
  }
  for (int run = 0; run < target.runs; ++run) {
    const std::string text = paste_text(run);
    const std::string bytes = target.bracketed ? "\033[200~" + text + "\033[201~" : text;
    const std::string mark = last_mark(run);
    const Step s = measure_step(
        t, [&] { t.send(bytes); }, [&] { return t.find_text(mark).has_value(); }, 30s);
    if (!s.ok) {
      ++out.failed;
      continue;
    }
    out.ms.push_back(s.ms);
    out.bytes.push_back(static_cast<double>(s.bytes));
  }
  return out;
}

int bench_main(int runs) {
  TempDir dir;
  dir.write("POVRAY.DEF", "+l \r\n+lscenes \r\n");
  dir.write(std::string("scenes/") + kScene, "start\r\n");
  const std::string scene = (dir.path() / "scenes" / kScene).string();
  const std::vector<Target> targets = {
      {"nano, bracketed paste", nano_options(dir.path(), scene), open_nano, true, runs},
      {"orvalis2 editor, bracketed paste", {.cwd = dir.path()}, open_orvalis_editor, true, runs},
      {"orvalis2 one-line box, bracketed", {.cwd = dir.path()}, open_orvalis_box, true, runs},
      {"orvalis2 editor, typed key by key", {.cwd = dir.path()}, open_orvalis_editor, false, 1},
  };
  std::printf("paste_bench: a 10 KB paste (160 lines), %s\n\n", machine().c_str());
  std::printf("%-36s %5s %10s %12s %9s %11s\n", "", "runs", "median ms", "median bytes",
              "ms : nano", "bytes : nano");
  double nano_ms = 0, nano_bytes = 0;
  int unmeasured = 0;
  for (const Target& target : targets) {
    const Outcome o = measure(target);
    if (o.ms.empty()) {
      std::printf("%-36s could not be measured\n", target.name.c_str());
      ++unmeasured;
      continue;
    }
    const double ms = median(o.ms), bytes = median(o.bytes);
    if (nano_ms == 0) {
      nano_ms = ms;
      nano_bytes = bytes;
    }
    std::printf("%-36s %5zu %10.1f %12.0f %9.2f %11.2f%s\n", target.name.c_str(), o.ms.size(), ms,
                bytes, nano_ms > 0 ? ms / nano_ms : 0, nano_bytes > 0 ? bytes / nano_bytes : 0,
                o.failed ? "  (some runs failed)" : "");
  }
  std::printf(
      "\nTimes run from the paste's first byte sent to the last byte drawn; a screen "
      "counts as settled after %d ms of quiet.\n",
      static_cast<int>(kQuiet.count()));
  return unmeasured == static_cast<int>(targets.size()) ? 1 : 0;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: paste_bench [--runs N]\n");
      return 2;
    }
  }
  return orv::bench::bench_main(runs);
}
