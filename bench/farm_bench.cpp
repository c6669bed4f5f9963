// RAYTRACE on a real multi-host Slurm cluster, measured: a farm of network namespaces on this
// machine (HOSTS hosts of CPUS CPUs each, their slurmds pinned to CPUs of their own; the
// farm's up.sh/down.sh/on.sh scripts, named by --netns or ORVALIS_FARM_NETNS), two of Debian's
// sample scenes of unlike cost profile at 1920x1440 +a0.3, each
//   a   on one host, the whole picture with +WT<CPUS>, by hand (the reference);
//   p   through the panel (the release program in the harness, on the farm's controller host
//       as on a login node) with "Bands per scene" auto: its first run cut by a quick pass,
//       every later one by what the bands of the run before cost (kept in the run folder);
//   h   by hand with the same bands: the same cut (the program's own code, from the same quick
//       pass or the same kept costs), one sbatch --array of a NUL-argument job script, squeue
//       every 0.1 s, stitched;
//   e   by hand in HOSTS bands of equal rows, as the panel cut them before "auto".
// in alternating rounds, medians and ratios printed; every picture compared with a's.
//
// Needs root, slurm-wlm, munge, povray and povray-examples; skips with the reason otherwise.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cluster/balance.h"
#include "cluster/band_costs.h"
#include "cluster/quick_pass.h"
#include "cluster/stitch.h"
#include "panel_files.h"
#include "pty_measure.h"
#include "pty_terminal.h"

