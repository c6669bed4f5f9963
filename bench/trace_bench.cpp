// Launching the tracer: how soon after the click on QWKTRACE the tracer program starts, set
// against a plain posix_spawn of the same program; and how fast the panel relays a tracer's
// output, set against `cat` of the same bytes through a bare pseudo-terminal.
//
// The tracer is this very program under the name `povray` (a link in a temporary folder put
// first on PATH): asked `--version` it answers as another program would; otherwise it notes
// the moment it started (CLOCK_MONOTONIC, shared by every process) in ORVALIS_BENCH_STAMP and
// prints ORVALIS_BENCH_BYTES bytes of text.
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_measure.h"
#include "pty_terminal.h"
#include "trace/runner.h"

extern char** environ;

namespace orv::bench {
namespace {

namespace fs = std::filesystem;

long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

int as_tracer(int argc, char** argv) {
  const long long started = monotonic_ns();
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("Bench tracer 1.0");
    return 0;
  }
  if (const char* stamp = std::getenv("ORVALIS_BENCH_STAMP")) {
    if (FILE* f = std::fopen(stamp, "a")) {
      std::fprintf(f, "%lld\n", started);
      std::fclose(f);
    }
  }
  if (const char* bytes = std::getenv("ORVALIS_BENCH_BYTES")) {
    // In large writes, as cat makes them: what is measured is the relay, not the printing.
    static char buffer[1 << 17];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    std::string line(79, 'y');
    line += '\n';
    for (long left = std::atol(bytes); left > 0; left -= static_cast<long>(line.size()))
      std::fwrite(line.data(), 1,
                  std::min<std::size_t>(line.size(), static_cast<std::size_t>(left)), stdout);
  }
  return 0;
}

// The last moment noted in the stamp file, once there are `count` of them.
std::optional<long long> stamp(const fs::path& file, std::size_t count) {
  std::ifstream in(file);
  std::vector<long long> seen;
  for (long long v; in >> v;) seen.push_back(v);
  if (seen.size() < count) return std::nullopt;
  return seen[count - 1];
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Folder : SelfTracerFolder {
  fs::path stamp = root / "stamps";
  Folder() : SelfTracerFolder("orvalis-trace-bench") {}
};

// From the click on QWKTRACE to the tracer's start, in the real program in the harness. The
// first click also asks the tracer's version; the later ones do not.
struct ClickFigures {
  double first_ms = 0;
  double later_ms = 0;  // median
  bool ok = false;
};

ClickFigures click_to_exec(const Folder& f, int runs) {
  ClickFigures out;
  PtyTerminal t(
      {.cwd = f.root, .env = {{"PATH", f.path_env()}, {"ORVALIS_BENCH_STAMP", f.stamp.string()}}});
  if (!t.wait_for_text("EXIT") || !t.settle()) return out;
  t.click(7, 25);  // SET beside the input file
  if (!t.wait_for_text("WORK FILES") || !t.settle()) return out;
  t.click(6, 12);  // A.POV, the only file
  t.settle();
  t.click(7, 38);  // Add
  t.settle();
  t.click(19, 43);  // Return to Control
  if (!t.wait_for_text("<< LIBRARY PATHS >>") || !t.settle()) return out;
  std::vector<double> later;
  for (int i = 0; i <= runs; ++i) {
    const long long clicked = monotonic_ns();
    t.click(14, 62);  // QWKTRACE
    std::optional<long long> started;
    if (!t.wait_for(
            [&] { return (started = stamp(f.stamp, static_cast<std::size_t>(i) + 1)).has_value(); },
            10s))
      return out;
    const double ms = static_cast<double>(*started - clicked) / 1e6;
    if (i == 0)
      out.first_ms = ms;
    else
      later.push_back(ms);
    t.settle();  // the panel is back
  }
  out.later_ms = median(later);
  t.click(20, 73);  // EXIT
  t.wait_exit();
  out.ok = true;
  return out;
}

// A plain posix_spawnp of the same program, the moment before it against its start.
double spawn_to_exec(const Folder& f, int runs) {
  setenv("PATH", f.path_env().c_str(), 1);
  setenv("ORVALIS_BENCH_STAMP", f.stamp.c_str(), 1);
  fs::remove(f.stamp);
  std::vector<double> times;
  for (int i = 1; i <= runs; ++i) {
    char arg0[] = "povray", arg1[] = "+iA.POV";
    char* args[] = {arg0, arg1, nullptr};
    const long long before = monotonic_ns();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "povray", nullptr, nullptr, args, environ) != 0) return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    if (auto started = stamp(f.stamp, static_cast<std::size_t>(i)))
      times.push_back(static_cast<double>(*started - before) / 1e6);
  }
  return median(times);
}

