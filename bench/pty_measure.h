// Measuring a full-screen program through the pseudo-terminal harness: the bytes it writes
// for a step, the time until its screen settles, which escape sequences the bytes went to,
// and the process's peak memory. Header only, for any bench/<name>.cpp that includes
// "pty_terminal.h".
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "pty_terminal.h"

namespace orv::bench {

using namespace std::chrono_literals;

// A working folder of its own whose `povray` on PATH is the benchmark program itself (which
// answers as the tracer when started under that name), with one scene, A.POV, and a
// POVRAY.DEF naming the scene folder; removed with everything in it at the end.
struct SelfTracerFolder {
  std::filesystem::path root, bin;
  explicit SelfTracerFolder(const std::string& prefix) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    root = mkdtemp(pattern.data());
    bin = root / "bin";
    fs::create_directories(bin);
    fs::create_directories(root / "scenes");
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), bin / "povray");
    std::ofstream(root / "scenes" / "A.POV") << "// A\n";
    std::ofstream(root / "POVRAY.DEF")
        << "+l" << (root / "scenes").string() << " \r\n+l" << (root / "scenes").string() << " \r\n";
  }
  ~SelfTracerFolder() { std::filesystem::remove_all(root); }
  SelfTracerFolder(const SelfTracerFolder&) = delete;
  SelfTracerFolder& operator=(const SelfTracerFolder&) = delete;
  std::string path_env() const { return bin.string() + ":" + std::getenv("PATH"); }
};
using Clock = std::chrono::steady_clock;
using test::PtyTerminal;

// The screen counts as settled once nothing has arrived for this long.
inline constexpr std::chrono::milliseconds kQuiet = 100ms;

inline double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The middle value of a series (the mean of the middle two for an even count), 0 for none.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// What one step cost.
struct Step {
  bool ok = false;        // the screen settled (and `ready` held) within the time allowed
  std::size_t bytes = 0;  // written by the program from the step's start until it settled
  double ms = 0;          // from the step's start to the last of those bytes
  int cells_changed = 0;  // screen cells whose character or colours differ afterwards
  std::string raw;        // the bytes themselves
};

// Pumps the program's output until `ready` holds and nothing has arrived for kQuiet, and
// returns the time from `start` to the last byte. Polls every fraction of a millisecond so
// the time is that of the byte's arrival, not of the end of a wait.
inline std::optional<double> settle_timed(PtyTerminal& t, Clock::time_point start,
                                          const std::function<bool()>& ready,
                                          std::chrono::milliseconds timeout = 10s) {
  std::size_t seen = t.bytes_received();
  Clock::time_point last = start;
  bool is_ready = false;
  for (;;) {
    t.pump();
    Clock::time_point now = Clock::now();
    if (t.bytes_received() != seen) {
      seen = t.bytes_received();
      last = now;
    }
    if (!is_ready) is_ready = ready();
    if (is_ready && now - last >= kQuiet) return ms_between(start, last);
    if (now - start > timeout) return std::nullopt;
    std::this_thread::sleep_for(200us);
  }
}

// Every cell's character and palette colours, to count what a step changed.
using Snapshot = std::vector<std::tuple<std::u32string, int, int>>;

inline Snapshot snapshot(const PtyTerminal& t) {
  Snapshot s;
  s.reserve(static_cast<std::size_t>(t.rows() * t.cols()));
  for (int r = 0; r < t.rows(); ++r) {
    for (int c = 0; c < t.cols(); ++c) {
      test::Cell cell = t.cell(r, c);
      s.emplace_back(cell.ch, cell.fg_index, cell.bg_index);
    }
  }
  return s;
}

inline int cells_differing(const Snapshot& a, const Snapshot& b) {
  int n = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
  return n;
}

// Runs `act` (keys, clicks) on a quiet screen and measures until the screen is quiet again.
// By default a step is ready once any output arrived; a step that draws nothing within the
// timeout is reported as not ok with zero bytes.
inline Step measure_step(PtyTerminal& t, const std::function<void()>& act,
                         std::function<bool()> ready = {}, std::chrono::milliseconds timeout = 3s) {
  t.settle(kQuiet);
  Snapshot before = snapshot(t);
  t.reset_byte_count();
  t.mark();
  if (!ready) ready = [&t] { return t.bytes_received() > 0; };
  Clock::time_point start = Clock::now();
  act();
  std::optional<double> ms = settle_timed(t, start, ready, timeout);
  Step s;
  s.ok = ms.has_value();
  s.ms = ms.value_or(0);
  s.bytes = t.bytes_received();
  s.raw = t.raw_output_since_mark();
  s.cells_changed = cells_differing(before, snapshot(t));
  return s;
}

