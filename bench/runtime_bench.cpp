// The C++ runtime, linked in or the system's: the same release program built both ways
// (orvalis2_static_runtime with -static-libstdc++ -static-libgcc, orvalis2_shared_runtime
// with the system's libstdc++.so.6 and libgcc_s), measured start to EXIT in the same 80x25
// pseudo-terminal, against the plain ncurses reference painting its test screen, in C and
// built as C++ (which loads the system's runtime too), measured in the same run:
//   - instructions, counted by valgrind's callgrind, from the start to the end after the
//     click on EXIT (the key for the reference);
//   - peak resident memory (VmHWM) once the first frame has settled, the median of a few
//     runs without valgrind;
//   - the program file's size.
//
//   runtime_bench [--runs N] [--static PATH] [--shared PATH]
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

constexpr auto kLoadWait = 60s;
constexpr auto kStepQuiet = 400ms;

struct Subject {
  std::string name;
  PtyTerminal::Options options;
  std::function<bool(PtyTerminal&)> ready;
  std::function<void(PtyTerminal&)> quit;
};

// The instructions of the whole run, first frame to the end.
std::optional<double> instructions(const Subject& s, const fs::path& out) {
  fs::remove(out);
  PtyTerminal t(under_callgrind(s.options, out));
  if (!s.ready(t) || !t.settle(kStepQuiet, kLoadWait)) {
    std::cerr << "note: " << s.name << " did not draw its first frame\n" << t.dump();
    return std::nullopt;
  }
  s.quit(t);
  if (!t.wait_exit(kLoadWait)) {
    std::cerr << "note: " << s.name << " did not end\n";
    return std::nullopt;
  }
  return callgrind_total(out);
}

// The median peak memory in kB over `runs` runs, read once the first frame has settled.
std::optional<double> peak_kb(const Subject& s, int runs) {
  std::vector<double> peaks;
  for (int i = 0; i < runs; ++i) {
    PtyTerminal t(s.options);
    if (!s.ready(t) || !t.settle(kStepQuiet, kLoadWait)) return std::nullopt;
    const long kb = peak_memory_kb(t.pid());
    s.quit(t);
    t.wait_exit(kLoadWait);
    if (kb < 0) return std::nullopt;
    peaks.push_back(static_cast<double>(kb));
  }
  return median(peaks);
}

Subject orvalis2(const std::string& name, const std::string& program, const fs::path& dir) {
  Subject s;
  s.name = name;
  s.options.program = program;
  s.options.cwd = dir;
  s.options.env = {{"PATH", standin_first_path()}};
  s.ready = [](PtyTerminal& t) { return t.wait_for_text("EXIT", kLoadWait); };
  s.quit = [](PtyTerminal& t) { click_centre(t, "EXIT"); };
  return s;
}

Subject full_screen(const std::string& name, const char* binary) {
  Subject s;
  s.name = name;
  s.options.program = binary;
  s.ready = [](PtyTerminal& t) {
    return t.wait_for([&] { return full_screen_drawn(t); }, kLoadWait);
  };
  s.quit = [](PtyTerminal& t) { t.key("Enter"); };
  return s;
}

std::string figure(std::optional<double> v, const char* unit) {
  if (!v) return "-";
  char buf[48];
  if (std::strcmp(unit, "M") == 0)
    std::snprintf(buf, sizeof buf, "%.2f M", *v / 1e6);
  else
    std::snprintf(buf, sizeof buf, "%.0f %s", *v, unit);
  return buf;
}

std::string ratio(std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b <= 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", *a / *b);
  return buf;
}

int run(int runs, const std::string& static_bin, const std::string& shared_bin) {
  TempDir tmp;
  const fs::path demo = tmp.path() / "demo";
  fs::copy(fs::path(ORVALIS_SOURCE_DIR) / "demo", demo, fs::copy_options::recursive);

  const std::vector<Subject> subjects = {
      orvalis2("orvalis2, runtime linked in", static_bin, demo),
      orvalis2("orvalis2, the system's runtime", shared_bin, demo),
      full_screen("plain ncurses (C), test screen", FULL_SCREEN_BIN),
      full_screen("plain ncurses built as C++, test screen", FULL_SCREEN_CXX_BIN),
  };
  struct Figures {
    std::optional<double> instructions, peak, file;
  };
  std::vector<Figures> f;
  for (const Subject& s : subjects) {
    Figures x;
    x.instructions = instructions(s, tmp.path() / "callgrind.out");
    x.peak = peak_kb(s, runs);
    std::error_code ec;
    const auto size = fs::file_size(s.options.program, ec);
    if (!ec) x.file = static_cast<double>(size) / 1024;
    f.push_back(x);
  }

  std::cout << "C++ runtime, start to EXIT; " << machine() << "; peak memory the median of " << runs
            << " runs\n\n"
            << "| program | instructions | ratio to plain ncurses (C) | peak memory | ratio to "
               "plain ncurses (C) | program file |\n"
               "|---|---|---|---|---|---|\n";
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    std::cout << "| " << subjects[i].name << " | " << figure(f[i].instructions, "M") << " | "
              << ratio(f[i].instructions, f[2].instructions) << " | " << figure(f[i].peak, "kB")
              << " | " << ratio(f[i].peak, f[2].peak) << " | " << figure(f[i].file, "KiB")
              << " |\n";
  }
  std::cout << "\nthe system's runtime against the runtime linked in: instructions "
            << ratio(f[1].instructions, f[0].instructions) << ", peak memory "
            << ratio(f[1].peak, f[0].peak) << "\n";
  std::cout.flush();
  return f[0].instructions && f[1].instructions ? 0 : 1;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  int runs = 5;
  std::string static_bin = ORVALIS2_STATIC_RUNTIME_BIN, shared_bin = ORVALIS2_SHARED_RUNTIME_BIN;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--runs") {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (flag == "--static") {
      static_bin = argv[i + 1];
    } else if (flag == "--shared") {
      shared_bin = argv[i + 1];
    } else {
      std::cerr << "usage: runtime_bench [--runs N] [--static PATH] [--shared PATH]\n";
      return 2;
    }
  }
  return orv::bench::run(runs, static_bin, shared_bin);
}
