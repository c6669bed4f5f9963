// An animation on a farm of several hosts against one host: 48 frames of a Debian sample
// scene, their tasks planned, submitted, watched and collected by the cluster engine the
// panel runs (cluster::plan_run, plan_frame_tasks, submit, poll_once, collect) on the farm's
// controller host, against POV-Ray rendering the same 48 frames in one run on one host of the
// farm with that host's CPUs; every frame of the farm's compared, pixel for pixel, with the
// one host's. Rounds alternate, and the ratio is of the medians. The goal: at most 0.27.
//
// The farm is made by the multi-host farm scripts (up.sh, on.sh: network namespaces, each
// host's slurmd pinned to its own CPUs). Usage, as root:
//   PREFIX=frm FIRST_CPU=0 NETNS/up.sh 4 3 /tmp/frm-farm
//   frames_farm_bench /tmp/frm-farm NETNS [ROUNDS]    (ORVALIS_TASK_CPUS: CPUs of a task,
//                                                    a host's by default; ORVALIS_FRAME_SIZE)
//   NETNS/down.sh /tmp/frm-farm
// Without a farm it says so and measures nothing.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cluster/engines.h"
#include "cluster/frame_tasks.h"
#include "cluster/watch.h"
#include "persist/cluster_cfg.h"
#include "trace/command.h"
#include "trace/frames.h"
#include "trace/launcher.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;
using Clock = std::chrono::steady_clock;