namespace orv::bench {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = "/usr/share/doc/povray/examples/advanced";
const std::string kInclude = "/usr/share/povray-3.7/include";
constexpr int kWidth = 1920, kHeight = 1440;

struct Scene {
  const char* name;  // the scene file's stem
  const char* from;  // its folder under the examples, with what it includes
};
constexpr Scene kScenes[] = {{"glasschess", "glasschess"}, {"wineglass", "."}};
const char* g_only = nullptr;  // --scene: one of them alone

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string sh_quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

double seconds_since(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The pixels of an uncompressed Targa that differ from another's; -1 when either is not one
// of the render's size.
long differing_pixels(const std::string& a, const std::string& b) {
  auto pixels = [](const std::string& t) -> std::optional<std::string_view> {
    if (t.size() < 18 || t[2] != 2) return std::nullopt;
    const std::size_t from = 18u + static_cast<unsigned char>(t[0]);
    const std::size_t bytes =
        std::size_t{kWidth} * kHeight * (static_cast<unsigned char>(t[16]) / 8);
    if (t.size() < from + bytes) return std::nullopt;
    return std::string_view(t).substr(from, bytes);
  };
  const auto pa = pixels(a), pb = pixels(b);
  if (!pa || !pb || pa->size() != pb->size()) return -1;
  const std::size_t bpp = pa->size() / (std::size_t{kWidth} * kHeight);
  long n = 0;
  for (std::size_t i = 0; i < pa->size(); i += bpp) n += pa->compare(i, bpp, *pb, i, bpp) != 0;
  return n;
}

struct Farm {
  std::string netns, dir;
  int hosts, cpus;
  bool up = false;
  Farm(std::string scripts, std::string where, int h, int c)
      : netns(std::move(scripts)), dir(std::move(where)), hosts(h), cpus(c) {
    // A prefix of its own, so it never meets a farm started by hand.
    up = run("PREFIX=orvb" + std::to_string(getpid() % 100000) + " timeout 120 " +
             sh_quoted(netns + "/up.sh") + " " + std::to_string(hosts) + " " +
             std::to_string(cpus) + " " + sh_quoted(dir) + " >/dev/null 2>&1") == 0;
  }
  ~Farm() {
    run("timeout 120 " + sh_quoted(netns + "/down.sh") + " " + sh_quoted(dir) + " >/dev/null 2>&1");
  }
  Farm(const Farm&) = delete;
  Farm& operator=(const Farm&) = delete;
  std::string on(const std::string& host) const {
    return sh_quoted(netns + "/on.sh") + " " + sh_quoted(dir) + " " + host + " ";
  }
  std::string conf() const { return dir + "/slurm.conf"; }
  // Until every host is idle again (the last run's tasks past their ending), at most 60 s: each
  // timed run starts on a cluster that has nothing else to finish.
  void wait_idle() const {
    for (int i = 0; i < 600; ++i) {
      const std::string states = output_of(on("ctl") + "sinfo -h -N -o %T 2>/dev/null");
      if (!states.empty() && states.find_first_not_of("idle\n") == std::string::npos) return;
      usleep(100000);
    }
  }
};

// The tracer's arguments of a render as the panel composes them (display off, the options
// of ORVALIS2.CFG below), for rows first..last, into `out`.
std::vector<std::string> render_args(const Scene& s, const fs::path& work, const std::string& out,
                                     int threads, int first = 1, int last = kHeight) {
  std::vector<std::string> a = {"povray",
                                "+i" + std::string(s.name) + ".pov",
                                "+o" + out,
                                "+ft",
                                "-d",
                                "+w" + std::to_string(kWidth),
                                "+h" + std::to_string(kHeight),
                                "-c",
                                "-p",
                                "-x",
                                "-v"};
  if (first > 1) a.push_back("+SR" + std::to_string(first));
  if (last < kHeight) a.push_back("+ER" + std::to_string(last));
  for (const char* o : {"+a0.3", "+j1.0", "+r3", "+mb25"}) a.push_back(o);
  a.push_back("+l" + kInclude);
  a.push_back("+l" + (work / "scenes").string());
  a.push_back("+WT" + std::to_string(threads));
  return a;
}

fs::path make_work(const fs::path& root, const Scene& s, const Farm& farm) {
  const fs::path w = root / s.name;
  fs::create_directories(w / "scenes");
  const fs::path from = fs::path(kExamples) / s.from;
  fs::copy_file(from / (std::string(s.name) + ".pov"),
                w / "scenes" / (std::string(s.name) + ".pov"));
  for (const auto& e : fs::directory_iterator(from))
    if (e.path().extension() == ".inc") fs::copy_file(e.path(), w / "scenes" / e.path().filename());
  // The panel's values: Targa, 1920x1440, +a0.3, jitter 1.0, 3 rays, display off.
  std::ofstream(w / "POVRAY.DEF", std::ios::binary)
      << povray_def(kInclude, (w / "scenes").string());
  std::ofstream(w / "ORVALIS2.CFG", std::ios::binary) << orvalis_cfg(kWidth, kHeight, "0.3", "3");
  std::ofstream(w / "CLUSTER.CFG", std::ios::binary)
      << slurm_cfg(farm.conf(), farm.cpus, persist::kAutoBands, (w / "runs").string());
  fs::create_directories(w / "hand");
  return w;
}

// a: the whole picture on host h1.
double one_host(const Farm& farm, const Scene& s, const fs::path& w) {
  std::string command = farm.on("h1") + "sh -c 'cd \"$0\" && exec \"$@\"' " + sh_quoted(w.string());
  for (const std::string& a : render_args(s, w, "one.tga", farm.cpus)) {
    command += ' ';
    command += sh_quoted(a);
  }
  const auto start = Clock::now();
  if (run(command + " >/dev/null 2>&1") != 0) return 0;
  return seconds_since(start);
}

// h and e: the bands by hand, one sbatch --array, squeue every 0.1 s, stitched here.
struct Hand {
  double wall = 0;
  std::vector<cluster::Band> bands;
  long differing = -1;
};
// The costs the panel's run folder keeps for the scene, which the panel's next "auto" cut is
// made by; none before its first run.
std::optional<std::vector<double>> kept_costs(const fs::path& w) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(w / "runs", ec)) {
    if (!e.path().filename().string().starts_with("costs-")) continue;
    std::string why;
    return cluster::parse_costs_of_any_key(
        read_all(e.path()), trace::profile(trace::Dialect::PovRay3).bands, {1, kHeight}, &why);
  }
  return std::nullopt;
}

