// What the real orvalis2 costs a terminal: the bytes it writes and the time until the
// screen settles for its first frame, a focus move, a message box and a form switch, and
// its peak memory, each against reference programs measured in the same run:
//   - a plain ncurses program painting the very picture of the panel's first frame, and a
//     full 16-colour test screen (bench/reference/full_screen.c, and the same source built
//     as C++, full_screen_cxx, which loads the same language runtime as orvalis2);
//   - dialog, an established curses program, for the same kind of step.
// Every program runs in an 80x25 pseudo-terminal through the test harness. The benchmark
// reports; it exits 0 whether the targets are met or not, and 1 only when orvalis2 could
// not be measured at all.
//
//   terminal_bench [--runs N] [--tabs N]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pty_measure.h"
#include "pty_terminal.h"
#include "subjects.h"
#include "test_support.h"

namespace orv::bench {
namespace {

namespace fs = std::filesystem;
using test::Pos;
using test::TempDir;

// parse() raises both values to at least 1, so start_ups() and tab_steps() have something to
// measure when the settings come from the command line.
struct Settings {
  int runs = 5;   // start-ups of each program; the medians are reported
  int tabs = 20;  // focus moves averaged
};

// ---- the programs -------------------------------------------------------------------

// A program under measurement: how to start it, when its first screen is complete, how
// to end it.
struct Program {
  std::string name;
  PtyTerminal::Options options;
  // Takes the terminal as const because it only reads the screen. It is handed to the timing loop
  // as the sign of a complete frame, and orvalis2_session() also asks it whether the panel is
  // back.
  std::function<bool(const PtyTerminal&)> drawn;
  std::function<void(PtyTerminal&)> quit;
};

// orvalis2 in a working folder made from the demo template, with the stand-in tracer
// first on PATH so no real trace can start.
Program orvalis2(const fs::path& dir) {
  // options.program is not set here, so the default of PtyTerminal::Options decides which binary
  // runs.
  Program p;
  p.name = "orvalis2";
  p.options.cwd = dir;
  p.options.env = {{"PATH", standin_first_path()}};
  p.drawn = [](const PtyTerminal& t) { return t.find_text("EXIT").has_value(); };
  p.quit = [](PtyTerminal& t) { click_centre(t, "EXIT"); };
  return p;
}

// The plain ncurses reference: full_screen (C), or full_screen_cxx (C++, with the same
// language runtime as orvalis2).
Program full_screen(std::string name, std::vector<std::string> args,
                    const char* binary = FULL_SCREEN_BIN) {
  Program p;
  p.name = std::move(name);
  p.options.program = binary;
  p.options.args = std::move(args);
  // Completion is judged by the last cell alone, so a replayed picture must end in something other
  // than a blank to count as drawn.
  p.drawn = full_screen_drawn;
  p.quit = [](PtyTerminal& t) { t.key("Enter"); };
  return p;
}

// The dialog menu the references use, sized like the panel's forms.
std::vector<std::string> menu() {
  // After the text come the height, the width and the number of visible entries, then pairs of tag
  // and label. The tags 0 to 3 belong to the four display cards.
  return {"--menu", "Display card", "22", "76",           "12", "0",           "VGA 320x200",
          "1",      "VGA 640x480",  "2",  "SVGA 800x600", "3",  "XGA 1024x768"};
}

// The first widget in args must have a Cancel button, since that text marks the frame as complete.
// A checklist has one, a message box does not, which is why both callers begin with a checklist.
Program dialog(std::vector<std::string> args) {
  Program p;
  p.name = "dialog";
  p.options.program = "dialog";
  p.options.args = std::move(args);
  p.drawn = [](const PtyTerminal& t) { return t.find_text("Cancel").has_value(); };
  p.quit = [](PtyTerminal& t) {
    // Curses holds back a lone Esc for a moment because it could be the start of a key sequence,
    // so the screen is given time to go quiet before end() starts waiting for the exit.
    t.key("Esc");
    t.settle(kQuiet);
  };
  return p;
}

// ---- start-up ------------------------------------------------------------------------

// Starts the program and measures its first frame from the moment of the fork.
Step first_frame(std::unique_ptr<PtyTerminal>& t, const Program& p) {
  // The clock is read before the terminal is constructed, so starting the process counts towards
  // the time. The terminal is handed back through t even when the frame fails, which lets
  // start_ups() dump its screen.
  Clock::time_point start = Clock::now();
  t = std::make_unique<PtyTerminal>(p.options);
  std::optional<double> ms = settle_timed(*t, start, [&] { return p.drawn(*t); });
  Step s;
  s.ok = ms.has_value();
  // A frame that did not settle gets 0 ms here, so callers have to check ok before they use the
  // figures.
  s.ms = ms.value_or(0);
  s.bytes = t->bytes_received();
  s.raw = t->raw_output_since_mark();
  return s;
}

// A program that outlives the three seconds only causes a note. The figures were read before this
// call and stay in use.
void end(PtyTerminal& t, const Program& p) {
  p.quit(t);
  if (!t.wait_exit(3s)) std::cerr << "note: the program did not end when asked\n";
}

// The medians of `runs` start-ups; the first run's terminal is passed to `look` before
// the program ends, so its screen can be read.
struct StartupFigures {
  // Stays false unless every run settled. if_ok() then turns the zeros below into missing figures,
  // so they are not reported as measurements.
  bool ok = false;
  double bytes = 0, ms = 0, memory_kb = 0;
  std::vector<std::pair<std::string, long>> resident;  // of the first run, by mapping
};

// One failed run discards the whole set, since a median over fewer runs than the report announces
// would mislead. The caller gets a default StartupFigures with ok false.
StartupFigures start_ups(const Program& p, int runs,
                         const std::function<void(const PtyTerminal&)>& look = {}) {
  std::vector<double> bytes, ms, memory;
  std::vector<std::pair<std::string, long>> resident;
  for (int i = 0; i < runs; ++i) {
    std::unique_ptr<PtyTerminal> t;
    Step s = first_frame(t, p);
    if (!s.ok) {
      std::cerr << "note: " << p.name << " did not settle on its first frame\n" << t->dump();
      return {};
    }
    // The screen, the mappings and the peak memory are all read while the process is still
    // running. They have to stay ahead of end(), because the figures looked up by pid go away with
    // the process.
    if (i == 0 && look) look(*t);
    if (i == 0) resident = resident_by_mapping(t->pid());
    bytes.push_back(static_cast<double>(s.bytes));
    ms.push_back(s.ms);
    memory.push_back(static_cast<double>(peak_memory_kb(t->pid())));
    end(*t, p);
  }
  // The values are matched to the members by position, and three doubles stand in a row, so
  // reordering StartupFigures would swap figures without a compile error. Each median is taken
  // separately, so the three may come from different runs.
  return {true, median(bytes), median(ms), median(memory), resident};
}

// ---- steps -----------------------------------------------------------------------------

struct Steps {
  // Kept in the order the keys were pressed: named_steps() takes the front as the first Tab, and
  // report() prints the bytes in sequence.
  std::vector<Step> tabs;
  // Empty when the step was not taken, for orvalis2 when no Help text is on the panel. The report
  // then shows a dash.
  std::optional<Step> box_open, box_close;
  struct Switch {
    std::string form;
    std::optional<Step> there, back;  // empty: the form is not built yet
  };
  std::vector<Switch> switches;
  long memory_kb = -1;                                 // peak memory of the whole session
  std::vector<std::pair<std::string, long>> resident;  // at its end, by mapping
};

// Each Tab is a step of its own, so the report can give both the mean and the single most
// expensive move.
std::vector<Step> tab_steps(PtyTerminal& t, int tabs) {
  std::vector<Step> out;
  for (int i = 0; i < tabs; ++i) out.push_back(measure_step(t, [&] { t.key("Tab"); }));
  return out;
}

// The panel's four SET buttons, at the middle cell of each (screen rows and columns).
struct SetButton {
  const char* form;
  int row, col;
};
constexpr SetButton kSetButtons[] = {{"Library paths", 3, 24},
                                     {"Work files", 7, 24},
                                     {"Display options", 16, 24},
                                     {"Tracing options", 11, 52}};

// Tries both spellings of the button. The result serves two purposes: where to click to go back,
// and whether a form opened at all.
std::optional<Pos> return_button(const PtyTerminal& t) {
  std::optional<Pos> at = t.find_text("Return to Control");
  return at ? at : t.find_text("RETURN TO CONTROL");
}

Steps::Switch form_switch(PtyTerminal& t, const SetButton& set) {
  Steps::Switch sw{set.form, {}, {}};
  // The step is measured first but stored only once the return button is found. Otherwise a click
  // that opened nothing would be listed as a very cheap form switch.
  Step there = measure_step(t, [&] { t.click(set.row, set.col); });
  std::optional<Pos> ret = return_button(t);
  if (!ret) return sw;  // still on the panel: the form is not built yet
  sw.there = there;
  // Column 8 is the middle of the 17-character label. The step also requires EXIT to be on the
  // screen, so a quiet spell before the panel is repainted does not count as the end.
  sw.back = measure_step(
      t, [&] { t.click(ret->row, ret->col + 8); }, [&] { return t.find_text("EXIT").has_value(); });
  return sw;
}

std::optional<Steps> orvalis2_session(const Program& p, const Settings& s) {
  // One process serves the Tabs, the message box and all form switches, so the peak memory read at
  // the end covers the whole session.
  std::unique_ptr<PtyTerminal> t;
  if (!first_frame(t, p).ok) return std::nullopt;
  Steps out;
  out.tabs = tab_steps(*t, s.tabs);
  // Clicks two cells into the four-letter label. The Enter that follows has to close the box
  // again, because the SET buttons are clicked on the bare panel next.
  if (std::optional<Pos> help = t->find_text("Help")) {
    out.box_open = measure_step(*t, [&] { t->click(help->row, help->col + 2); });
    out.box_close = measure_step(*t, [&] { t->key("Enter"); });
  }
  for (const SetButton& set : kSetButtons) {
    if (!p.drawn(*t)) {  // a form did not give the panel back: the rest cannot be measured
      std::cerr << "note: the panel did not come back; form switches stopped\n" << t->dump();
      // Forms after this point get no entry in switches, and so no row in the report, unlike an
      // unbuilt form, which keeps its row with a note.
      break;
    }
    out.switches.push_back(form_switch(*t, set));
  }
  out.memory_kb = peak_memory_kb(t->pid());
  out.resident = resident_by_mapping(t->pid());
  end(*t, p);
  return out;
}

// One dialog run that steps through widgets on Enter: the checklist kept on screen under a
// message box (a box opens), the message box giving way to the checklist again (it
// closes), the checklist to a full-screen menu and back (a form switch).
std::vector<std::string> widget_chain() {
  // Keeps earlier windows on the screen, so the message box is drawn over the checklist as it
  // would be over a panel.
  std::vector<std::string> chain = {"--keep-window"};
  auto add = [&](const std::vector<std::string>& part) {
    chain.insert(chain.end(), part.begin(), part.end());
  };
  // The chain holds five widgets: checklist, message box, checklist, menu, checklist. The four
  // Enters in dialog_session() are the four transitions between them, and Esc ends the last one. A
  // change here needs the same change there.
  add(checklist_args());
  add({"--and-widget", "--msgbox", "Trace complete.", "8", "40", "--and-widget"});
  add(checklist_args());
  add({"--and-widget"});
  add(menu());
  add({"--and-widget"});
  add(checklist_args());
  return chain;
}

// dialog: Tabs in a checklist, then the widget chain.
std::optional<Steps> dialog_session(const Settings& s) {
  Program tabs = dialog(checklist_args());
  std::unique_ptr<PtyTerminal> t;
  if (!first_frame(t, tabs).ok) return std::nullopt;
  Steps out;
  out.tabs = tab_steps(*t, s.tabs);
  // Read from the Tab process only. The widget chain below runs in a second process whose memory
  // is not reported, hence the row label "dialog, Tab session".
  out.memory_kb = peak_memory_kb(t->pid());
  end(*t, tabs);

  Program widgets = dialog(widget_chain());
  // A failure here gives up the Tab figures as well, since the session is returned whole or not at
  // all. On success the new terminal replaces the ended one in t.
  if (!first_frame(t, widgets).ok) return std::nullopt;
  auto enter = [&] { t->key("Enter"); };
  out.box_open = measure_step(*t, enter);
  out.box_close = measure_step(*t, enter);
  // Braces evaluate their parts from left to right, so the third Enter becomes "there" and the
  // fourth becomes "back". Function call arguments would not guarantee that order.
  Steps::Switch sw{"menu", measure_step(*t, enter), measure_step(*t, enter)};
  out.switches.push_back(sw);
  end(*t, widgets);
  return out;
}

// ---- the report --------------------------------------------------------------------------

enum class Target { None, Ratio, Bytes };

struct Row {
  std::string measure;
  // An empty value or ref means there is no figure, which is kept apart from a measured zero.
  std::optional<double> value;
  std::string reference;
  std::optional<double> ref;
  Target target = Target::None;
  // Read according to target: a multiple of ref for Ratio, an absolute number of bytes for Bytes,
  // unused for None.
  double limit = 0;
  std::string note;
};

std::string number(std::optional<double> v, bool decimals) {
  if (!v) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, decimals ? "%.1f" : "%.0f", *v);
  return buf;
}

std::string ratio_text(const Row& r) {
  // A reference of zero or less gives a dash, which keeps the division defined.
  if (!r.value || !r.ref || *r.ref <= 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", *r.value / *r.ref);
  return buf;
}

std::string target_text(const Row& r) {
  char buf[32];
  switch (r.target) {
    case Target::None:
      return "-";
    case Target::Ratio:
      std::snprintf(buf, sizeof buf, "<= %.1fx", r.limit);
      return buf;
    case Target::Bytes:
      std::snprintf(buf, sizeof buf, "<= %.0f bytes", r.limit);
      return buf;
  }
  return "-";
}

// "met", "NOT MET", "-" for a figure only reported, or why it could not be judged.
std::string verdict(const Row& r) {
  // The checks go from the least to the most information: no target, no value, no reference, then
  // the comparison. By the last line every figure it dereferences is known to be present.
  if (r.target == Target::None) return r.note.empty() ? "-" : r.note;
  if (!r.value) return r.note.empty() ? "not measured" : r.note;
  if (r.target == Target::Ratio && !r.ref) return "no reference";
  // Compares unrounded figures. With a reference of 5000 and a limit of 1.2 the bound is 6000, so
  // 6020 is NOT MET although ratio_text() prints it as 1.20.
  bool met = r.target == Target::Bytes ? *r.value <= r.limit : *r.value <= r.limit * *r.ref;
  return met ? "met" : "NOT MET";
}

// Prints a Markdown table with padded columns. The first row is the header and gets the dashed
// line beneath it, so callers must put the titles first.
void print_table(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width;
  auto cells = [](const std::string& s) {  // display width of UTF-8 text
    std::size_t n = 0;
    // Counts the bytes that do not continue a UTF-8 character, so a two-byte letter adds one. That
    // is one column per code point, which does not allow for double-width glyphs.
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
  };
  for (const auto& row : rows) {
    // Grows to the longest row so far, with new columns starting at 0, so rows of different
    // lengths are accepted.
    width.resize(std::max(width.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], cells(row[i]));
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string line = "|";
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      // Padding is worked out from the display width, not from size(), or rows with multi-byte
      // text would come out short. It cannot go below zero, because width holds the maximum of the
      // column.
      line += " " + rows[r][i] + std::string(width[i] - cells(rows[r][i]), ' ') + " |";
    }
    std::cout << line << '\n';
    if (r == 0) {
      line = "|";
      // The two extra dashes cover the space on either side of a cell.
      for (std::size_t w : width) line += std::string(w + 2, '-') + "|";
      std::cout << line << '\n';
    }
  }
}

void print_rows(const std::vector<Row>& rows) {
  std::vector<std::vector<std::string>> table = {
      {"measure", "orvalis2", "reference", "ref. value", "ratio", "target", "result"}};
  for (const Row& r : rows) {
    // The unit is recognised from the row's name, so a new timing row needs ", ms" in its measure
    // to be printed with one decimal.
    bool ms = r.measure.find(", ms") != std::string::npos;
    table.push_back({r.measure, number(r.value, ms), r.reference, number(r.ref, ms), ratio_text(r),
                     target_text(r), verdict(r)});
  }
  print_table(table);
}

// The steps are borrowed pointers into the caller's Steps, and a null one is skipped.
void print_breakdown(const std::vector<std::pair<std::string, const Step*>>& steps) {
  std::vector<std::vector<std::string>> table = {{"orvalis2 step", "bytes", "ms", "cells changed",
                                                  "colour (SGR)", "cursor moves", "erase",
                                                  "other esc.", "ASCII", "UTF-8 glyphs"}};
  // Shows the bytes and the number of sequences together: 120 bytes in 14 sequences reads "120 in
  // 14".
  auto kind = [](const Breakdown::Kind& k) {
    return std::to_string(k.bytes) + " in " + std::to_string(k.count);
  };
  for (const auto& [name, s] : steps) {
    if (!s) continue;
    Breakdown b = break_down(s->raw);
    table.push_back({name, std::to_string(s->bytes), number(s->ms, true),
                     std::to_string(s->cells_changed), kind(b.colour), kind(b.position),
                     kind(b.erase), kind(b.other), std::to_string(b.text),
                     std::to_string(b.glyphs)});
  }
  print_table(table);
}

void print_missed(const std::vector<Row>& rows) {
  int missed = 0;
  for (const Row& r : rows) {
    // Relies on the exact text that verdict() returns. Rows that were not measured or have no
    // reference are not counted as missed; the main table shows them.
    if (verdict(r) != "NOT MET") continue;
    if (missed++ == 0) std::cout << "\nTARGETS MISSED:\n";
    const bool ratio = r.target == Target::Ratio;
    std::cout << "  NOT MET: " << r.measure << ": " << number(r.value, false)
              << (ratio ? ", " + ratio_text(r) + "x " + r.reference : "") << " (target "
              << target_text(r) << ")\n";
  }
  if (!missed) std::cout << "\nEvery target met.\n";
}

// ---- putting it together ------------------------------------------------------------------

struct Figures {
  // Default values mean "not measured", so a reference that could not run can simply be left
  // untouched.
  StartupFigures orv, same_picture, same_picture_cxx, test_screen, dlg;
  std::optional<Steps> orv_steps, dlg_steps;
};

// These two small functions let mean_of() average either field through one function pointer, with
// the byte count converted to double.
double step_bytes(const Step& s) { return static_cast<double>(s.bytes); }
double step_ms(const Step& s) { return s.ms; }

double mean_of(const std::vector<Step>& steps, double (*field)(const Step&)) {
  double sum = 0;
  for (const Step& s : steps) sum += field(s);
  // An empty list gives 0 instead of dividing by zero. step_rows() checks for that case first, so
  // that it can show a dash.
  return steps.empty() ? 0 : sum / static_cast<double>(steps.size());
}

// Points into the given vector, so it is valid only while that vector lives unchanged. Null for an
// empty list; among equal steps the first one wins.
const Step* largest(const std::vector<Step>& steps) {
  auto it = std::max_element(steps.begin(), steps.end(),
                             [](const Step& a, const Step& b) { return a.bytes < b.bytes; });
  return it == steps.end() ? nullptr : &*it;
}

std::optional<double> bytes_of(const std::optional<Step>& s) {
  // A step that was not taken and one that did not settle both end up as a missing figure.
  if (!s || !s->ok) return std::nullopt;
  return static_cast<double>(s->bytes);
}

// The member pointer selects which median to read, so one check of ok serves bytes, time and
// memory alike.
std::optional<double> if_ok(const StartupFigures& f, double StartupFigures::*field) {
  if (!f.ok) return std::nullopt;
  return f.*field;
}

// Each of these labels is used twice: as the program's name in the notes on stderr and as the
// reference column of the table.
constexpr const char* kSamePicture = "plain ncurses, same picture";
constexpr const char* kSamePictureCxx = "plain ncurses, same picture, built as C++";
constexpr const char* kTestScreen = "plain ncurses, 16-colour test screen";

std::vector<Row> start_up_rows(const Figures& f) {
  auto o = [&](double StartupFigures::*field) { return if_ok(f.orv, field); };
  using F = StartupFigures;
  // Rows that stop after the reference figure keep Target::None, so they are reported without
  // being judged. That holds for all timings and for dialog; only bytes and memory have the limit
  // of 1.2 times the reference.
  return {
      {"first frame, bytes", o(&F::bytes), kSamePicture, if_ok(f.same_picture, &F::bytes),
       Target::Ratio, 1.2},
      {"first frame, bytes", o(&F::bytes), kTestScreen, if_ok(f.test_screen, &F::bytes),
       Target::Ratio, 1.2},
      {"first frame, bytes", o(&F::bytes), "dialog --checklist", if_ok(f.dlg, &F::bytes)},
      {"start-up to settled first frame, ms", o(&F::ms), kSamePicture,
       if_ok(f.same_picture, &F::ms)},
      {"start-up to settled first frame, ms", o(&F::ms), kTestScreen, if_ok(f.test_screen, &F::ms)},
      {"start-up to settled first frame, ms", o(&F::ms), "dialog --checklist",
       if_ok(f.dlg, &F::ms)},
      {"peak memory after first frame, kB", o(&F::memory_kb), kSamePicture,
       if_ok(f.same_picture, &F::memory_kb), Target::Ratio, 1.2},
      {"peak memory after first frame, kB", o(&F::memory_kb), kSamePictureCxx,
       if_ok(f.same_picture_cxx, &F::memory_kb), Target::Ratio, 1.2},
      {"peak memory after first frame, kB", o(&F::memory_kb), kTestScreen,
       if_ok(f.test_screen, &F::memory_kb)},
      {"peak memory after first frame, kB", o(&F::memory_kb), "dialog --checklist",
       if_ok(f.dlg, &F::memory_kb)},
  };
}

std::vector<Row> step_rows(const Figures& f, const Settings& s) {
  const Steps none;
  const Steps& o = f.orv_steps ? *f.orv_steps : none;
  const Steps& d = f.dlg_steps ? *f.dlg_steps : none;
  auto mean = [](const Steps& x, double (*field)(const Step&)) -> std::optional<double> {
    if (x.tabs.empty()) return std::nullopt;
    return mean_of(x.tabs, field);
  };
  auto most = [](const Steps& x) -> std::optional<double> {
    const Step* s = largest(x.tabs);
    return s ? std::optional<double>(static_cast<double>(s->bytes)) : std::nullopt;
  };
  std::string tabs = std::to_string(s.tabs);
  // The 100-byte target is absolute: the dialog figure beside it gives a comparison but does not
  // affect the verdict.
  std::vector<Row> rows = {
      {"focus move (Tab), mean of " + tabs + ", bytes", mean(o, step_bytes),
       "dialog --checklist, Tab", mean(d, step_bytes), Target::Bytes, 100},
      {"focus move (Tab), largest of " + tabs + ", bytes", most(o), "dialog --checklist, Tab",
       most(d), Target::Bytes, 100},
      {"focus move (Tab), mean, ms", mean(o, step_ms), "dialog --checklist, Tab", mean(d, step_ms)},
      {"message box open (Help), bytes", bytes_of(o.box_open), "dialog --msgbox over a list",
       bytes_of(d.box_open)},
      {"message box close (Enter), bytes", bytes_of(o.box_close), "dialog --msgbox to the list",
       bytes_of(d.box_close)},
  };
  // dialog has a single measured switch, list to menu and back, and the switches of all the forms
  // are set against it.
  std::optional<Step> menu_there, menu_back;
  if (!d.switches.empty()) {
    menu_there = d.switches[0].there;
    menu_back = d.switches[0].back;
  }
  for (const Steps::Switch& sw : o.switches) {
    // Goes on both rows, since without a way there the way back was not measured either. verdict()
    // prints it in place of a dash.
    std::string note = sw.there ? "" : "form not built yet";
    rows.push_back({"form switch, panel to " + sw.form + ", bytes", bytes_of(sw.there),
                    "dialog, list to menu", bytes_of(menu_there), Target::None, 0, note});
    rows.push_back({"form switch, " + sw.form + " to panel, bytes", bytes_of(sw.back),
                    "dialog, menu to list", bytes_of(menu_back), Target::None, 0, note});
  }
  auto memory = [](const std::optional<Steps>& x) -> std::optional<double> {
    // A negative figure is the initial value of memory_kb, meaning that none was read.
    if (!x || x->memory_kb < 0) return std::nullopt;
    return static_cast<double>(x->memory_kb);
  };
  // The session's peak is compared with a reference that only painted one frame, so what the forms
  // and the box add counts against orvalis2.
  rows.push_back({"peak memory, whole session, kB", memory(f.orv_steps), kSamePicture,
                  if_ok(f.same_picture, &StartupFigures::memory_kb), Target::Ratio, 1.2});
  rows.push_back({"peak memory, whole session, kB", memory(f.orv_steps), kSamePictureCxx,
                  if_ok(f.same_picture_cxx, &StartupFigures::memory_kb), Target::Ratio, 1.2});
  rows.push_back({"peak memory, whole session, kB", memory(f.orv_steps), "dialog, Tab session",
                  memory(f.dlg_steps)});
  return rows;
}

// The orvalis2 steps by name, for the breakdown of their bytes.
std::vector<std::pair<std::string, const Step*>> named_steps(const Steps& o) {
  // Holds pointers into o, so o must outlive the list. The first Tab appears twice when it is also
  // the largest.
  std::vector<std::pair<std::string, const Step*>> out;
  if (!o.tabs.empty()) {
    out.emplace_back("first Tab", &o.tabs.front());
    out.emplace_back("largest Tab", largest(o.tabs));
  }
  if (o.box_open) out.emplace_back("message box open", &*o.box_open);
  if (o.box_close) out.emplace_back("message box close", &*o.box_close);
  for (const Steps::Switch& sw : o.switches) {
    if (sw.there) out.emplace_back("panel to " + sw.form, &*sw.there);
    if (sw.back) out.emplace_back(sw.form + " to panel", &*sw.back);
  }
  return out;
}

void print_resident(const Figures& f) {
  std::vector<std::vector<std::string>> table = {
      {"mapping", "orvalis2", "plain ncurses (C)", "plain ncurses (C++)"}};
  // Needs orv_steps to be filled, which report() checks before calling.
  const auto& o = f.orv_steps->resident;
  auto at = [](const StartupFigures& x, std::size_t i) {
    return i < x.resident.size() ? std::to_string(x.resident[i].second) : std::string("-");
  };
  long total = 0, total_c = 0, total_cxx = 0;
  for (std::size_t i = 0; i < o.size(); ++i) {
    // Rows are joined by index and named after orvalis2's entry, so the lists must hold the same
    // mappings in the same order. A reference with a shorter list shows a dash and adds nothing to
    // its total.
    table.push_back({o[i].first, std::to_string(o[i].second), at(f.same_picture, i),
                     at(f.same_picture_cxx, i)});
    total += o[i].second;
    if (i < f.same_picture.resident.size()) total_c += f.same_picture.resident[i].second;
    if (i < f.same_picture_cxx.resident.size()) total_cxx += f.same_picture_cxx.resident[i].second;
  }
  table.push_back(
      {"total", std::to_string(total), std::to_string(total_c), std::to_string(total_cxx)});
  print_table(table);
}

void report(const Figures& f, const Settings& s) {
  std::cout << "Terminal benchmarks, " << machine() << "\n"
            << "80x25 pty, TERM=xterm-256color, C.UTF-8; settled = no output for " << kQuiet.count()
            << " ms; start-ups: median of " << s.runs << " runs\n\n";
  std::vector<Row> rows = start_up_rows(f);
  std::vector<Row> steps = step_rows(f, s);
  // Both groups go into one list, so that the table and the summary of missed targets cover the
  // same rows.
  rows.insert(rows.end(), steps.begin(), steps.end());
  print_rows(rows);
  if (f.orv_steps) {
    std::cout << "\nWhere orvalis2's bytes go (bytes in sequences):\n\n";
    print_breakdown(named_steps(*f.orv_steps));
  }
  if (f.orv_steps) {
    std::cout << "\nWhere the resident memory goes, kB (orvalis2 at the end of its session, "
                 "the references after their frame):\n\n";
    print_resident(f);
  }
  // Each pair carries the address of an optional session, so a program without one is skipped in
  // the loop.
  for (const auto& [name, x] : {std::pair{"orvalis2", &f.orv_steps}, {"dialog", &f.dlg_steps}}) {
    if (!*x) continue;
    std::cout << "\n" << name << " bytes per Tab, in order:";
    for (const Step& t : (*x)->tabs) std::cout << ' ' << t.bytes;
  }
  std::cout << "\n";
  print_missed(rows);
  if (f.orv_steps && !f.orv_steps->tabs.empty()) {
    const Step* worst = largest(f.orv_steps->tabs);
    // The same 100 bytes as the Tab target in step_rows(); the two have to change together. The
    // raw output is printed only when the largest Tab goes over it.
    if (worst->bytes > 100) {
      std::cout << "\nThe largest Tab's bytes (" << worst->bytes << ", " << worst->cells_changed
                << " cells changed):\n"
                << printable(worst->raw) << "\n";
    }
  }
}

Settings parse(int argc, char** argv) {
  Settings s;
  // Arguments are read as pairs of flag and value. A last flag without a value is ignored, and so
  // is an unknown flag together with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    // atoi() gives 0 for text that is not a number, so "--runs abc" ends up as 1 run.
    int value = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--runs") s.runs = value;
    if (flag == "--tabs") s.tabs = value;
  }
  return s;
}