const std::string kSceneDir = "/usr/share/doc/povray/examples/animations/splinefollow";
const std::string kScene = "splinefollow.pov";
const std::string kInclude = "/usr/share/povray-3.7/include";
constexpr int kFrames = 48;
// The frames' size: 1920x1440, or ORVALIS_FRAME_SIZE ("2560x1920").
int kWidth = 1920, kHeight = 1440;

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double seconds_since(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// The request RAYTRACE makes of the scene with the panel's values: Targa, the size, +a0.3,
// the 48 frames over the clock 0 to 1, adapted to POV-Ray 3.7.
trace::Request request_for(const std::string& scenes) {
  trace::PanelValues v;
  v.out_fmt = "t  Targa";
  v.tr_wid = std::to_string(kWidth);
  v.tr_hgt = std::to_string(kHeight);
  v.aa = "0.3";
  v.jit = "1.0";
  v.rays = "3";
  trace::Request request;
  request.dialect = trace::Dialect::PovRay3;
  request.inc_dir = kInclude;
  request.pov_dir = scenes;
  trace::Animation a;
  a.last_frame = kFrames;
  trace::Job job{kScene, trace::full_trace_command(v, kScene), a};
  job.command = trace::animated_command(job.command, a, trace::profile(request.dialect));
  request.jobs.push_back(std::move(job));
  return request;
}

// On the controller host: the run as the panel's engine makes it; prints its wall seconds
// and its tasks, or why it failed.
int engine_run(const std::string& work, const std::string& conf, int cpus) {
  fs::current_path(work);
  const trace::Request request = request_for(work + "/scenes");
  persist::ClusterSettings settings;
  settings.engine = persist::Engine::Slurm;
  settings.slurm_conf = conf;
  settings.cpus = cpus;
  settings.run_folder = work + "/runs";
  const auto start = Clock::now();
  const std::string tag = cluster::run_tag();
  cluster::RunPlan plan = cluster::plan_run(request, settings, tag);
  const std::unique_ptr<cluster::Executor> executor = cluster::make_executor(settings, work, tag);
  cluster::plan_frame_tasks(plan, request, settings, *executor);
  std::string why;
  std::optional<cluster::Watch> w = cluster::submit(plan, *executor, &why);
  if (!w) {
    std::printf("failed: %s\n", why.c_str());
    return 1;
  }
  for (;;) {
    cluster::poll_once(*w);
    if (cluster::all_ended(*w)) break;
    std::this_thread::sleep_for(cluster::kPollEvery);
  }
  const cluster::RunOutcome out = cluster::collect(*w, request, std::chrono::system_clock::now());
  const double wall = seconds_since(start);
  if (out.failed_scenes > 0) {
    std::printf("failed: %s\n", out.failure_lines.empty() ? "?" : out.failure_lines[0].c_str());
    return 1;
  }
  std::printf("%.3f %zu", wall, plan.tasks.size());
  // Each task's own time as Slurm counts it, and when the watch saw it end.
  for (const cluster::Watched& t : w->tasks)
    std::printf(" %lds/%.1fs", static_cast<long>(t.status.run_time.count()),
                t.ended ? std::chrono::duration<double>(*t.ended - start).count() : -1.0);
  std::printf("\n");
  return 0;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string pixels(const std::string& tga) {
  if (tga.size() < 18) return {};
  const std::size_t from = 18u + static_cast<unsigned char>(tga[0]);
  return tga.substr(from, static_cast<std::size_t>(kWidth) * kHeight * 3);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty()      ? 0
         : v.size() % 2 ? v[v.size() / 2]
                        : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* size = std::getenv("ORVALIS_FRAME_SIZE"))
    std::sscanf(size, "%dx%d", &kWidth, &kHeight);
  if (argc == 5 && std::string(argv[1]) == "--engine")
    return engine_run(argv[2], argv[3], std::atoi(argv[4]));
  if (argc < 3) {
    std::printf(
        "frames_farm_bench: no farm given (frames_farm_bench FARM_DIR NETNS [ROUNDS]); "
        "nothing measured\n");
    return 0;
  }
  const std::string farm = fs::absolute(argv[1]).string(), netns = argv[2];
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 2;
  if (geteuid() != 0 || !fs::exists(farm + "/farm.env") || !fs::exists(kSceneDir + "/" + kScene)) {
    std::printf("frames_farm_bench: needs root, a farm in %s and %s; nothing measured\n",
                farm.c_str(), (kSceneDir + "/" + kScene).c_str());
    return 0;
  }
  // The CPUs of one host: the farm's C.
  int cpus = 0;
  {
    std::ifstream env(farm + "/farm.env");
    for (std::string line; std::getline(env, line);)
      if (line.rfind("C=", 0) == 0) cpus = std::atoi(line.c_str() + 2);
  }
  std::string pattern = (fs::temp_directory_path() / "orvalis-frames-bench-XXXXXX").string();
  const fs::path root = mkdtemp(pattern.data());
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::create_directories(root / "scenes");
  fs::create_directories(root / "here");
  for (const auto& e : fs::directory_iterator(kSceneDir))
    fs::copy_file(e.path(), root / "scenes" / e.path().filename());
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string on = quoted(netns + "/on.sh") + " " + quoted(farm);

  // The one host's run: the arguments a run here uses, with +WT its CPUs.
  const trace::Request request = request_for((root / "scenes").string());
  std::vector<std::string> args = trace::job_arguments(request.jobs[0], request);
  args.push_back("+WT" + std::to_string(cpus));
  std::string one_host =
      on + " h1 sh -c 'cd \"$0\" && exec \"$@\"' " + quoted((root / "here").string());
  for (const std::string& a : args) {
    one_host += ' ';
    one_host += quoted(a);
  }
  one_host += " >";
  one_host += quoted((root / "here.log").string());
  one_host += " 2>&1";
  // The farm's tasks: the CPUs of a host each, or ORVALIS_TASK_CPUS.
  const char* task_cpus_env = std::getenv("ORVALIS_TASK_CPUS");
  const int task_cpus = task_cpus_env ? std::atoi(task_cpus_env) : cpus;
  const std::string farm_run = on + " ctl " + quoted(self) + " --engine " + quoted(root.string()) +
                               " " + quoted(farm + "/slurm.conf") + " " +
                               std::to_string(task_cpus) + " >" +
                               quoted((root / "farm.out").string()) + " 2>&1";

  std::vector<double> here_s, farm_s;
  std::size_t tasks = 0;
  long differing = 0;
  bool ok = true;
  for (int r = 0; r < rounds && ok; ++r) {
    const auto start = Clock::now();
    if (run(one_host) != 0) {
      std::printf("the one host's render failed: see %s\n", (root / "here.log").c_str());
      ok = false;
      break;
    }
    here_s.push_back(seconds_since(start));
    if (run(farm_run) != 0) {
      std::printf("the farm's run failed: %s\n", read(root / "farm.out").c_str());
      ok = false;
      break;
    }
    double wall = 0;
    std::sscanf(read(root / "farm.out").c_str(), "%lf %zu", &wall, &tasks);
    farm_s.push_back(wall);
    for (int n = 1; n <= kFrames; ++n) {
      const std::string name = trace::frame_file("splinefollow.tga", n, 2);
      if (pixels(read(root / name)) != pixels(read(root / "here" / name)) ||
          pixels(read(root / name)).empty())
        ++differing;
      fs::remove(root / name);
      fs::remove(root / "here" / name);
    }
    std::printf(
        "round %d: one host %.2f s, farm %.2f s (%zu tasks; each task's run time and "
        "when it was seen ended: %s)\n",
        r + 1, here_s.back(), farm_s.back(), tasks, read(root / "farm.out").c_str());
    std::fflush(stdout);
  }
  if (ok) {
    const double ratio = median(farm_s) / median(here_s);
    std::printf(
        "%d frames of %s, %dx%d: one host (+WT%d) median %.2f s, farm median %.2f s in "
        "%zu tasks of %d CPUs, ratio %.3f (goal <= 0.27: %s); frames differing from the "
        "one host's: %ld\n",
        kFrames, kScene.c_str(), kWidth, kHeight, cpus, median(here_s), median(farm_s), tasks,
        task_cpus, ratio, ratio <= 0.27 ? "met" : "NOT MET", differing);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return ok ? 0 : 1;
}