// The process's peak resident memory in kB (VmHWM of /proc/<pid>/status), or -1.
inline long peak_memory_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The process's resident memory in kB by what it maps, from /proc/<pid>/smaps: the
// program's own file, the C++ runtime, the C library and loader, ncurses, locale data,
// and private data (heap, stack, anonymous). Pairs in that order; empty when unreadable.
inline std::vector<std::pair<std::string, long>> resident_by_mapping(pid_t pid) {
  std::error_code ec;
  const std::string exe =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
  std::vector<std::pair<std::string, long>> groups = {
      {"program file", 0},
      {"C++ runtime (libstdc++, libm, libgcc_s)", 0},
      {"C library and loader", 0},
      {"ncurses (ncursesw, tinfo)", 0},
      {"locale data", 0},
      {"heap, stack, anonymous", 0},
      {"other", 0}};
  auto group_of = [&](const std::string& path) -> long& {
    auto has = [&](const char* part) { return path.find(part) != std::string::npos; };
    std::size_t i = !exe.empty() && path == exe                           ? 0
                    : has("libstdc++") || has("libm.") || has("libgcc_s") ? 1
                    : has("libc.") || has("ld-linux")                     ? 2
                    : has("ncurses") || has("tinfo")                      ? 3
                    : has("/locale/") || has("gconv")                     ? 4
                    : path.empty() || path[0] == '['                      ? 5
                                                                          : 6;
    return groups[i].second;
  };
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::string line, path;
  while (std::getline(in, line)) {
    if (line.rfind("Rss:", 0) == 0) {
      group_of(path) += std::stol(line.substr(4));
    } else if (std::isxdigit(static_cast<unsigned char>(line[0])) &&
               line.find('-') < line.find(' ')) {
      // "start-end perms offset dev inode   path": the path is the sixth field, if any
      std::istringstream fields(line);
      std::string skip;
      for (int i = 0; i < 5; ++i) fields >> skip;
      path.clear();
      std::getline(fields >> std::ws, path);
    }
  }
  return groups;
}

// Where a step's bytes went: which kinds of escape sequence, and how much was text.
struct Breakdown {
  struct Kind {
    int count = 0;
    std::size_t bytes = 0;
  };
  Kind colour;             // SGR: CSI ... m
  Kind position;           // cursor motion: CSI ... H f G d A B C D
  Kind erase;              // CSI ... X K J P @ L M
  Kind other;              // every other escape sequence (modes, charsets, keypad)
  std::size_t text = 0;    // ASCII characters
  std::size_t glyphs = 0;  // bytes of non-ASCII (UTF-8) characters
};

// The length of the escape sequence at raw[i] (which is ESC) and its final byte; a CSI's
// final byte tells its kind, every other sequence reports 0.
inline std::pair<std::size_t, char> escape_at(std::string_view raw, std::size_t i) {
  if (i + 1 >= raw.size()) return {raw.size() - i, 0};
  char next = raw[i + 1];
  if (next == '[') {
    std::size_t j = i + 2;
    while (j < raw.size() && (static_cast<unsigned char>(raw[j]) < 0x40 ||
                              static_cast<unsigned char>(raw[j]) > 0x7E)) {
      ++j;
    }
    return {std::min(j + 1, raw.size()) - i, j < raw.size() ? raw[j] : 0};
  }
  if (next == ']') {  // OSC, up to BEL or ST
    std::size_t j = raw.find_first_of("\a\x1b", i + 2);
    if (j == std::string_view::npos) return {raw.size() - i, 0};
    return {j - i + (raw[j] == '\a' ? 1 : 2), 0};
  }
  if (next == '(' || next == ')') return {std::min<std::size_t>(3, raw.size() - i), 0};
  return {2, 0};
}

inline Breakdown break_down(std::string_view raw) {
  Breakdown b;
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] != '\x1b') {
      (static_cast<unsigned char>(raw[i]) < 0x80 ? b.text : b.glyphs) += 1;
      ++i;
      continue;
    }
    auto [len, final] = escape_at(raw, i);
    auto is = [final](std::string_view finals) {
      return final != 0 && finals.find(final) != std::string_view::npos;
    };
    Breakdown::Kind& kind = is("m")          ? b.colour
                            : is("HfGdABCD") ? b.position
                            : is("XKJP@LM")  ? b.erase
                                             : b.other;
    ++kind.count;
    kind.bytes += len;
    i += len;
  }
  return b;
}

// The bytes with ESC shown as \e and other control characters as \xNN, for reading.
inline std::string printable(std::string_view raw) {
  std::string out;
  for (char ch : raw) {
    auto u = static_cast<unsigned char>(ch);
    if (ch == '\x1b') {
      out += "\\e";
    } else if (u < 0x20 || u == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

// The run's date, processor model and the number of processors online, for a report's
// heading.
inline std::string machine() {
  std::ifstream in("/proc/cpuinfo");
  std::string line, model = "unknown CPU";
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
  return std::string(date) + ", " + model + ", nproc " +
         std::to_string(sysconf(_SC_NPROCESSORS_ONLN));
}

// The instructions callgrind counted in all, from its output file ("totals:" or "summary:").
inline std::optional<double> callgrind_total(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::optional<double> total;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
      total = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
  }
  return total;
}

// The same program in the harness, run under callgrind, its counts into `out`.
inline PtyTerminal::Options under_callgrind(PtyTerminal::Options o,
                                            const std::filesystem::path& out) {
  std::vector<std::string> args = {"--tool=callgrind", "--callgrind-out-file=" + out.string(),
                                   "--dump-line=no", o.program};
  args.insert(args.end(), o.args.begin(), o.args.end());
  o.program = "valgrind";
  o.args = std::move(args);
  return o;
}

}  // namespace orv::bench