// The panel's relay: the tracer printing `bytes` through its own pseudo-terminal, all of it
// passed on (here to /dev/null) and the last MiB kept.
double relay_ms(const Folder& f, long bytes, int runs) {
  setenv("PATH", f.path_env().c_str(), 1);
  setenv("ORVALIS_BENCH_BYTES", std::to_string(bytes).c_str(), 1);
  std::vector<double> times;
  const int out = open("/dev/null", O_WRONLY);
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    const trace::RunResult r =
        trace::run_command({"povray", "+iA.POV"}, {.in_fd = -1, .out_fd = out});
    if (r.exit_status == 0) times.push_back(ms_between(start, Clock::now()));
  }
  close(out);
  unsetenv("ORVALIS_BENCH_BYTES");
  return median(times);
}

// A program read to its end on a bare pseudo-terminal: the least any relay can cost.
double bare_pty_ms(const std::vector<std::string>& argv, int runs) {
  std::vector<double> times;
  const int out = open("/dev/null", O_WRONLY);
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    char buffer[16384];
    for (;;) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      ssize_t w = write(out, buffer, static_cast<std::size_t>(n));
      (void)w;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    times.push_back(ms_between(start, Clock::now()));
  }
  close(out);
  return median(times);
}

// The reference: `cat` of the same bytes on a bare pseudo-terminal.
double cat_ms(const Folder& f, long bytes, int runs) {
  const fs::path file = f.root / "bytes";
  {
    std::ofstream o(file, std::ios::binary);
    std::string line(79, 'y');
    line += '\n';
    for (long left = bytes; left > 0; left -= static_cast<long>(line.size()))
      o.write(line.data(), std::min<long>(static_cast<long>(line.size()), left));
  }
  return bare_pty_ms({"cat", file.string()}, runs);
}

// The same tracer on a bare pseudo-terminal: what the relay itself adds.
double tracer_bare_ms(const Folder& f, long bytes, int runs) {
  setenv("PATH", f.path_env().c_str(), 1);
  setenv("ORVALIS_BENCH_BYTES", std::to_string(bytes).c_str(), 1);
  const double ms = bare_pty_ms({"povray", "+iA.POV"}, runs);
  unsetenv("ORVALIS_BENCH_BYTES");
  return ms;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  using namespace orv::bench;
  if (fs::path(argv[0]).filename() == "povray") return as_tracer(argc, argv);
  int runs = 15;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  Folder folder;
  const ClickFigures click = click_to_exec(folder, runs);
  const double spawn = spawn_to_exec(folder, runs);
  constexpr long kBytes = 5'000'000;
  const double relay = relay_ms(folder, kBytes, 5);
  const double cat = cat_ms(folder, kBytes, 5);
  const double bare = tracer_bare_ms(folder, kBytes, 5);

  std::printf("| measure | orvalis2 | reference | ref. value | ratio |\n|---|---|---|---|---|\n");
  if (click.ok) {
    std::printf(
        "| click to tracer start, first trace (asks the version), ms | %.2f | posix_spawn of the "
        "same program | %.2f | %.2f |\n",
        click.first_ms, spawn, click.first_ms / spawn);
    std::printf(
        "| click to tracer start, later traces, median of %d, ms | %.2f | posix_spawn of the same "
        "program | %.2f | %.2f |\n",
        runs, click.later_ms, spawn, click.later_ms / spawn);
  } else {
    std::printf("| click to tracer start | (the panel did not trace) | | | |\n");
  }
  std::printf(
      "| relay of 5 MB of tracer output, median of 5, ms | %.1f | cat of the same bytes through a "
      "pty | %.1f | %.2f |\n",
      relay, cat, relay / cat);
  std::printf(
      "| relay of 5 MB of tracer output, median of 5, ms | %.1f | the same tracer read on a bare "
      "pty | %.1f | %.2f |\n",
      relay, bare, relay / bare);
  return 0;
}
