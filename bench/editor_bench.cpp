// What a keystroke in the text editor costs the terminal, on a scene of 31998 characters
// (the most the editor loads): the bytes the real orvalis2 writes and the time until its
// screen settles, for typing a character, moving the caret, and scrolling a page, with a
// line break and a deletion for comparison. The program runs in an 80x25 pseudo-terminal
// through the test harness. It reports the medians and the largest step; the target is a
// keystroke that changes one line writing well under 200 bytes. It exits 0 whether the
// target is met or not, and 1 only when the editor could not be measured at all.
//
//   editor_bench [--keys N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pty_measure.h"
#include "pty_terminal.h"
#include "test_support.h"

namespace orv::bench {
namespace {

using test::Pos;
using test::TempDir;

// Where the forms put what the benchmark clicks: the middle cell of a control of h rows and
// w columns at (r, c) inside a form whose frame stands at (top, left).
constexpr Pos centre(int top, int left, int r, int c, int h, int w) {
  return {top + 1 + r + h / 2, left + 1 + c + w / 2};
}
constexpr Pos kSetPov = centre(0, 0, 5, 22, 3, 5);  // the panel
constexpr Pos kAdd = centre(2, 9, 3, 23, 3, 12);    // the work files form
constexpr Pos kEdit = centre(2, 9, 11, 23, 3, 12);
constexpr int kFileListLeft = 11, kWorkListLeft = 49, kListWidth = 17;
constexpr int kTextRow = 7, kTextCol = 2;  // the editor's first text cell

constexpr const char* kScene = "BIG.POV";

// 516 numbered lines of 60 characters and CR LF, then a last line of 6 without a line
// end: 31998 characters, all of which the editor loads.
std::string big_scene() {
  std::string text;
  char line[64];
  for (int i = 0; i < 516; ++i) {
    std::snprintf(line, sizeof line,
                  "%05d sphere { <%3d, 0, 0>, 1 pigment { color rgb <1, 0, 0> } }", i, i % 1000);
    std::string l(line);
    l.resize(60, ' ');
    text += l + "\r\n";
  }
  return text + "// end";
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool click_entry(PtyTerminal& t, int left, const std::string& name) {
  for (int row = 0; row < t.rows(); ++row) {
    const std::size_t at = t.text_at(row, left, kListWidth).find(name);
    if (at == std::string::npos) continue;
    t.click(row, left + static_cast<int>(at) + 1);
    return true;
  }
  return false;
}

// The panel, the work files form, the file added to the work list, Edit.
bool open_editor(PtyTerminal& t) {
  if (!t.wait_for_text("Orvalis 2.0") || !t.settle()) return false;
  t.click(kSetPov.row, kSetPov.col);
  if (!t.wait_for_text("WORK FILES") || !t.settle()) return false;
  if (!click_entry(t, kFileListLeft, kScene)) return false;
  t.click(kAdd.row, kAdd.col);
  t.settle();
  if (!click_entry(t, kWorkListLeft, kScene)) return false;
  t.settle();
  t.click(kEdit.row, kEdit.col);
  return t.wait_for([&] { return t.text_at(kTextRow, kTextCol, 5) == "00000"; }) && t.settle();
}

// One kind of keystroke, pressed `count` times, each measured on its own.
struct Series {
  std::string name;
  std::vector<std::string> keys;  // pressed in turn
  // Ready once the screen shows the keystroke's effect.
  enum class Sign { Cursor, TopLine } sign;
  std::vector<std::string> setup;  // keys pressed before the series, unmeasured
};

struct Result {
  std::string name;
  int steps = 0, failed = 0;
  std::vector<double> bytes, ms;
  std::size_t most_bytes = 0;
};

Result run(PtyTerminal& t, const Series& s, int count) {
  Result r{s.name};
  for (const std::string& k : s.setup) t.key(k);
  t.settle();
  for (int i = 0; i < count; ++i) {
    const Pos cursor = t.cursor();
    const std::string top = t.text_at(kTextRow, kTextCol, 5);
    const std::function<bool()> ready = [&] {
      return s.sign == Series::Sign::Cursor ? t.cursor() != cursor
                                            : t.text_at(kTextRow, kTextCol, 5) != top;
    };
    const std::string& key = s.keys[static_cast<std::size_t>(i) % s.keys.size()];
    const Step step = measure_step(t, [&] { key == "x" ? t.type("x") : t.key(key); }, ready);
    ++r.steps;
    if (!step.ok) {
      ++r.failed;
      continue;
    }
    r.bytes.push_back(static_cast<double>(step.bytes));
    r.ms.push_back(step.ms);
    r.most_bytes = std::max(r.most_bytes, step.bytes);
  }
  return r;
}

void print(const Result& r) {
  std::printf("%-34s %5d %8.0f %8zu %9.2f %9.2f\n", r.name.c_str(), r.steps - r.failed,
              median(r.bytes), r.most_bytes, median(r.ms),
              r.ms.empty() ? 0.0 : *std::max_element(r.ms.begin(), r.ms.end()));
  if (r.failed) std::printf("  %d steps showed no effect within the time allowed\n", r.failed);
}

int bench_main(int keys) {
  TempDir dir;
  dir.write("POVRAY.DEF", "+l \r\n+lscenes \r\n");
  const std::string scene = big_scene();
  dir.write(std::string("scenes/") + kScene, scene);
  PtyTerminal t({.cwd = dir.path()});
  if (!open_editor(t)) {
    std::fprintf(stderr, "editor_bench: the editor did not open\n%s", t.dump().c_str());
    return 1;
  }
  std::printf("Text editor, one keystroke at a time, in a text of %zu characters (%d per kind)\n",
              scene.size(), keys);
  std::printf("%-34s %5s %8s %8s %9s %9s\n", "keystroke", "steps", "bytes", "most", "ms median",
              "ms most");
  using Sign = Series::Sign;
  const std::vector<Series> all = {
      // In the middle of the text, at the start of line 120: one line in view changes.
      {"type a character (mid-text)", {"x"}, Sign::Cursor,
       {"C-Home", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "Home"}},
      {"caret Right / Left", {"Right", "Right", "Left"}, Sign::Cursor, {}},
      {"caret Down / Up", {"Down", "Up"}, Sign::Cursor, {}},
      {"Backspace", {"Backspace"}, Sign::Cursor, {}},
      {"Enter / Backspace (lines move)", {"Enter", "Backspace"}, Sign::Cursor, {}},
      {"scroll a page: PgDn, PgDn, PgUp", {"PgDn", "PgDn", "PgUp"}, Sign::TopLine, {"C-Home"}},
  };
  std::vector<Result> results;
  for (const Series& s : all) {
    results.push_back(run(t, s, keys));
    print(results.back());
  }
  const double typing = median(results[0].bytes);
  std::printf("\ntarget: typing a character writes well under 200 bytes: %.0f bytes, %s\n", typing,
              typing < 200 ? "met" : "NOT met");
  return 0;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  int keys = 25;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc) {
      keys = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: editor_bench [--keys N]\n");
      return 2;
    }
  }
  return orv::bench::bench_main(keys);
}