int run(const Settings& s) {
  // The picture gets a folder of its own, so it does not turn up among the files of orvalis2's
  // working folder.
  TempDir work, scratch;
  fs::copy(fs::path(ORVALIS_SOURCE_DIR) / "demo", work.path(), fs::copy_options::recursive);
  const fs::path picture = scratch.path() / "panel.cells";
  Program orv = orvalis2(work.path());
  Figures f;
  // Has to come before the replaying references: the callback writes the first run's screen to the
  // file that they paint again.
  f.orv = start_ups(orv, s.runs, [&](const PtyTerminal& t) { write_picture(t, picture); });
  // Without orvalis2's own figures there is nothing to compare, so the run stops before any
  // reference is started.
  if (!f.orv.ok) return 1;
  f.same_picture = start_ups(full_screen(kSamePicture, {"--replay", picture.string()}), s.runs);
  f.same_picture_cxx = start_ups(
      full_screen(kSamePictureCxx, {"--replay", picture.string()}, FULL_SCREEN_CXX_BIN), s.runs);
  f.test_screen = start_ups(full_screen(kTestScreen, {}), s.runs);
  f.orv_steps = orvalis2_session(orv, s);
  // dialog is optional. If it throws, whatever was not yet assigned stays empty, its columns show
  // dashes, and the report is still printed.
  try {
    f.dlg = start_ups(dialog(checklist_args()), s.runs);
    f.dlg_steps = dialog_session(s);
  } catch (const std::runtime_error& e) {
    std::cerr << "note: no dialog reference (" << e.what() << "); scripts/setup.sh --bench\n";
  }
  report(f, s);
  return 0;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  // Other failures, such as the demo folder not copying, end here with a message and exit code 1.
  try {
    return orv::bench::run(orv::bench::parse(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "terminal_bench: " << e.what() << "\n";
    return 1;
  }
}
