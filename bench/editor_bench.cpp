// What a keystroke in the text editor costs the terminal, on a scene of 31936 characters
// (near the most the editor loads): the bytes the real orvalis2 writes and the time until its
// screen settles, for typing a character, moving the caret, and scrolling a page, with a
// line break and a deletion for comparison. The same keys go, in the same run, to nano
// editing the same text, the reference for what an established terminal editor writes
// for the same keystroke. Both run in an 80x25 pseudo-terminal through the test harness.
// It reports the medians and the largest step of each, where the bytes went, and each
// editor's peak memory at the end; the target is a keystroke that changes one line
// writing well under 200 bytes. It exits 0 whether the target is met or
// not, and 1 only when an editor could not be measured at all.
//
//   editor_bench [--keys N] [--raw]
//
// --raw prints, for each keystroke and editor, the bytes of the step nearest the median and
// of the largest.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <stdexcept>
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

constexpr const char* kScene = "BIG.POV";
std::string g_program = ORVALIS2_BIN;  // the program measured (--orvalis2: another build)

// An editor under measurement: how it is started on the scene, how to wait until the
// text is on screen, and where its first text cell is.
struct Editor {
  std::string name;
  PtyTerminal::Options options;
  std::function<bool(PtyTerminal&)> open;
  Pos text;
};

bool shows_first_line(PtyTerminal& t, Pos text) {
  return t.wait_for([&] { return t.text_at(text.row, text.col, 5) == "00000"; }) && t.settle();
}

// The panel, the work files form, the file added to the work list, Edit.
constexpr Pos kOrvalisText = {7, 2};
bool open_orvalis(PtyTerminal& t) {
  return click_edit(t, kScene) && shows_first_line(t, kOrvalisText);
}

// nano without any rc file: its title bar on row 0, the text from row 1.
constexpr Pos kNanoText = {1, 0};
bool open_nano(PtyTerminal& t) { return shows_first_line(t, kNanoText); }

std::vector<Editor> editors(const TempDir& dir) {
  const std::string scene = (dir.path() / "scenes" / kScene).string();
  return {
      {"orvalis2", {.program = g_program, .cwd = dir.path()}, open_orvalis, kOrvalisText},
      {"nano", nano_options(dir.path(), scene), open_nano, kNanoText},
  };
}

// One kind of keystroke, pressed `count` times, each measured on its own.
struct Series {
  std::string name;
  bool one_line;                  // changes the text of one line: the target applies
  std::vector<std::string> keys;  // pressed in turn
  // Ready once the screen shows the keystroke's effect.
  enum class Sign { Cursor, TopLine } sign;
  std::vector<std::string> setup;  // keys pressed before the series, unmeasured
  // The names of the report's rows, one per key, for keys that do opposite things (a line
  // break, and the deletion that joins the lines again); empty: one row for the series.
  std::vector<std::string> rows = {};
};

struct Result {
  int failed = 0;
  std::vector<double> bytes, ms;
  std::vector<std::string> raw, key;  // per step: the bytes, the key pressed
  std::vector<std::string> failed_keys;
  std::size_t most_bytes = 0;
  Pos start;               // where the caret stood when the series began
  std::string start_line;  // the number of the text line it stood on
};

// "to the last row": Down until the caret stands on the view's last row, where the next
// Down scrolls the view.
void press(PtyTerminal& t, const std::string& key) {
  if (key == "to the last row") {
    for (int i = 0; i < 40; ++i) {
      const int row = t.cursor().row;
      t.key("Down");
      t.settle();
      if (t.cursor().row == row) return;
    }
    return;
  }
  key == "x" ? t.type("x") : t.key(key);
}

Result run(PtyTerminal& t, const Editor& e, const Series& s, int count) {
  Result r;
  for (const std::string& k : s.setup) press(t, k);
  t.settle();
  r.start = t.cursor();
  r.start_line = t.text_at(r.start.row, e.text.col, 5);
  for (int i = 0; i < count; ++i) {
    const Pos cursor = t.cursor();
    const std::string top = t.text_at(e.text.row, e.text.col, 5);
    const std::function<bool()> ready = [&] {
      return s.sign == Series::Sign::Cursor ? t.cursor() != cursor
                                            : t.text_at(e.text.row, e.text.col, 5) != top;
    };
    const std::string& key = s.keys[static_cast<std::size_t>(i) % s.keys.size()];
    const Step step = measure_step(
        t, [&] { press(t, key); }, ready);
    if (!step.ok) {
      ++r.failed;
      r.failed_keys.push_back(key);
      continue;
    }
    r.bytes.push_back(static_cast<double>(step.bytes));
    r.ms.push_back(step.ms);
    r.raw.push_back(step.raw);
    r.key.push_back(key);
    r.most_bytes = std::max(r.most_bytes, step.bytes);
  }
  return r;
}