Hand by_hand(const Farm& farm, const Scene& s, const fs::path& w, bool balanced,
             const std::string& reference, const std::optional<std::vector<double>>& costs) {
  Hand out;
  const fs::path dir = w / "hand";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const trace::BandHabits& habits = trace::profile(trace::Dialect::PovRay3).bands;
  const auto start = Clock::now();
  if (balanced && costs) {
    // Cut as the panel cuts a scene traced again: by what its bands cost the last time.
    out.bands = cluster::balanced_cuts(habits, 1, kHeight, farm.hosts, *costs);
  } else if (balanced) {
    // The panel's quick pass, made and timed the same way, here on the controller host.
    const cluster::QuickPass pass = cluster::quick_pass(kWidth, kHeight, 1, kHeight, 16, 15);
    std::vector<std::vector<std::string>> strips;
    for (const cluster::QuickPass::Strip& st : pass.strips) {
      std::vector<std::string> a = {"povray",
                                    "+i" + std::string(s.name) + ".pov",
                                    "-f",
                                    "-d",
                                    "+w" + std::to_string(pass.width),
                                    "+h" + std::to_string(pass.height),
                                    "-c",
                                    "-p",
                                    "-x",
                                    "-v",
                                    "+a0.3",
                                    "+j1.0",
                                    "+r3",
                                    "+mb25"};
      if (st.small.first_row > 1) a.push_back("+SR" + std::to_string(st.small.first_row));
      if (st.small.last_row < pass.height) a.push_back("+ER" + std::to_string(st.small.last_row));
      a.push_back("+l" + kInclude);
      a.push_back("+l" + (w / "scenes").string());
      a.push_back("+WT1");
      std::vector<std::string> on_ctl = {farm.netns + "/on.sh",      farm.dir,  "ctl", "sh", "-c",
                                         "cd \"$0\" && exec \"$@\"", w.string()};
      on_ctl.insert(on_ctl.end(), a.begin(), a.end());
      strips.push_back(on_ctl);
    }
    const auto costs = cluster::time_strips(strips, "Trace Time:");
    out.bands = cluster::balanced_rows(habits, 1, kHeight, farm.hosts, pass.strips,
                                       costs.value_or(std::vector<double>{}));
  } else {
    out.bands = cluster::split_rows(habits, 1, kHeight, farm.hosts);
  }
  std::vector<std::string> parts;
  for (std::size_t k = 0; k < out.bands.size(); ++k) {
    const std::string part = (dir / ("band" + std::to_string(k) + ".tga")).string();
    parts.push_back(part);
    std::string bytes;
    for (const std::string& a :
         render_args(s, w, part, farm.cpus, out.bands[k].first_row, out.bands[k].last_row)) {
      bytes += a;
      bytes += '\0';
    }
    std::ofstream(dir / ("task." + std::to_string(k) + ".args"), std::ios::binary) << bytes;
  }
  std::ofstream(dir / "task.sh")
      << "#!/bin/bash\nmapfile -d '' -t args <\"$1.$SLURM_ARRAY_TASK_ID.args\" || exit 127\n"
         "exec \"${args[@]}\"\n";
  const std::string id =
      output_of(farm.on("ctl") + "sbatch --parsable --job-name=hand --array=0-" +
                std::to_string(out.bands.size() - 1) + " --nodes=1 --ntasks=1 --cpus-per-task=" +
                std::to_string(farm.cpus) + " --chdir=" + sh_quoted(w.string()) +
                " --output=" + sh_quoted((dir / "task.%a.log").string()) + " " +
                sh_quoted((dir / "task.sh").string()) + " " + sh_quoted((dir / "task").string()));
  if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) return out;
  for (int i = 0; i < 6000; ++i) {
    if (output_of(farm.on("ctl") + "squeue -h -j " + id + " -o %i 2>/dev/null").empty()) break;
    usleep(100000);
  }
  std::vector<cluster::BandPicture> pictures;
  for (std::size_t k = 0; k < parts.size(); ++k)
    pictures.push_back({read_all(parts[k]), out.bands[k]});
  std::string why;
  const std::optional<std::string> picture = cluster::stitch(std::move(pictures), &why);
  if (!picture) return out;
  std::ofstream(dir / "stitched.tga", std::ios::binary) << *picture;
  out.wall = seconds_since(start);
  out.differing = differing_pixels(*picture, reference);
  return out;
}

