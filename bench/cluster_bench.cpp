// RAYTRACE on a Slurm cluster, measured: one scene in 1, 2, 4 and 8 bands on a private
// single-host cluster with that many CPUs (scripts/slurm-single-host.sh), through the real
// program in the harness, against the same render by Debian's POV-Ray run here with +WT1 and
// +WTn; the panel's CPU while it watches a run; and the stitching of real POV-Ray band
// pictures, per megapixel, against a plain copy of their bytes.
//
// Needs root (slurmd starts the jobs as their users), slurm-wlm, munge and povray; a part
// whose tools are missing says so and is left out.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cluster/stitch.h"
#include "panel_files.h"
#include "pty_measure.h"
#include "pty_terminal.h"

namespace orv::bench {
namespace {

namespace fs = std::filesystem;

const std::string kScript = ORVALIS_SOURCE_DIR "/scripts/slurm-single-host.sh";
const std::string kScene = ORVALIS_SOURCE_DIR "/tests/scenes/ball.pov";
const std::string kInclude = "/usr/share/povray-3.7/include";

// The render measured: big enough that the tracer's work, not Slurm's second, is most of a
// run on one CPU.
constexpr int kWidth = 2560, kHeight = 1920;
const char* const kAntialias = "0.1";
const char* const kRecursion = "3";

// A shell command's status (0 when it exited 0); test-bench code, with paths of our own.
int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string missing_tools() {
  if (geteuid() != 0) return "the cluster part runs as root";
  for (const char* program : {"/usr/sbin/slurmctld", "/usr/sbin/slurmd", "/usr/sbin/munged",
                              "/usr/bin/sbatch", "/usr/bin/povray"})
    if (!fs::exists(program)) return std::string(program) + " is not installed";
  return "";
}

struct Folder {
  fs::path root;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "orvalis-cluster-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    fs::create_directories(root / "scenes");
    fs::copy_file(kScene, root / "scenes" / "ball.pov");
    // The renders made outside the panel, away from its work files.
    fs::create_directories(root / "here");
    fs::copy_file(kScene, root / "here" / "ball.pov");
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
};

// A private cluster of one node with `cpus` CPUs, stopped at the end.
struct Cluster {
  fs::path dir;
  bool up = false;
  explicit Cluster(const fs::path& where, int cpus) : dir(where) {
    up = run("timeout 90 " + kScript + " start " + quoted(dir.string()) + " --cpus " +
             std::to_string(cpus) + " >/dev/null") == 0;
  }
  ~Cluster() { run("timeout 60 " + kScript + " stop " + quoted(dir.string()) + " >/dev/null"); }
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;
  std::string conf() const { return (dir / "slurm.conf").string(); }
};

double seconds_since(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// The same render run here, in one piece, with `threads` threads: wall seconds, 0 on failure.
double local_render(const Folder& f, int threads) {
  const std::string command = "cd " + quoted((f.root / "here").string()) +
                              " && povray +iball.pov +oball-local.tga +ft -d -v -GA +L" + kInclude +
                              " +w" + std::to_string(kWidth) + " +h" + std::to_string(kHeight) +
                              " +a" + kAntialias + " +r" + kRecursion + " +WT" +
                              std::to_string(threads) + " >/dev/null 2>&1";
  const auto start = Clock::now();
  if (run(command) != 0) return 0;
  return seconds_since(start);
}

// CPU ticks of a process: its own (utime + stime) and those of its reaped children (cutime
// + cstime), from /proc/PID/stat.
struct Ticks {
  long own = 0, children = 0;
};
Ticks ticks_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  Ticks t;
  const std::size_t paren = text.rfind(')');
  if (paren == std::string::npos) return t;
  std::istringstream fields(text.substr(paren + 2));
  std::vector<std::string> f;
  for (std::string v; fields >> v;) f.push_back(v);
  // After the name: state is field 3, utime 14, stime 15, cutime 16, cstime 17.
  if (f.size() < 15) return t;
  t.own = std::atol(f[11].c_str()) + std::atol(f[12].c_str());
  t.children = std::atol(f[13].c_str()) + std::atol(f[14].c_str());
  return t;
}

struct ClusterRun {
  bool ok = false;
  double wall = 0;            // from the click on RAYTRACE until the view has gone
  double panel_share = 0;     // the panel's CPU over that time, as a share of one core
  double commands_share = 0;  // the Slurm commands it ran, the same way
};

// RAYTRACE of the scene in `bands` bands of one CPU each, through the real program.
ClusterRun cluster_render(const Folder& f, const Cluster& c, int bands) {
  ClusterRun out;
  std::unique_ptr<PtyTerminal> shown;
  // The screen as it was when a run did not go through, for the one who reads the figures.
  struct Dump {
    std::unique_ptr<PtyTerminal>& t;
    const ClusterRun& r;
    ~Dump() {
      if (t && !r.ok) std::fprintf(stderr, "%s\n", t->dump().c_str());
    }
  } dump{shown, out};
  // The panel's values: Targa output, the render's size and antialiasing, display off.
  std::ofstream(f.root / "ORVALIS2.CFG", std::ios::binary)
      << orvalis_cfg(kWidth, kHeight, kAntialias, kRecursion);
  std::ofstream(f.root / "CLUSTER.CFG", std::ios::binary)
      << slurm_cfg(c.conf(), 1, bands, (f.root / "runs").string());
  std::ofstream(f.root / "POVRAY.DEF", std::ios::binary)
      << povray_def(kInclude, (f.root / "scenes").string());
  shown = std::make_unique<PtyTerminal>(PtyTerminal::Options{.cwd = f.root});
  PtyTerminal& t = *shown;
  if (!t.wait_for_text("EXIT") || !t.settle()) return out;
  t.key("F3");  // the values above
  if (!t.wait_for_text(" t  Targa") || !t.settle()) return out;
  t.click(7, 25);  // SET beside the input file
  if (!t.wait_for_text("WORK FILES") || !t.settle()) return out;
  t.click(6, 12);  // ball.pov, the only file
  t.settle();
  t.click(7, 38);  // Add
  t.settle();
  t.click(19, 43);  // Return to Control
  if (!t.wait_for_text("<< LIBRARY PATHS >>") || !t.settle()) return out;
  const auto start = Clock::now();
  t.click(14, 73);  // RAYTRACE
  if (!t.wait_for_text("CLUSTER RUN", 30s)) return out;
  // The watch: from the view's first frame to the last one that still shows a band running,
  // sampled at each of the harness's looks at the screen.
  const Ticks first = ticks_of(t.pid());
  const auto watch_from = Clock::now();
  Ticks last = first;
  auto watch_to = watch_from;
  if (!t.wait_for(
          [&] {
            if (!t.find_text("CLUSTER RUN")) return true;
            if (t.find_text("RUNNING")) {
              last = ticks_of(t.pid());
              watch_to = Clock::now();
            }
            return false;
          },
          300s))
    return out;
  // The run: until the stitched picture is there (written in one rename) and the panel idle.
  if (!t.wait_for([&] { return fs::exists(f.root / "ball.tga"); }, 60s)) return out;
  t.settle();
  out.wall = seconds_since(start);
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double watched = std::chrono::duration<double>(watch_to - watch_from).count();
  if (watched > 0) {
    out.panel_share = static_cast<double>(last.own - first.own) / tick / watched;
    out.commands_share = static_cast<double>(last.children - first.children) / tick / watched;
  }
  // A clean run leaves no warning.
  out.ok = !t.find_text("WARNING");
  fs::remove(f.root / "ball.tga");
  t.click(20, 73);  // EXIT
  t.wait_exit();
  return out;
}

void bands_part(int runs) {
  std::printf("\n### Bands on a single-host cluster against a render here\n\n");
  if (const std::string why = missing_tools(); !why.empty()) {
    std::printf("left out: %s\n", why.c_str());
    return;
  }
  Folder f;
  std::printf("ball.pov, %dx%d, +a%s +r%s, Targa; %d run(s) of each, the median\n\n", kWidth,
              kHeight, kAntialias, kRecursion, runs);
  auto median_of = [&](auto measure) {
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) v.push_back(measure());
    return median(v);
  };
  const double one_thread = median_of([&] { return local_render(f, 1); });
  if (one_thread <= 0) {
    std::printf("povray failed on the scene\n");
    return;
  }
  std::printf(
      "| n | here +WT1, s | here +WTn, s | cluster, n bands of 1 CPU, s | cluster : +WT1 "
      "| cluster : +WTn | panel CPU while watching, share of a core | its Slurm "
      "commands, share of a core |\n|---|---|---|---|---|---|---|---|\n");
  for (const int n : {1, 2, 4, 8}) {
    const double threads = n == 1 ? one_thread : median_of([&] { return local_render(f, n); });
    Cluster c(f.root / ("cluster" + std::to_string(n)), n);
    if (!c.up) {
      std::printf("| %d | the cluster did not start |\n", n);
      continue;
    }
    std::vector<ClusterRun> got;
    for (int i = 0; i < runs; ++i) got.push_back(cluster_render(f, c, n));
    std::vector<double> walls, panel, commands;
    bool ok = true;
    for (const ClusterRun& r : got) {
      ok = ok && r.ok;
      walls.push_back(r.wall);
      panel.push_back(r.panel_share);
      commands.push_back(r.commands_share);
    }
    const double wall = median(walls);
    std::printf("| %d | %.2f | %.2f | %.2f%s | %.2f | %.2f | %.4f | %.4f |\n", n, one_thread,
                threads, wall, ok ? "" : " (a run failed)", wall / one_thread, wall / threads,
                median(panel), median(commands));
    std::fflush(stdout);
  }
}

// The band pictures POV-Ray writes for `bands` bands of the scene in one output type.
std::vector<cluster::BandPicture> povray_bands(const Folder& f, const std::string& type,
                                               int bands) {
  std::vector<cluster::BandPicture> out;
  // Inner edges on the render's 32-row blocks, as the panel cuts them.
  const int blocks = (kHeight + 31) / 32;
  int first = 1;
  for (int k = 0; k < bands; ++k) {
    const int last = k + 1 == bands ? kHeight : std::min(kHeight, (blocks * (k + 1) / bands) * 32);
    // POV-Ray adds the type's own extension to a name without one.
    const std::string name = "band" + std::to_string(k);
    const std::string command =
        "cd " + quoted((f.root / "here").string()) + " && povray +iball.pov +o" + name + " +f" +
        type + " -d -v -GA +L" + kInclude + " +w" + std::to_string(kWidth) + " +h" +
        std::to_string(kHeight) + " -a" + (first == 1 ? "" : " +SR" + std::to_string(first)) +
        (last == kHeight ? "" : " +ER" + std::to_string(last)) + " >/dev/null 2>&1";
    if (run(command) != 0) return {};
    const std::string extension = type == "n" ? ".png" : type == "p" ? ".ppm" : ".tga";
    std::ifstream in(f.root / "here" / (name + extension), std::ios::binary);
    out.push_back({std::string((std::istreambuf_iterator<char>(in)), {}), {first, last}});
    first = last + 1;
  }
  return out;
}

void stitch_part(int runs) {
  std::printf("\n### Stitching, per megapixel\n\n");
  if (!fs::exists("/usr/bin/povray")) {
    std::printf("left out: /usr/bin/povray is not installed\n");
    return;
  }
  Folder f;
  constexpr int kBands = 4;
  const double megapixels = kWidth * kHeight / 1e6;
  std::printf(
      "POV-Ray's own band pictures of ball.pov, %dx%d (%.2f MP), %d bands; median of "
      "%d\n\n",
      kWidth, kHeight, megapixels, kBands, runs);
  std::printf(
      "| picture | bands' bytes | stitch, ms per MP | plain copy of the bands' bytes, ms "
      "per MP | ratio |\n|---|---|---|---|---|\n");
  struct Type {
    const char* letter;
    const char* name;
  };
  for (const Type type : {Type{"t", "uncompressed Targa"}, Type{"p", "PPM"},
                          Type{"c", "compressed Targa"}, Type{"n", "PNG"}}) {
    const std::vector<cluster::BandPicture> bands = povray_bands(f, type.letter, kBands);
    if (bands.empty()) {
      std::printf("| %s | povray failed |\n", type.name);
      continue;
    }
    std::size_t total = 0;
    for (const cluster::BandPicture& b : bands) total += b.bytes.size();
    std::vector<double> stitch_ms, copy_ms;
    std::string copy(total, '\0');
    bool ok = true;
    for (int i = 0; i < runs; ++i) {
      std::vector<cluster::BandPicture> given = bands;
      std::string why;
      const auto start = Clock::now();
      const std::optional<std::string> picture = cluster::stitch(std::move(given), &why);
      stitch_ms.push_back(ms_between(start, Clock::now()));
      ok = ok && picture && !picture->empty();
      const auto copy_start = Clock::now();
      std::size_t at = 0;
      for (const cluster::BandPicture& b : bands) {
        std::memcpy(copy.data() + at, b.bytes.data(), b.bytes.size());
        at += b.bytes.size();
      }
      copy_ms.push_back(ms_between(copy_start, Clock::now()));
      if (copy[total / 2] == 1) std::printf(" ");  // the copy is used
    }
    const double s = median(stitch_ms) / megapixels, c = median(copy_ms) / megapixels;
    std::printf("| %s | %zu | %.2f%s | %.3f | %.1f |\n", type.name, total, s,
                ok ? "" : " (refused)", c, s / c);
  }
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  int runs = 1, stitch_runs = 11;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--stitch-runs") == 0)
      stitch_runs = std::max(1, std::atoi(argv[i + 1]));
  }
  std::printf("## Cluster runs (cluster_bench), nproc %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
  orv::bench::bands_part(runs);
  orv::bench::stitch_part(stitch_runs);
  return 0;
}