// The same keys for both editors: into the middle of the text (the start of the line at
// the top of the view after eight pages), then each kind of keystroke in turn, each
// going on from where the one before left the caret.
std::vector<Series> all_series() {
  using Sign = Series::Sign;
  return {
      {"type a character (mid-text)",
       true,
       {"x"},
       Sign::Cursor,
       {"C-Home", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "Home"}},
      {"caret Right / Left", false, {"Right", "Right", "Left"}, Sign::Cursor, {}},
      {"caret Down / Up", false, {"Down", "Up"}, Sign::Cursor, {}},
      {"Backspace", true, {"Backspace"}, Sign::Cursor, {}},
      {"Enter, Backspace (lines move)",
       false,
       {"Enter", "Backspace"},
       Sign::Cursor,
       {},
       {"Enter (a line break)", "Backspace (joins the lines)"}},
      {"scroll a page: PgDn, PgDn, PgUp",
       false,
       {"PgDn", "PgDn", "PgUp"},
       Sign::TopLine,
       {"C-Home"}},
      {"scroll a line: Down on the last row", false, {"Down"}, Sign::TopLine, {"to the last row"}},
  };
}

// Every series on one editor, and its peak memory at the end, read while it still runs.
struct Session {
  std::vector<Result> results;  // per series; empty when the editor did not open
  long peak_kb = -1;
};

Session measure_session(const Editor& e, const std::vector<Series>& all, int keys) {
  PtyTerminal t(e.options);
  if (!e.open(t)) {
    std::fprintf(stderr, "editor_bench: %s did not show the text\n%s", e.name.c_str(),
                 t.dump().c_str());
    return {};
  }
  Session session;
  for (const Series& s : all) session.results.push_back(run(t, e, s, keys));
  session.peak_kb = peak_memory_kb(t.pid());
  return session;
}

// The same, or nothing when the editor cannot be started at all (nano not installed).
Session measure_editor(const Editor& e, const std::vector<Series>& all, int keys) {
  try {
    return measure_session(e, all, keys);
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "editor_bench: %s: %s\n", e.name.c_str(), error.what());
    return {};
  }
}

// One line of the report: a series, or one key of a series split by key, on each editor.
struct Row {
  std::string name;
  std::vector<Result> of;  // per editor
};

// The steps of `r` made with `key`.
Result only_key(const Result& r, const std::string& key) {
  Result k;
  k.start = r.start;
  k.start_line = r.start_line;
  k.failed = static_cast<int>(std::count(r.failed_keys.begin(), r.failed_keys.end(), key));
  for (std::size_t i = 0; i < r.key.size(); ++i) {
    if (r.key[i] != key) continue;
    k.bytes.push_back(r.bytes[i]);
    k.ms.push_back(r.ms[i]);
    k.raw.push_back(r.raw[i]);
    k.key.push_back(key);
    k.most_bytes = std::max(k.most_bytes, r.raw[i].size());
  }
  return k;
}

// res[editor][series] as the report's rows.
std::vector<Row> rows_of(const std::vector<Series>& all,
                         const std::vector<std::vector<Result>>& res) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].rows.empty()) {
      rows.push_back({all[i].name, {}});
      for (const auto& per_editor : res) rows.back().of.push_back(per_editor[i]);
      continue;
    }
    for (std::size_t k = 0; k < all[i].rows.size(); ++k) {
      rows.push_back({all[i].rows[k], {}});
      for (const auto& per_editor : res) {
        rows.back().of.push_back(only_key(per_editor[i], all[i].keys[k]));
      }
    }
  }
  return rows;
}

// The step whose byte count is nearest the median: the one shown for a kind of keystroke.
std::size_t typical(const Result& r) {
  const double m = median(r.bytes);
  std::size_t best = 0;
  for (std::size_t i = 1; i < r.bytes.size(); ++i) {
    if (std::fabs(r.bytes[i] - m) < std::fabs(r.bytes[best] - m)) best = i;
  }
  return best;
}

void print_starts(const std::vector<Series>& all, const std::vector<Editor>& eds,
                  const std::vector<std::vector<Result>>& res) {
  std::printf("where each series began (caret row and column, 0-based; the line's number):\n");
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::printf("  %-32s", all[i].name.c_str());
    for (std::size_t e = 0; e < eds.size(); ++e) {
      const Result& r = res[e][i];
      std::printf("  %s (%2d, %2d) line %s", eds[e].name.c_str(), r.start.row, r.start.col,
                  r.start_line.c_str());
    }
    std::printf("\n");
  }
}