// p: RAYTRACE in the panel, which runs on the controller host in the harness.
struct Panel {
  std::unique_ptr<PtyTerminal> t;
  fs::path work;
  std::string picture;
  bool ready = false;
  Panel(const Farm& farm, const Scene& s, const fs::path& w) : work(w) {
    picture = (w / (std::string(s.name) + ".tga")).string();
    t = std::make_unique<PtyTerminal>(PtyTerminal::Options{
        .program = farm.netns + "/on.sh", .args = {farm.dir, "ctl", ORVALIS2_BIN}, .cwd = w});
    if (!t->wait_for_text("EXIT", 20s) || !t->settle()) return;
    t->key("F3");
    if (!t->wait_for_text(" t  Targa") || !t->settle()) return;
    t->click(7, 25);  // SET beside the input file
    if (!t->wait_for_text("WORK FILES") || !t->settle()) return;
    const auto at = t->find_text(std::string(s.name) + ".pov");  // its row in the file list
    if (!at) return;
    t->click(at->row, at->col + 1);
    t->settle();
    t->click(7, 38);  // Add
    t->settle();
    t->click(19, 43);  // Return to Control
    ready = t->wait_for_text("<< LIBRARY PATHS >>") && t->settle();
  }
  ~Panel() {
    if (t && ready) {
      t->click(20, 73);  // EXIT
      t->wait_exit();
    }
  }
  // Seconds from the click on RAYTRACE until the stitched picture is there; 0 on failure.
  double raytrace(std::string* shown) {
    fs::remove(picture);
    const auto start = Clock::now();
    t->click(14, 73);
    std::optional<Clock::time_point> seen;
    const bool done = t->wait_for(
        [&] {
          if (!seen && fs::exists(picture)) seen = Clock::now();
          return seen && !t->find_text("CLUSTER RUN");
        },
        600s);
    if (!done || !seen || t->find_text("WARNING")) {
      *shown = t->dump();
      return 0;
    }
    return std::chrono::duration<double>(*seen - start).count();
  }
};