// Per row, for orvalis2 and nano: the median bytes, their ratio, the largest step, the
// median time.
void print_table(const std::vector<Row>& rows) {
  std::printf("%-32s %8s %6s %6s %8s %9s %7s %7s\n", "keystroke (medians)", "orvalis2", "nano",
              "ratio", "orv most", "nano most", "orv ms", "nano ms");
  for (const Row& row : rows) {
    const Result &o = row.of[0], &n = row.of[1];
    const double ob = median(o.bytes), nb = median(n.bytes);
    std::printf("%-32s %8.0f %6.0f %6.2f %8zu %9zu %7.2f %7.2f\n", row.name.c_str(), ob, nb,
                nb > 0 ? ob / nb : 0.0, o.most_bytes, n.most_bytes, median(o.ms), median(n.ms));
  }
  for (const Row& row : rows) {
    if (row.of[0].failed || row.of[1].failed) {
      std::printf("  %s: %d orvalis2 and %d nano steps showed no effect in the time allowed\n",
                  row.name.c_str(), row.of[0].failed, row.of[1].failed);
    }
  }
}

// Where the bytes of each row's typical step went; with --raw the bytes themselves, and
// those of the largest step where it differs.
void print_breakdown(const std::vector<Row>& rows, const std::vector<Editor>& eds, bool raw) {
  std::printf("\n%-32s %-8s %5s %10s %10s %8s %8s %5s %5s\n", "typical step", "editor", "bytes",
              "colour", "cursor", "erase", "other", "ASCII", "UTF-8");
  auto kind = [](const Breakdown::Kind& k) {
    return std::to_string(k.bytes) + " in " + std::to_string(k.count);
  };
  for (const Row& row : rows) {
    for (std::size_t e = 0; e < eds.size(); ++e) {
      const Result& r = row.of[e];
      if (r.raw.empty()) continue;
      const std::string& bytes = r.raw[typical(r)];
      const Breakdown b = break_down(bytes);
      std::printf("%-32s %-8s %5zu %10s %10s %8s %8s %5zu %5zu\n", row.name.c_str(),
                  eds[e].name.c_str(), bytes.size(), kind(b.colour).c_str(),
                  kind(b.position).c_str(), kind(b.erase).c_str(), kind(b.other).c_str(), b.text,
                  b.glyphs);
      if (!raw) continue;
      std::printf("  %s\n", printable(bytes).c_str());
      const auto most = std::max_element(r.bytes.begin(), r.bytes.end());
      const std::string& largest = r.raw[static_cast<std::size_t>(most - r.bytes.begin())];
      if (largest.size() != bytes.size()) {
        std::printf("  largest, %zu bytes: %s\n", largest.size(), printable(largest).c_str());
      }
    }
  }
}

// The target: a keystroke that changes one line writes well under 200 bytes, every step
// of it, not only the median.
void print_target(const std::vector<Series>& all, const std::vector<Result>& orvalis) {
  constexpr std::size_t kTarget = 200;
  bool met = true;
  std::printf("\ntarget: a keystroke that changes one line writes well under %zu bytes:", kTarget);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!all[i].one_line) continue;
    const Result& r = orvalis[i];
    std::printf(" %s %.0f (largest %zu);", all[i].name.c_str(), median(r.bytes), r.most_bytes);
    met = met && r.most_bytes < kTarget && !r.bytes.empty();
  }
  std::printf(" %s\n", met ? "met" : "NOT met");
}

int bench_main(int keys, bool raw) {
  TempDir dir;
  dir.write("POVRAY.DEF", "+l \r\n+lscenes \r\n");
  const std::string scene = big_scene();
  dir.write(std::string("scenes/") + kScene, scene);
  const std::vector<Editor> eds = editors(dir);
  const std::vector<Series> all = all_series();
  std::vector<std::vector<Result>> res;
  std::vector<long> peak_kb;
  for (const Editor& e : eds) {
    const Session session = measure_editor(e, all, keys);
    if (session.results.empty()) return 1;
    res.push_back(session.results);
    peak_kb.push_back(session.peak_kb);
  }
  std::printf(
      "Text editor, one keystroke at a time, in a text of %zu characters (%d per kind),\n"
      "orvalis2 against nano -I in the same run, %s\n\n",
      scene.size(), keys, machine().c_str());
  print_starts(all, eds, res);
  std::printf("\n");
  const std::vector<Row> rows = rows_of(all, res);
  print_table(rows);
  print_breakdown(rows, eds, raw);
  std::printf(
      "\npeak memory (VmHWM) at the end of the session: orvalis2 %ld kB, nano %ld kB, "
      "ratio %.2f\n",
      peak_kb[0], peak_kb[1],
      peak_kb[1] > 0 ? static_cast<double>(peak_kb[0]) / static_cast<double>(peak_kb[1]) : 0.0);
  print_target(all, res[0]);
  return 0;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  int keys = 25;
  bool raw = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc) {
      keys = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--raw") == 0) {
      raw = true;
    } else if (std::strcmp(argv[i], "--orvalis2") == 0 && i + 1 < argc) {
      orv::bench::g_program = argv[++i];
    } else {
      std::fprintf(stderr, "usage: editor_bench [--keys N] [--raw] [--orvalis2 PATH]\n");
      return 2;
    }
  }
  return orv::bench::bench_main(keys, raw);
}