std::string fixed3(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

struct Figures {
  std::vector<double> a, p, h, e;
  long worst_differing = 0;
  std::string cuts_h;
};

void scene_part(const Farm& farm, const fs::path& root, const Scene& s, int rounds) {
  const fs::path w = make_work(root, s, farm);
  Figures f;
  Panel panel(farm, s, w);
  if (!panel.ready) {
    std::printf("| %s | the panel did not come up |\n", s.name);
    if (panel.t) std::fprintf(stderr, "%s\n", panel.t->dump().c_str());
    return;
  }
  std::string reference;
  auto note = [&](long d) {
    if (d != 0) f.worst_differing = d < 0 ? -1 : std::max(f.worst_differing, d);
  };
  for (int r = 0; r < rounds; ++r) {
    // What the panel's cut of this round is made by, so that h cuts the same: the costs its
    // last run kept, or (the first time) a quick pass.
    const std::optional<std::vector<double>> costs = kept_costs(w);
    // Alternating order, so a load that drifts weighs on each kind alike.
    const std::array<char, 4> order = r % 2 == 0 ? std::array<char, 4>{'a', 'p', 'h', 'e'}
                                                 : std::array<char, 4>{'e', 'h', 'p', 'a'};
    for (const char kind : order) {
      farm.wait_idle();
      if (kind != 'a' && reference.empty()) {
        const double t = one_host(farm, s, w);
        if (t > 0) f.a.push_back(t);
        reference = read_all(w / "one.tga");
      }
      switch (kind) {
        case 'a':
          if (r > 0 || f.a.empty()) {
            const double t = one_host(farm, s, w);
            if (t > 0) f.a.push_back(t);
          }
          if (reference.empty()) reference = read_all(w / "one.tga");
          break;
        case 'p': {
          std::string screen;
          const double t = panel.raytrace(&screen);
          if (t > 0) {
            f.p.push_back(t);
            note(differing_pixels(read_all(panel.picture), reference));
          } else {
            std::fprintf(stderr, "%s: the panel's run failed:\n%s\n", s.name, screen.c_str());
          }
          break;
        }
        case 'h':
        case 'e': {
          const Hand got = by_hand(farm, s, w, kind == 'h', reference, costs);
          if (got.wall > 0) (kind == 'h' ? f.h : f.e).push_back(got.wall);
          note(got.differing);
          if (kind == 'h') {
            f.cuts_h.clear();
            for (std::size_t k = 0; k + 1 < got.bands.size(); ++k) {
              if (k) f.cuts_h += ',';
              f.cuts_h += std::to_string(got.bands[k].last_row);
            }
          }
          break;
        }
      }
      std::fflush(stdout);
    }
  }
  if (f.a.empty() || f.p.empty() || f.h.empty() || f.e.empty()) {
    std::printf("| %s | a run failed (a %zu, panel %zu, by hand %zu, equal %zu) |\n", s.name,
                f.a.size(), f.p.size(), f.h.size(), f.e.size());
    return;
  }
  const double a = median(f.a), p = median(f.p), h = median(f.h), e = median(f.e);
  // The first run through the panel is cut by a quick pass, the later ones by what the bands
  // of the run before cost.
  std::string each;
  for (const double t : f.p) each += (each.empty() ? "" : " / ") + fixed3(t / a);
  std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.3f | %s | %.3f | %.3f | %.3f | %s | %ld |\n",
              s.name, a, p, h, e, p / a, each.c_str(), h / a, p / h, e / a, f.cuts_h.c_str(),
              f.worst_differing);
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  using namespace orv::bench;
  int rounds = 3, hosts = 4, cpus = 3;
  const char* env = std::getenv("ORVALIS_FARM_NETNS");
  std::string netns = env ? env : "";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--hosts") == 0) hosts = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--cpus") == 0) cpus = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--netns") == 0) netns = argv[i + 1];
    if (std::strcmp(argv[i], "--scene") == 0) g_only = argv[i + 1];
  }
  std::printf("## RAYTRACE on a multi-host Slurm farm (farm_bench), nproc %ld\n\n",
              sysconf(_SC_NPROCESSORS_ONLN));
  std::string why;
  if (geteuid() != 0)
    why = "the farm is brought up as root";
  else if (netns.empty() || !fs::exists(netns + "/up.sh"))
    why = "no farm scripts (--netns DIR or ORVALIS_FARM_NETNS, the folder of up.sh)";
  else if (!fs::exists("/usr/bin/povray"))
    why = "povray is not installed";
  else if (!fs::exists(kExamples + "/wineglass.pov"))
    why = "povray-examples is not installed";
  else if (!fs::exists("/usr/sbin/slurmctld") || !fs::exists("/usr/sbin/munged"))
    why = "slurm-wlm and munge are not installed";
  if (!why.empty()) {
    std::printf("skipped: %s\n", why.c_str());
    return 0;
  }
  std::string pattern = (fs::temp_directory_path() / "orvalis-farm-bench-XXXXXX").string();
  const fs::path root = mkdtemp(pattern.data());
  {
    Farm farm(netns, (root / "farm").string(), hosts, cpus);
    if (!farm.up) {
      std::printf("skipped: the farm did not come up (%s/up.sh %d %d)\n", netns.c_str(), hosts,
                  cpus);
    } else {
      std::printf("%d hosts x %d CPUs; %dx%d +a0.3; %d rounds, alternating; medians, s\n\n", hosts,
                  cpus, kWidth, kHeight, rounds);
      std::printf(
          "| scene | a: one host +WT%d | p: panel, auto | h: by hand, same cuts | e: by hand, %d "
          "equal bands | p/a | p/a of each run, in order | h/a | p/h | e/a | h's cuts | most "
          "differing pixels |\n"
          "|---|---|---|---|---|---|---|---|---|---|---|---|\n",
          cpus, hosts);
      for (const Scene& s : kScenes)
        if (!g_only || std::strcmp(g_only, s.name) == 0) scene_part(farm, root, s, rounds);
    }
  }
  fs::remove_all(root);
  return 0;
}
