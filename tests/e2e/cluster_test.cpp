// RAYTRACE on a real Slurm cluster through the real program: a private single-host cluster
// (scripts/slurm-single-host.sh) started once for the tests in a temporary folder, the
// cluster chosen in CLUSTER.CFG, the stand-in tracer recording each task's arguments and
// Debian's POV-Ray rendering bands that must stitch to the picture a run here gives. The
// tests that stop daemons start a cluster of their own. They need root, as CI runs them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../stand-in/standin_log.h"
#include "panel_e2e.h"
#include "pty_terminal.h"
#include "slurm_support.h"
#include "spin_scene.h"
#include "test_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const std::string& kScript = kSlurmScript;

// A private cluster in a folder of its own, stopped and removed at the end.
class Cluster {
 public:
  explicit Cluster(int cpus = 8) {
    const auto [status, out] = shell("timeout 90 " + kScript + " start " + dir_.path().string() +
                                     " --cpus " + std::to_string(cpus));
    if (status != 0) {
      error_ = "the cluster did not start:\n" + out;
      return;
    }
    conf_ = dir_.path().string() + "/slurm.conf";
  }
  ~Cluster() { shell("timeout 60 " + kScript + " stop " + dir_.path().string()); }
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;

  const std::string& error() const { return error_; }
  const std::string& conf() const { return conf_; }
  std::string folder() const { return dir_.path().string(); }
  // A Slurm command against this cluster.
  std::pair<int, std::string> slurm(const std::string& command) const {
    return shell("SLURM_CONF=" + conf_ + " timeout 30 " + command);
  }
  // The jobs the cluster still has that have not ended.
  std::string live_jobs() const {
    return slurm("squeue --noheader --states=PENDING,RUNNING,COMPLETING,CONFIGURING -o %i").second;
  }
  // Stops a daemon as its service would, and waits until it is gone.
  void stop_daemon(const std::string& pid_file) const {
    const std::string pid = "$(cat " + folder() + "/run/" + pid_file + ")";
    shell("p=" + pid +
          "; kill -TERM $p; for i in $(seq 100); do kill -0 $p 2>/dev/null || exit 0;"
          " sleep 0.1; done; kill -KILL $p");
  }

 private:
  TempDir dir_;
  std::string conf_, error_;
};

// The panel's values for the tests: Targa output, 160x100, the tracing defaults, display off.
std::string panel_cfg(int width, int height, const std::string& aa = "0.3",
                      const std::string& rays = "3") {
  // clang-format off
  const std::array<std::string, 14> captions = {
      " ", " t  Targa", " ", " " + std::to_string(width), " " + std::to_string(height),
      " " + aa, " 1.0", " " + rays, " 30", " ", " 25", " ", " ", " "};
  // clang-format on
  std::string out;
  for (const std::string& c : captions) out += c + "\r\n";
  for (int i = 0; i < 6; ++i) out += "0\r\n";
  return out;
}

std::string cluster_cfg(const std::string& conf, int cpus, const std::string& bands,
                        const std::string& folder) {
  return "where=slurm\r\nslurm_conf=" + conf + "\r\npartition=\r\ncpus=" + std::to_string(cpus) +
         "\r\ntime_limit=\r\nbands=" + bands + "\r\nrun_folder=" + folder + "\r\n";
}

class E2ECluster : public PanelE2E {
 protected:
  static void SetUpTestSuite() {
    if (!missing_slurm().empty()) return;
    shared_ = new Cluster();
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }

  void SetUp() override {
    if (const std::string why = missing_slurm(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(shared_ && shared_->error().empty()) << (shared_ ? shared_->error() : "");
    PanelE2E::SetUp();
  }

  void TearDown() override {
    if (!shared_) return;
    // Whatever a test left running goes, so the next test starts on an idle cluster.
    shared_->slurm("scancel --quiet --full --partition main");
  }

  const Cluster& cluster() const { return *shared_; }

  // CLUSTER.CFG for the shared cluster, and the panel's values loaded with F3.
  void prepare(int bands, int width = 160, int height = 100, const std::string& aa = "0.3",
               const std::string& rays = "3") {
    dir_.write("CLUSTER.CFG",
               cluster_cfg(cluster().conf(), 2, std::to_string(bands), cwd_ + "/runs"));
    dir_.write("ORVALIS2.CFG", panel_cfg(width, height, aa, rays));
  }

  // RAYTRACE on the cluster: the CLUSTER RUN view comes, and goes when the run has ended.
  void raytrace_on_cluster(std::chrono::milliseconds timeout = 60s) {
    ASSERT_NO_FATAL_FAILURE(start_cluster_run());
    ASSERT_TRUE(t().wait_for_no_text("CLUSTER RUN", timeout)) << t().dump();
    t().settle();
  }
  // RAYTRACE clicked, until the CLUSTER RUN view is up.
  void start_cluster_run() {
    t().click(kRayTrace.row, kRayTrace.col);
    ASSERT_TRUE(t().wait_for_text("CLUSTER RUN", 20s)) << t().dump();
  }

  // The run's record in its own folder under the run folder; empty when there is none.
  std::string run_record() const {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(cwd_ + "/runs", ec))
      if (e.path().extension() == ".run") return e.path().string();
    return {};
  }

  std::vector<standin::Run> runs() const { return standin::read_log(log_path()); }

  // Files of the working directory and the run folder that a run leaves: none but the
  // user's own.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(cwd_)) {
      const std::string name = e.path().filename().string();
      // What a scene's bands cost is kept in the run folder on purpose (a file of the
      // user's own, "costs-" and a hash), for the next cut of the same scene.
      const bool costs = e.path().parent_path().filename() == "runs" &&
                         name.starts_with("costs-") && name.find('.') == std::string::npos;
      if (costs) continue;
      if (name.find(".orv") != std::string::npos || name.ends_with(".pov-state") ||
          e.path().parent_path().filename() == "runs")
        out.push_back(e.path().string());
    }
    return out;
  }

  inline static Cluster* shared_ = nullptr;
};

// The pixels of a Targa picture of w x h, after its header and identification field; the
// extension area after them holds the time the picture was written.
// CLUSTER.CFG choosing this machine, for the render a cluster run is compared with.
constexpr std::string_view kTracesHere =
    "where=local\r\nslurm_conf=\r\npartition=\r\ncpus=1\r\ntime_limit=\r\n"
    "bands=1\r\nrun_folder=runs\r\n";

std::string targa_pixels(const std::string& tga, std::size_t w, std::size_t h) {
  if (tga.size() < 18) return {};
  const std::size_t from = 18u + static_cast<unsigned char>(tga.at(0));
  return tga.substr(std::min(from, tga.size()), w * h * 3u);
}

// The tag of a run, from a band's output name "+oNAME.<tag>-<band>.tga".
std::string tag_of(const Args& run) {
  for (const std::string& a : run)
    if (a.starts_with("+o")) {
      const std::size_t dot = a.rfind(".orv");
      const std::size_t dash = a.rfind('-');
      if (dot != std::string::npos && dash != std::string::npos && dash > dot)
        return a.substr(dot + 1, dash - dot - 1);
    }
  return "";
}

TEST_F(E2ECluster, TwoScenesInBandsRunWithTheLocalArgumentsOfEachBand) {
  // Names with blanks and quotes reach the tracer byte for byte: no shell anywhere.
  const std::string a = "my \"big\" ball.pov", b = "it's.pov";
  dir_.write("scenes/" + a, "// a\n");
  dir_.write("scenes/" + b, "// b\n");
  prepare(3);
  start_with_standin();
  load_values();
  choose_work_files({a, b});
  raytrace_on_cluster();
  EXPECT_FALSE(t().find_text("WARNING")) << t().dump();
  EXPECT_TRUE(t().find_text("Message: Trace  2  Complete")) << t().dump();

  std::vector<standin::Run> got = runs();
  ASSERT_EQ(got.size(), 6u);
  const std::string tag = tag_of(got.front());
  ASSERT_FALSE(tag.empty());
  auto band = [&](const std::string& scene, int k, const std::string& sr, const std::string& er) {
    const std::string stem = scene.substr(0, scene.size() - 4);
    return Args{"+i" + scene, "+o" + stem + "." + tag + "-" + std::to_string(k) + ".tga",
                "+ft",        "-d",
                "+w160",      "+h100",
                "-c",         "-p",
                "-x",         "+mv2.0",
                "+v",         "+q",
                "+b30",       sr,
                er,           "+a0.3",
                "+j1.0",      "+r3",
                "+mb25",      "+k",
                "+WT2"};
  };
  // 100 rows are blocks of 32, 32, 32 and 4: three bands cut after rows 32 and 64.
  std::set<Args> expected;
  for (const std::string& scene : {a, b}) {
    expected.insert(band(scene, 0, "+sr", "+ER32"));
    expected.insert(band(scene, 1, "+SR33", "+ER64"));
    expected.insert(band(scene, 2, "+SR65", "+er"));
  }
  EXPECT_EQ(std::set<Args>(got.begin(), got.end()), expected);
  EXPECT_EQ(cluster().live_jobs(), "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});

  t().key("F5");
  ASSERT_TRUE(t().wait_for_text("TRACE RESULTS")) << t().dump();
  EXPECT_TRUE(t().wait_for_text("--- my \"big\" ball.pov band 1/3, rows 1-32")) << t().dump();
  int done = 0;
  for (int row = 2; row < 8; ++row) done += t().row_text(row).find(" done ") != std::string::npos;
  EXPECT_EQ(done, 2) << t().dump();
}

TEST_F(E2ECluster, PovRayBandsWithAntialiasingStitchToTheLocalWholeRender) {
  if (const std::string why = missing_povray(); !why.empty()) GTEST_SKIP() << why;
  copy_scene("ball.pov");
  // The same values traced here, in one piece, first.
  dir_.write("CLUSTER.CFG", std::string(kTracesHere));
  dir_.write("ORVALIS2.CFG", panel_cfg(200, 150));
  start();
  load_values();
  choose_work_files({"ball.pov"});
  trace(kRayTrace, "povray +iball.pov", kPovrayTimeout);
  const std::string whole = dir_.read("ball.tga");
  // The pixels, after the header and its identification field; the extension area after
  // them holds the time the picture was written.
  auto pixels = [](const std::string& tga) {
    const std::size_t from = 18u + static_cast<unsigned char>(tga.at(0));
    return tga.substr(from, 200u * 150u * 3u);
  };
  ASSERT_GE(whole.size(), 18u + 200u * 150u * 3u);

  // 150 rows are five blocks: every band count, and "auto" (four tasks of two CPUs on the
  // cluster's eight, cut where a quick pass of the real scene says, then again where the
  // CPU seconds the real tracer's bands told say), stitches to the same.
  for (const char* bands : {"4", "auto", "auto", "2", "5", "1"}) {
    SCOPED_TRACE(std::string("bands=") + bands);
    fs::remove(cwd_ + "/ball.tga");
    dir_.write("CLUSTER.CFG", cluster_cfg(cluster().conf(), 2, bands, cwd_ + "/runs"));
    raytrace_on_cluster(kPovrayTimeout);
    EXPECT_FALSE(t().find_text("WARNING")) << t().dump();
    const std::string stitched = dir_.read("ball.tga");
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_EQ(stitched.size(), whole.size());
    EXPECT_EQ(stitched.substr(0, 18), whole.substr(0, 18));
    EXPECT_TRUE(pixels(stitched) == pixels(whole)) << "the stitched picture differs from the whole";
    if (std::string(bands) == "auto") {
      t().key("F5");
      ASSERT_TRUE(t().wait_for_text("TRACE RESULTS")) << t().dump();
      EXPECT_TRUE(t().wait_for_text("--- ball.pov band 1/4, rows 1-")) << t().dump();
      t().key("Esc");
      ASSERT_TRUE(t().wait_for_text("<< LIBRARY PATHS >>")) << t().dump();
      t().settle();
    }
  }
  EXPECT_EQ(cluster().live_jobs(), "");
}

TEST_F(E2ECluster, AutoBandsAreABandPerTaskAtOnceAfterAQuickPassHere) {
  dir_.write("scenes/ball.pov", "// a\n");
  dir_.write("CLUSTER.CFG", cluster_cfg(cluster().conf(), 2, "auto", cwd_ + "/runs"));
  dir_.write("ORVALIS2.CFG", panel_cfg(160, 200));
  // Every run of the stand-in ends with the tracer's statistics of its render's CPU.
  start_with_standin({{"ORVALIS_STANDIN_SAY",
                       "  Trace Time:       0 hours  0 minutes  1 seconds (1.000 seconds)\n"
                       "              using 2 thread(s) with 2.000 CPU-seconds total"}});
  load_values();
  choose_work_files({"ball.pov"});
  raytrace_on_cluster();
  EXPECT_FALSE(t().find_text("WARNING")) << t().dump();
  EXPECT_TRUE(t().find_text("Message: Trace  1  Complete")) << t().dump();
  std::vector<Args> strips, bands;
  for (const standin::Run& run : runs()) {
    const bool strip = std::find(run.begin(), run.end(), "-f") != run.end();
    (strip ? strips : bands).push_back(run);
  }
  // The quick pass here: 10x13, in six strips of two small rows, no picture, a thread each.
  ASSERT_FALSE(strips.empty());
  for (const Args& a : strips) {
    EXPECT_NE(std::find(a.begin(), a.end(), "+w10"), a.end()) << testing::PrintToString(a);
    EXPECT_NE(std::find(a.begin(), a.end(), "+h13"), a.end());
    EXPECT_EQ(a.back(), "+WT1");
    EXPECT_TRUE(
        std::none_of(a.begin(), a.end(), [](const std::string& x) { return x.starts_with("+o"); }));
  }
  // A band per task of two CPUs of the eight, cut on blocks: whatever the stand-in's strips
  // cost, the bands cover rows 1 to 200 in order, every inner edge on a multiple of 32.
  ASSERT_EQ(bands.size(), 4u);
  std::map<int, int> rows;  // first row -> last row
  for (const Args& a : bands) {
    EXPECT_EQ(a.back(), "+WT2");
    int first = 1, last = 200;
    for (const std::string& x : a) {
      if (x.starts_with("+SR")) first = std::stoi(x.substr(3));
      if (x.starts_with("+ER")) last = std::stoi(x.substr(3));
    }
    rows[first] = last;
  }
  int next = 1;
  for (const auto& [first, last] : rows) {
    EXPECT_EQ(first, next);
    EXPECT_TRUE(last == 200 || last % 32 == 0) << last;
    next = last + 1;
  }
  EXPECT_EQ(next, 201);
  EXPECT_EQ(cluster().live_jobs(), "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  // What the bands' logs said they cost is kept in the run folder...
  const auto kept = [&] {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(cwd_ + "/runs", ec))
      if (e.path().filename().string().starts_with("costs-")) out.push_back(e.path().string());
    return out;
  };
  ASSERT_EQ(kept().size(), 1u);
  EXPECT_TRUE(dir_.read(kept()[0].substr(cwd_.size() + 1)).starts_with("orvalis2 band costs"));

  // ...and the same scene traced again is cut by those costs, without a quick pass: each
  // band took as long, so the blocks are shared out by them.
  fs::remove(log_path());
  raytrace_on_cluster();
  EXPECT_FALSE(t().find_text("WARNING")) << t().dump();
  std::vector<Args> again;
  for (const standin::Run& run : runs()) {
    EXPECT_EQ(std::find(run.begin(), run.end(), "-f"), run.end()) << testing::PrintToString(run);
    again.push_back(run);
  }
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(kept().size(), 1u);

  // The scene changed: its costs are another's, and a quick pass comes first again.
  fs::remove(log_path());
  dir_.write("scenes/ball.pov", "// a scene changed since\n");
  raytrace_on_cluster();
  EXPECT_FALSE(t().find_text("WARNING")) << t().dump();
  bool passed = false;
  for (const standin::Run& run : runs())
    passed = passed || std::find(run.begin(), run.end(), "-f") != run.end();
  EXPECT_TRUE(passed) << "no quick pass for the changed scene";
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// A panel that ends while its run is out (the terminal hung up, or the panel was killed)
// leaves the tasks running and the run's record; the next panel started in the same folder
// offers it, watches it to its end and stitches the picture a run here gives.
TEST_F(E2ECluster, ARunOutlivesItsPanelAndTheNextPanelFinishesIt) {
  if (const std::string why = missing_povray(); !why.empty()) GTEST_SKIP() << why;
  copy_scene("ball.pov");
  // The same values traced here first, in one piece: the picture the run must give.
  dir_.write("CLUSTER.CFG", std::string(kTracesHere));
  dir_.write("ORVALIS2.CFG", panel_cfg(200, 150));
  start();
  load_values();
  choose_work_files({"ball.pov"});
  trace(kRayTrace, "povray +iball.pov", kPovrayTimeout);
  const std::string whole = targa_pixels(dir_.read("ball.tga"), 200, 150);
  ASSERT_EQ(whole.size(), 200u * 150u * 3u);
  t_.reset();
  // 0: the user leaves the run with Esc and "Leave".
  for (const int sig : {SIGHUP, SIGKILL, 0}) {
    SCOPED_TRACE(sig);
    dir_.write("ball.tga", "the user's older picture");
    prepare(3, 200, 150);
    start();
    load_values();
    choose_work_files({"ball.pov"});
    ASSERT_NO_FATAL_FAILURE(start_cluster_run());
    // The record stands in the run's own folder.
    ASSERT_TRUE(t().wait_for([&] { return !run_record().empty(); }));
    if (sig == 0) {
      t().key("Esc");
      ASSERT_TRUE(t().wait_for_text("Cancel the whole run on the cluster?")) << t().dump();
      t().key("Left");
      t().key("Enter");  // Leave
      ASSERT_TRUE(t().wait_for_text("The run goes on on the cluster.", 20s)) << t().dump();
      t().key("Enter");
      ASSERT_TRUE(t().wait_for_no_text("ADVICE")) << t().dump();
      t().signal(SIGTERM);
    } else {
      t().signal(sig);
    }
    ASSERT_TRUE(t().wait_exit(20s)) << t().dump();
    t_.reset();
    EXPECT_EQ(dir_.read("ball.tga"), "the user's older picture");
    ASSERT_NE(leftovers(), std::vector<std::string>{}) << "the run's files stay";

    start();
    ASSERT_TRUE(t().wait_for_text("An earlier panel left runs on the cluster")) << t().dump();
    EXPECT_TRUE(t().find_text(": ball.pov")) << t().dump();
    t().key("Enter");  // Watch
    ASSERT_TRUE(t().wait_for_text("CLUSTER RUN", 20s)) << t().dump();
    ASSERT_TRUE(t().wait_for_no_text("CLUSTER RUN", kPovrayTimeout)) << t().dump();
    t().settle();
    EXPECT_FALSE(t().find_text("WARNING")) << t().dump();
    EXPECT_TRUE(targa_pixels(dir_.read("ball.tga"), 200, 150) == whole)
        << "the stitched picture differs from the whole";
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_EQ(cluster().live_jobs(), "");
    t_.reset();
  }
  // Nothing is left to take up.
  start();
  t().settle(300ms);
  EXPECT_FALSE(t().find_text("An earlier panel")) << t().dump();
}

// A run taken up after Slurm forgot its job (MinJobAge, here a job id it never knew in the
// record): the bands' end files, which their job scripts wrote, say they ended well, and
// the run is stitched and reported as any other.
TEST_F(E2ECluster, ARunTakenUpAfterSlurmForgotItsJobIsJudgedByItsEndFiles) {
  dir_.write("scenes/ball.pov", "// fine\n");
  dir_.write("ball.tga", "the user's older picture");
  const std::string band = std::string("\0\0\2\0\0\0\0\0\0\0\0\0\xa0\0\x40\0\x18\x20", 18) +
                           std::string(160 * 64 * 3, '\x7f');
  dir_.write("band.tga", band);
  dir_.write("plan/ball.pov",
             "ORVALIS_STANDIN_PICTURE='" + cwd_ + "/band.tga'\nORVALIS_STANDIN_SLEEP=3\n");
  prepare(2, 160, 64);
  start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}});
  load_values();
  choose_work_files({"ball.pov"});
  t().click(kRayTrace.row, kRayTrace.col);
  ASSERT_TRUE(t().wait_for_text("RUNNING", 30s)) << t().dump();
  t().signal(SIGKILL);
  ASSERT_TRUE(t().wait_exit(20s));
  t_.reset();
  // The tasks run on to their ends, which their end files tell.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!cluster().live_jobs().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  ASSERT_EQ(cluster().live_jobs(), "");
  // The record, its job now one Slurm does not know.
  const std::string record = run_record();
  ASSERT_FALSE(record.empty());
  std::string text = dir_.read(fs::relative(record, cwd_).string());
  const std::size_t job = text.find("\njob ");
  ASSERT_NE(job, std::string::npos) << text;
  text.replace(job, text.find('\n', job + 1) - job, "\njob 99999999");
  {
    std::ofstream out(record, std::ios::binary | std::ios::trunc);
    out << text;
  }
  start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}});
  ASSERT_TRUE(t().wait_for_text("An earlier panel left runs on the cluster")) << t().dump();
  EXPECT_TRUE(t().find_text("Slurm job 99999999: ball.pov")) << t().dump();
  t().key("Enter");  // Watch
  ASSERT_TRUE(t().wait_for_text("CLUSTER RUN", 20s)) << t().dump();
  ASSERT_TRUE(t().wait_for_no_text("CLUSTER RUN", 60s)) << t().dump();
  t().settle();
  EXPECT_FALSE(t().find_text("WARNING")) << t().dump();
  EXPECT_TRUE(t().find_text("Message: Trace  1  Complete")) << t().dump();
  EXPECT_EQ(dir_.read("ball.tga"), band);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// A run left by a panel that hung up, cancelled from the next panel's question: no task,
// no file of it stays, and the older picture is kept.
TEST_F(E2ECluster, ARunLeftByAnEndedPanelIsCancelledFromTheNextOne) {
  dir_.write("scenes/ball.pov", "// fine\n");
  dir_.write("plan/ball.pov", "ORVALIS_STANDIN_SLEEP=120\n");
  dir_.write("ball.tga", "the user's older picture");
  prepare(2, 160, 64);
  start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}});
  load_values();
  choose_work_files({"ball.pov"});
  t().click(kRayTrace.row, kRayTrace.col);
  ASSERT_TRUE(t().wait_for_text("RUNNING node1", 30s)) << t().dump();
  t().signal(SIGHUP);
  ASSERT_TRUE(t().wait_exit(20s));
  t_.reset();
  ASSERT_NE(cluster().live_jobs(), "") << "the tasks run on";
  start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}});
  ASSERT_TRUE(t().wait_for_text("An earlier panel left runs on the cluster")) << t().dump();
  t().key("Right");
  t().key("Enter");  // Cancel
  ASSERT_TRUE(t().wait_for_text("The run on the cluster was cancelled:", 60s)) << t().dump();
  EXPECT_EQ(cluster().live_jobs(), "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  EXPECT_EQ(dir_.read("ball.tga"), "the user's older picture");
}

// A run that a panel is watching is that panel's: a second panel started in the same folder
// meanwhile says nothing of it.
TEST_F(E2ECluster, ARunBeingWatchedIsLeftToItsPanel) {
  dir_.write("scenes/ball.pov", "// fine\n");
  dir_.write("plan/ball.pov", "ORVALIS_STANDIN_SLEEP=120\n");
  prepare(1);
  start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}});
  load_values();
  choose_work_files({"ball.pov"});
  t().click(kRayTrace.row, kRayTrace.col);
  ASSERT_TRUE(t().wait_for_text("RUNNING node1", 30s)) << t().dump();
  PtyTerminal second({.cwd = dir_.path(), .env = {{"HOME", cwd_}}});
  ASSERT_TRUE(panel_shown(second));
  second.settle(300ms);
  EXPECT_FALSE(second.find_text("An earlier panel")) << second.dump();
  t().key("Esc");
  ASSERT_TRUE(t().wait_for_text("Cancel the whole run on the cluster?")) << t().dump();
  t().key("Tab");
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_text("The run on the cluster was cancelled:", 60s)) << t().dump();
}

// A damaged record is advised and left; the panel goes on.
// Records are looked for only in the runs' own folders, each the user's alone (0700): the
// same record in a folder others may enter is not looked at.
TEST_F(E2ECluster, ADamagedRunRecordIsAdvisedAndLeft) {
  prepare(1);
  dir_.write("runs/orv1.Ab12Cd/orv1.run", "orvalis2-cluster-run 1\nsettings %\n");
  fs::permissions(cwd_ + "/runs/orv1.Ab12Cd", fs::perms::owner_all);
  start();
  ASSERT_TRUE(t().wait_for_text("ADVICE")) << t().dump();
  EXPECT_TRUE(t().find_text("A cluster run's record cannot be read")) << t().dump();
  EXPECT_TRUE(t().find_text("orv1.run")) << t().dump();
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("ADVICE")) << t().dump();
  EXPECT_TRUE(fs::exists(cwd_ + "/runs/orv1.Ab12Cd/orv1.run"));
  t_.reset();
  fs::permissions(cwd_ + "/runs/orv1.Ab12Cd", fs::perms::owner_all | fs::perms::group_read |
                                                  fs::perms::group_exec | fs::perms::others_read |
                                                  fs::perms::others_exec);
  start();
  t().settle(300ms);
  EXPECT_FALSE(t().find_text("ADVICE")) << t().dump();
}

TEST_F(E2ECluster, AFailingSceneIsNamedWithEachBandAndItsMessagesAreOnF5) {
  // The stand-in fails B.POV as POV-Ray does on a parse error; ball.pov succeeds.
  dir_.write("scenes/B.POV", "sphere {\r\n");
  dir_.write("scenes/ball.pov", "// fine\n");
  dir_.write("plan/B.POV",
             "ORVALIS_STANDIN_SAY=\"File 'B.POV' line 1: Parse Error: No matching } in sphere\"\n"
             "ORVALIS_STANDIN_STATUS=1\n");
  dir_.write("ball.tga", "the user's older picture");
  dir_.write("B.tga", "the older B");
  prepare(2, 160, 64);
  start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}});
  load_values();
  choose_work_files({"B.POV", "ball.pov"});
  raytrace_on_cluster();
  ASSERT_TRUE(t().wait_for_text("A trace did not succeed on the cluster:")) << t().dump();
  // Both bands failed alike: one line says so.
  EXPECT_TRUE(
      t().find_text("B.POV bands 1-2/2: FAILED, povray exit status 1 - Parse Error at line 1"))
      << t().dump();
  EXPECT_FALSE(t().find_text("B.POV band 1/2")) << t().dump();
  EXPECT_TRUE(t().find_text("F5 shows the tracer's messages.")) << t().dump();
  EXPECT_EQ(dir_.read("B.tga"), "the older B");
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("WARNING")) << t().dump();

  t().key("F5");
  ASSERT_TRUE(t().wait_for_text("TRACE RESULTS")) << t().dump();
  EXPECT_TRUE(t().wait_for_text("povray exit status 1")) << t().dump();
  EXPECT_TRUE(t().find_text("Messages of B.POV:")) << t().dump();
  EXPECT_TRUE(t().find_text("--- B.POV band 2/2, rows 33-64, on node1: FAILED ---")) << t().dump();
  EXPECT_TRUE(t().find_text("File 'B.POV' line 1: Parse Error: No matching } in sphere"))
      << t().dump();
  EXPECT_EQ(cluster().live_jobs(), "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(E2ECluster, BandsThatCannotBeStitchedSayTheyCompletedAndWhyThereIsNoPicture) {
  // Each band of the 160x64 scene writes a picture of 2x2 pixels: they complete, and their
  // rows are not in their pictures.
  const std::string small =
      std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x18\x20", 18) + std::string(12, '\x7f');
  dir_.write("small.tga", small);
  dir_.write("scenes/ball.pov", "// fine\n");
  dir_.write("plan/ball.pov", "ORVALIS_STANDIN_PICTURE='" + cwd_ + "/small.tga'\n");
  dir_.write("ball.tga", "the user's older picture");
  prepare(2, 160, 64);
  start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}});
  load_values();
  choose_work_files({"ball.pov"});
  raytrace_on_cluster();
  ASSERT_TRUE(t().wait_for_text("A trace did not succeed on the cluster:")) << t().dump();
  // The line goes on in a second row rather than lose its reason: each band's header is held
  // against the size the run asked for before anything is decoded or stitched.
  EXPECT_TRUE(t().find_text("ball.pov: no picture - the bands completed, but band 1/2's picture"))
      << t().dump();
  EXPECT_TRUE(t().find_text("claims 2")) << t().dump();
  EXPECT_TRUE(t().find_text("x 2 pixels; the run asked for 160 x 64")) << t().dump();
  EXPECT_FALSE(t().find_text("not started")) << t().dump();
  EXPECT_EQ(dir_.read("ball.tga"), "the user's older picture");
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("WARNING")) << t().dump();

  t().key("F5");
  ASSERT_TRUE(t().wait_for_text("TRACE RESULTS")) << t().dump();
  EXPECT_TRUE(t().wait_for_text(" no picture ")) << t().dump();
  EXPECT_TRUE(t().find_text("ball.tga (not written)")) << t().dump();
  EXPECT_FALSE(t().find_text("not started")) << t().dump();
  EXPECT_EQ(cluster().live_jobs(), "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(E2ECluster, EscAsksThenCancelsTheWholeRunAndLeavesNoJobNorPart) {
  if (const std::string why = missing_povray(); !why.empty()) GTEST_SKIP() << why;
  copy_scene("ball.pov");
  dir_.write("ball.tga", "the user's older picture");
  // Long enough that the bands are still rendering when Esc comes.
  prepare(2, 1600, 1200, "0.0", "9");
  start();
  load_values();
  choose_work_files({"ball.pov"});
  ASSERT_NO_FATAL_FAILURE(start_cluster_run());
  // POV-Ray writes its log in blocks of 4 KiB: its progress may not show yet.
  ASSERT_TRUE(t().wait_for_text("RUNNING node1", 30s)) << t().dump();
  // The Verbose toggle is off, yet the bands' logs tell their progress.
  EXPECT_TRUE(t().wait_for_text("Rendered ", 60s)) << t().dump();
  t().key("Esc");
  ASSERT_TRUE(t().wait_for_text("Cancel the whole run on the cluster?")) << t().dump();
  t().key("Esc");  // Cancel: the run goes on
  ASSERT_TRUE(t().wait_for_no_text("Cancel the whole run")) << t().dump();
  EXPECT_TRUE(t().find_text("CLUSTER RUN")) << t().dump();
  t().key("Esc");
  ASSERT_TRUE(t().wait_for_text("Cancel the whole run on the cluster?")) << t().dump();
  t().key("Tab");
  t().key("Enter");  // OK
  ASSERT_TRUE(t().wait_for_text("The run on the cluster was cancelled:", 60s)) << t().dump();
  EXPECT_TRUE(t().find_text("ball.pov bands 1-2/2: CANCELLED")) << t().dump();
  EXPECT_EQ(cluster().live_jobs(), "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  EXPECT_EQ(dir_.read("ball.tga"), "the user's older picture");
  // A scene whose bands ran until the cancel did start: TRACE RESULTS does not call it
  // "not started" but names the state Slurm ended it in.
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("WARNING")) << t().dump();
  t().key("F5");
  ASSERT_TRUE(t().wait_for_text("TRACE RESULTS")) << t().dump();
  // Its outcome is the state Slurm ended it in.
  EXPECT_TRUE(t().find_text(" CANCELLED ")) << t().dump();
  EXPECT_FALSE(t().find_text(" no picture ")) << t().dump();
}

// Seven bands asked of a 60-row picture: before anything is submitted an ADVICE says it
// takes two; while the run is out, CLUSTER RUN's Message line says where RAYTRACE goes.
TEST_F(E2ECluster, FewerBandsAreSaidBeforeSubmittingAndTheDestinationIsShown) {
  dir_.write("scenes/ball.pov", "// fine\n");
  dir_.write("plan/ball.pov", "ORVALIS_STANDIN_SLEEP=120\n");
  prepare(7, 160, 60);
  start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}});
  load_values();
  choose_work_files({"ball.pov"});
  t().click(kRayTrace.row, kRayTrace.col);
  ASSERT_TRUE(t().wait_for_text("Fewer bands than asked for:")) << t().dump();
  EXPECT_TRUE(t().find_text("ball.pov: 60 rows make 2 bands of whole 32-row blocks, not 7"))
      << t().dump();
  EXPECT_EQ(cluster().live_jobs(), "") << "nothing is submitted before the ADVICE is read";
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_text("RUNNING node1", 30s)) << t().dump();
  EXPECT_TRUE(t().wait_for_text("RAYTRACE runs on the cluster (F7): Slurm.", 10s)) << t().dump();
  t().key("Esc");
  ASSERT_TRUE(t().wait_for_text("Cancel the whole run on the cluster?")) << t().dump();
  t().key("Tab");
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_text("The run on the cluster was cancelled:", 60s)) << t().dump();
  EXPECT_EQ(cluster().live_jobs(), "");
}

TEST_F(E2ECluster, AMissingConfigurationFileIsNamedAndNothingRuns) {
  dir_.write("scenes/ball.pov", "// fine\n");
  prepare(1);
  dir_.write("CLUSTER.CFG", cluster_cfg(cwd_ + "/no-such.conf", 1, "1", cwd_ + "/runs"));
  start_with_standin();
  load_values();
  choose_work_files({"ball.pov"});
  t().click(kRayTrace.row, kRayTrace.col);
  ASSERT_TRUE(t().wait_for_text("The run could not be submitted to Slurm:")) << t().dump();
  EXPECT_TRUE(t().find_text("no-such.conf")) << t().dump();
  EXPECT_TRUE(t().find_text("exist")) << t().dump();
  EXPECT_TRUE(t().find_text("Nothing was traced.")) << t().dump();
  EXPECT_TRUE(runs().empty());
}

// A run folder another user owns: that user could rename their own files over the run's.
// The run is refused with the reason, and nothing runs or is written there.
TEST_F(E2ECluster, ARunFolderAnotherUserOwnsIsRefusedAndNothingRuns) {
  dir_.write("scenes/ball.pov", "// fine\n");
  prepare(2, 160, 64);
  fs::create_directories(cwd_ + "/runs");
  ASSERT_EQ(::chown((cwd_ + "/runs").c_str(), 65534, 65534), 0);
  start_with_standin();
  load_values();
  choose_work_files({"ball.pov"});
  t().click(kRayTrace.row, kRayTrace.col);
  ASSERT_TRUE(t().wait_for_text("The run could not be submitted to Slurm:")) << t().dump();
  EXPECT_TRUE(t().find_text("owned by another user (uid 65534)")) << t().dump();
  EXPECT_TRUE(t().find_text("Nothing was traced.")) << t().dump();
  EXPECT_TRUE(runs().empty());
  EXPECT_TRUE(fs::is_empty(cwd_ + "/runs"));
  EXPECT_EQ(cluster().live_jobs(), "");
}

// The same with the roles turned: the panel runs as uid 65534 (through setpriv, in a folder
// that user owns) and the run folder is another user's, or root's but open to all without
// the sticky bit. The refusal comes before the scheduler is asked.
TEST_F(E2ECluster, AnOrdinaryUsersRunIsRefusedAFolderOthersCanSteer) {
  if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv";
  TempDir bin;
  const fs::path program = bin.path() / "orvalis2";
  fs::copy_file(ORVALIS2_BIN, program);
  fs::permissions(bin.path(), static_cast<fs::perms>(0755));
  fs::permissions(program, static_cast<fs::perms>(0755));
  dir_.write("scenes/ball.pov", "// fine\n");
  prepare(2, 160, 64);
  for (const auto& e : fs::recursive_directory_iterator(cwd_))
    ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(cwd_.c_str(), 65534, 65534), 0);
  struct Case {
    uid_t owner;
    mode_t mode;
    const char* why;
  };
  for (const Case& c : {Case{65533, 0755, "owned by another user (uid 65533)"},
                        Case{0, 0777, "(mode 0777, no sticky bit)"}}) {
    SCOPED_TRACE(c.why);
    const std::string runs = cwd_ + "/runs";
    fs::create_directories(runs);
    ASSERT_EQ(::chown(runs.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(runs.c_str(), c.mode), 0);
    t_ = std::make_unique<PtyTerminal>(PtyTerminal::Options{
        .program = "/usr/bin/setpriv",
        .args = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program.string()},
        .cwd = dir_.path(),
        .env = {{"HOME", cwd_}, {"PATH", path_with_standin()}}});
    ASSERT_TRUE(panel_shown(*t_));
    load_values();
    choose_work_files({"ball.pov"});
    t().click(kRayTrace.row, kRayTrace.col);
    ASSERT_TRUE(t().wait_for_text("The run could not be submitted to Slurm:")) << t().dump();
    EXPECT_TRUE(t().find_text("The run folder is refused:")) << t().dump();
    EXPECT_TRUE(t().find_text(c.why)) << t().dump();
    EXPECT_TRUE(t().find_text("Nothing was traced.")) << t().dump();
    EXPECT_TRUE(fs::is_empty(runs));
    t().key("Enter");
    ASSERT_TRUE(t().wait_for_no_text("WARNING")) << t().dump();
    t_.reset();
    fs::remove_all(runs);
  }
  EXPECT_EQ(cluster().live_jobs(), "");
}

// A shared sticky folder as the run folder, links planted in it by another user: the run's
// files go into a folder of its own (0700, a name no one can guess), the run succeeds, and
// nothing is written through the links.
TEST_F(E2ECluster, AStickyRunFolderWithPlantedLinksKeepsTheRunItsOwn) {
  dir_.write("scenes/ball.pov", "// fine\n");
  prepare(2, 160, 64);
  const std::string folder = cwd_ + "/runs";
  fs::create_directories(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
  dir_.write("secret", "root's own");
  ::chmod((cwd_ + "/secret").c_str(), 0600);
  for (const char* name : {"orv.sh", "orv.0.args", "orv.0.log", "x"}) {
    const std::string link = folder + "/" + name;
    ASSERT_EQ(::symlink((cwd_ + "/secret").c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::symlink((cwd_ + "/made-by-a-link").c_str(), (folder + "/dangling").c_str()), 0);
  dir_.write("plan/ball.pov", "ORVALIS_STANDIN_SLEEP=3\n");  // the run lasts while it is looked at
  start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}});
  load_values();
  choose_work_files({"ball.pov"});
  ASSERT_NO_FATAL_FAILURE(start_cluster_run());
  // While it runs: one folder of the run's own beside the links, the panel's user's, 0700.
  std::vector<std::string> own;
  for (const auto& e : fs::directory_iterator(folder))
    if (!e.is_symlink()) own.push_back(e.path().string());
  ASSERT_EQ(own.size(), 1u);
  struct stat st {};
  ASSERT_EQ(::lstat(own[0].c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, 0u);
  // The files are removed only once the view has gone: it still shows, so the folder was the
  // run's while it ran.
  EXPECT_TRUE(t().find_text("CLUSTER RUN")) << t().dump();
  ASSERT_TRUE(t().wait_for_no_text("CLUSTER RUN", 60s)) << t().dump();
  t().settle();
  EXPECT_FALSE(t().find_text("WARNING")) << t().dump();
  EXPECT_TRUE(t().find_text("Message: Trace  1  Complete")) << t().dump();
  EXPECT_EQ(runs().size(), 2u);
  EXPECT_EQ(dir_.read("secret"), "root's own");
  EXPECT_FALSE(fs::exists(cwd_ + "/made-by-a-link"));
  EXPECT_FALSE(fs::exists(own[0])) << "the run's own folder goes with it";
}

// The most memory the process has held, from /proc; 0 when it cannot be read.
long peak_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  return 0;
}

// Band pictures that would bomb the panel: a compressed Targa whose header claims 46340 x
// 46340 pixels (stb would fill the cut stream with zeros: 6 GB) and a file extended sparsely
// to 1000 MB. Each is refused before anything decodes or reads it whole, with a WARNING; the
// older picture stays byte for byte, and the panel's memory stays far below either.
TEST_F(E2ECluster, BandsThatWouldBombThePanelAreRefusedAndTheOlderPictureKept) {
  std::string bomb(18, '\0');
  bomb[2] = 10;
  bomb[12] = bomb[14] = static_cast<char>(46340 & 0xff);
  bomb[13] = bomb[15] = static_cast<char>(46340 >> 8);
  bomb[16] = 24;
  bomb += std::string("\x81\x10\x20\x30", 4);
  dir_.write("bomb.tga", bomb);
  dir_.write("sparse.tga", "");
  fs::resize_file(cwd_ + "/sparse.tga", 1000ull << 20);
  dir_.write("scenes/ball.pov", "// fine\n");
  dir_.write("ball.tga", "the user's older picture");
  prepare(2, 160, 64);
  start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}});
  load_values();
  choose_work_files({"ball.pov"});
  struct Case {
    const char* picture;
    const char* why;  // as it shows, after the line's first row
  };
  for (const Case& c : {Case{"bomb.tga", "46340 x 46340 pixels; the run asked for 160 x 64"},
                        Case{"sparse.tga", "(1048576000 bytes)"}}) {
    SCOPED_TRACE(c.picture);
    dir_.write("plan/ball.pov", "ORVALIS_STANDIN_PICTURE='" + cwd_ + "/" + c.picture + "'\n");
    raytrace_on_cluster();
    ASSERT_TRUE(t().wait_for_text("A trace did not succeed on the cluster:")) << t().dump();
    EXPECT_TRUE(t().find_text("band 1/2's picture")) << t().dump();
    EXPECT_TRUE(t().find_text(c.why)) << t().dump();
    EXPECT_EQ(dir_.read("ball.tga"), "the user's older picture");
    const long peak = peak_kib(t().pid());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 1024 * 1024) << "KiB: the panel held a gigabyte";
    t().key("Enter");
    ASSERT_TRUE(t().wait_for_no_text("WARNING")) << t().dump();
  }
  EXPECT_EQ(cluster().live_jobs(), "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Bands that all end COMPLETED and leave no picture, from a tracer that always writes one
// (here the stand-in answering as POV-Ray 3): the likely cause is a working directory the
// nodes do not share, and the scene fails saying so instead of passing for done.
TEST_F(E2ECluster, CompletedBandsThatWroteNoPictureFailWithTheLikelyReason) {
  dir_.write("scenes/ball.pov", "// fine\n");
  dir_.write("ball.tga", "the user's older picture");
  prepare(2, 160, 64);
  start_with_standin({{"ORVALIS_STANDIN_VERSION", "POV-Ray 3.7.0.10.unofficial"}});
  load_values();
  choose_work_files({"ball.pov"});
  raytrace_on_cluster();
  ASSERT_TRUE(t().wait_for_text("A trace did not succeed on the cluster:")) << t().dump();
  EXPECT_TRUE(t().find_text("band 1/2 wrote no picture:")) << t().dump();
  EXPECT_TRUE(t().find_text("do the nodes share the working directory?")) << t().dump();
  EXPECT_EQ(dir_.read("ball.tga"), "the user's older picture");
  EXPECT_EQ(runs().size(), 2u);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// SIGTERM while the bands run: the panel ends at once (the run goes on, its record left for
// the next panel) and writes no picture; the older one stays.
TEST_F(E2ECluster, SigtermDuringTheRunEndsThePanelAndWritesNothing) {
  dir_.write("scenes/ball.pov", "// fine\n");
  dir_.write("ball.tga", "the user's older picture");
  dir_.write("band.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\xa0\0\x40\0\x18\x20", 18) +
                             std::string(160 * 64 * 3, '\x7f'));
  dir_.write("plan/ball.pov",
             "ORVALIS_STANDIN_PICTURE='" + cwd_ + "/band.tga'\nORVALIS_STANDIN_SLEEP=8\n");
  prepare(2, 160, 64);
  start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}});
  load_values();
  choose_work_files({"ball.pov"});
  t().click(kRayTrace.row, kRayTrace.col);
  ASSERT_TRUE(t().wait_for_text("RUNNING", 30s)) << t().dump();
  t().signal(SIGTERM);
  EXPECT_TRUE(t().wait_exit(10s).has_value()) << "the panel did not end";
  EXPECT_EQ(dir_.read("ball.tga"), "the user's older picture");
  EXPECT_FALSE(run_record().empty()) << "the run's record stays for the next panel";
  EXPECT_TRUE(t().wait_for([&] { return cluster().live_jobs().empty(); }, 30s));
}

TEST_F(E2ECluster, ADrainedNodeShowsWhyTheBandsWaitAndEscCancels) {
  dir_.write("scenes/ball.pov", "// fine\n");
  ASSERT_EQ(cluster().slurm("scontrol update nodename=node1 state=drain reason=maintenance").first,
            0);
  prepare(2, 160, 64);
  start_with_standin();
  load_values();
  choose_work_files({"ball.pov"});
  ASSERT_NO_FATAL_FAILURE(start_cluster_run());
  const bool why_shown = t().wait_for_text("Waiting: ", 20s);
  const std::string screen = t().screen_text();
  cluster().slurm("scontrol update nodename=node1 state=resume");
  ASSERT_TRUE(why_shown) << t().dump();
  EXPECT_NE(screen.find("PENDING ("), std::string::npos) << screen;
  t().key("Esc");
  ASSERT_TRUE(t().wait_for_text("Cancel the whole run on the cluster?")) << t().dump();
  t().key("Tab");
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_text("The run on the cluster was cancelled:", 30s)) << t().dump();
  EXPECT_EQ(cluster().live_jobs(), "");
  EXPECT_TRUE(runs().empty());
}

TEST_F(E2ECluster, ARequeuedTaskIsFollowedToItsEnd) {
  dir_.write("scenes/ball.pov", "// fine\n");
  // The task's first run stays until the requeue ends it; the run after it stays until the
  // test has seen it running again. Neither ends on its own while the test acts, and
  // neither outstays two minutes.
  const std::string first = cwd_ + "/plan/first-run", go = cwd_ + "/plan/go";
  dir_.write("plan/ball.pov", "if [ -e '" + first +
                                  "' ]; then\n"
                                  "  n=0\n"
                                  "  while [ ! -e '" +
                                  go +
                                  "' ] && [ $n -lt 1200 ]; do sleep 0.1; n=$((n + 1)); done\n"
                                  "else\n"
                                  "  : >'" +
                                  first +
                                  "'\n"
                                  "  ORVALIS_STANDIN_SLEEP=120\n"
                                  "fi\n");
  prepare(1);
  start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}});
  load_values();
  choose_work_files({"ball.pov"});
  t().click(kRayTrace.row, kRayTrace.col);
  ASSERT_TRUE(t().wait_for_text("RUNNING node1", 30s)) << t().dump();
  ASSERT_TRUE(t().wait_for([&] { return fs::exists(first); }, 30s)) << "the tracer never ran";
  // As after a node failure: the controller requeues the running task, which Slurm holds
  // back for a while, and slurmd restarts; the task is made eligible again once the panel
  // shows it pending. The requeue comes first, as a controller's does: a slurmd stopped
  // first may end the running task as FAILED, and a panel that sees every task ended
  // rightly stops watching before any requeue.
  const std::string job = cluster().slurm("squeue --noheader -o %i").second;
  ASSERT_FALSE(job.empty());
  const std::string id = job.substr(0, job.find_first_of("\n"));
  ASSERT_EQ(cluster().slurm("scontrol requeue " + id).first, 0) << id;
  ASSERT_TRUE(t().wait_for_text("PENDING", 60s)) << t().dump();
  cluster().stop_daemon("slurmd-node1.pid");
  ASSERT_EQ(shell("SLURM_CONF=" + cluster().conf() + " timeout 30 slurmd -N node1").first, 0);
  ASSERT_EQ(cluster().slurm("scontrol update jobid=" + id + " starttime=now").first, 0);
  ASSERT_TRUE(t().wait_for_text("RUNNING node1 requeued 1x", 60s)) << t().dump();
  dir_.write("plan/go", "");
  ASSERT_TRUE(t().wait_for_no_text("CLUSTER RUN", 60s)) << t().dump();
  t().settle();
  EXPECT_FALSE(t().find_text("WARNING")) << t().dump();
  EXPECT_EQ(runs().size(), 2u) << "the task ran again after the requeue";
  t().key("F5");
  ASSERT_TRUE(t().wait_for_text("TRACE RESULTS")) << t().dump();
  EXPECT_TRUE(t().wait_for_text(" done ")) << t().dump();
}

// The faults this finds: frames whose clock differs from a run here (a task given only its
// subset as the range), frames named otherwise than a run here names them, one task for
// every frame or one for all, a frame's outcome taken from another task, the warning naming
// tasks instead of frames, and a failed task's frames taken from an older run.
TEST_F(E2ECluster, PovRayFramesAcrossTasksMatchTheFramesRenderedHere) {
  if (const std::string why = missing_povray(); !why.empty()) GTEST_SKIP() << why;
  dir_.write("scenes/spin.pov", std::string(kSpin));
  // Two CPUs a task on the cluster's eight: four tasks of three frames.
  prepare(1, 64, 48);
  dir_.write("ANIMATE.CFG",
             "animate=on\r\nfirst_frame=1\r\nlast_frame=12\r\nfirst_clock=0\r\nlast_clock=1\r\n"
             "subset_first=\r\nsubset_last=\r\ncyclic=no\r\nrate=12\r\n");
  start();
  load_values();
  choose_work_files({"spin.pov"});
  raytrace_on_cluster(kPovrayTimeout);
  EXPECT_FALSE(t().find_text("WARNING")) << t().dump();
  EXPECT_FALSE(t().find_text("ADVICE")) << t().dump();
  std::vector<std::string> cluster_frames;
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(spin_frame(n));
    ASSERT_TRUE(dir_.exists(spin_frame(n)));
    cluster_frames.push_back(dir_.read(spin_frame(n)));
  }
  EXPECT_FALSE(dir_.exists("spin.tga")) << "no still picture beside the frames";
  EXPECT_FALSE(dir_.exists("spin13.tga"));
  EXPECT_EQ(cluster().live_jobs(), "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});

  t().key("F5");
  ASSERT_TRUE(t().wait_for_text("TRACE RESULTS")) << t().dump();
  EXPECT_TRUE(t().wait_for_text("12 of 12 frames")) << t().dump();
  t().key("Home");
  EXPECT_TRUE(t().wait_for_text("Frames done: 1-12 of 12")) << t().dump();
  EXPECT_TRUE(t().find_text("--- spin.pov frames 1-3, on node1: COMPLETED ---")) << t().dump();
  t().key("Esc");
  ASSERT_TRUE(panel_shown(t()));
  // F6 plays the frames the tasks wrote.
  t().key("F6");
  ASSERT_TRUE(t().wait_for_text("(12 of 12)", 20s)) << t().dump();
  t().key("Esc");
  ASSERT_TRUE(panel_shown(t()));

  // The same animation traced here, in one run.
  dir_.write("CLUSTER.CFG", std::string(kTracesHere));
  for (int n = 1; n <= 12; ++n) fs::remove(cwd_ + "/" + spin_frame(n));
  trace(kRayTrace, "povray +ispin.pov +ospin.tga +ft", kPovrayTimeout);
  EXPECT_FALSE(t().find_text("WARNING")) << t().dump();
  auto pixels = [](const std::string& tga) { return targa_pixels(tga, 64, 48); };
  std::vector<std::string> here;
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(spin_frame(n));
    here.push_back(dir_.read(spin_frame(n)));
    const std::string& c = cluster_frames[static_cast<std::size_t>(n - 1)];
    ASSERT_GE(here.back().size(), 18u + 64u * 48u * 3u);
    EXPECT_EQ(c.substr(0, 18), here.back().substr(0, 18));
    EXPECT_TRUE(pixels(c) == pixels(here.back())) << "the cluster's frame differs from this one";
  }
  EXPECT_NE(pixels(here[0]), pixels(here[3])) << "the box turns from frame to frame";

  // On the cluster again, the scene now failing from frame 7 on: the tasks of frames 7-9
  // and 10-12 fail alike and are told as one range; their older frames stay as they were.
  dir_.write("CLUSTER.CFG", cluster_cfg(cluster().conf(), 2, "1", cwd_ + "/runs"));
  dir_.write("scenes/spin.pov", std::string(kSpinFailingLate));
  raytrace_on_cluster(kPovrayTimeout);
  ASSERT_TRUE(t().wait_for_text("A trace did not succeed on the cluster:")) << t().dump();
  EXPECT_TRUE(
      t().find_text("spin.pov frames 7-12 of 12: povray exit status 1 - Parse Error at line 4"))
      << t().dump();
  EXPECT_TRUE(t().find_text("F5 shows the tracer's messages.")) << t().dump();
  EXPECT_FALSE(t().find_text("band")) << t().dump();
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("WARNING")) << t().dump();
  for (int n = 7; n <= 12; ++n)
    EXPECT_EQ(dir_.read(spin_frame(n)), here[static_cast<std::size_t>(n - 1)])
        << spin_frame(n) << " is the older run's, byte for byte";
  for (int n = 1; n <= 6; ++n)
    EXPECT_TRUE(pixels(dir_.read(spin_frame(n))) == pixels(here[static_cast<std::size_t>(n - 1)]))
        << spin_frame(n);
  EXPECT_EQ(cluster().live_jobs(), "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  t().key("F5");
  ASSERT_TRUE(t().wait_for_text("TRACE RESULTS")) << t().dump();
  EXPECT_TRUE(t().wait_for_text("6 of 12 frames")) << t().dump();
  t().key("Home");
  ASSERT_TRUE(t().wait_for_text("Frames done: 1-6 of 12")) << t().dump();
  EXPECT_TRUE(t().find_text("Failed: spin.pov frames 7-12 of 12: povray exit status 1"))
      << t().dump();
  EXPECT_TRUE(t().find_text("spin.pov frames 7-9: FAILED, povray exit status 1 - Parse Error"))
      << t().dump();
}

// An animation's run left by its killed panel is taken up by the next one and judged frame
// by frame: the frames its tasks wrote are told done, those they did not are told failed
// with their task's ending, and the user's older frames of those numbers, there before the
// run, are neither told as this run's nor touched.
TEST_F(E2ECluster, AnAnimationRunOutlivesItsPanelAndTheNextPanelReportsItsFrames) {
  if (const std::string why = missing_povray(); !why.empty()) GTEST_SKIP() << why;
  dir_.write("scenes/spin.pov", std::string(kSpinFailingLate));
  prepare(1, 64, 48);
  dir_.write("ANIMATE.CFG",
             "animate=on\r\nfirst_frame=1\r\nlast_frame=12\r\nfirst_clock=0\r\nlast_clock=1\r\n"
             "subset_first=\r\nsubset_last=\r\ncyclic=no\r\nrate=12\r\n");
  for (int n = 7; n <= 12; ++n) dir_.write(spin_frame(n), "the user's older frame");
  start();
  load_values();
  choose_work_files({"spin.pov"});
  ASSERT_NO_FATAL_FAILURE(start_cluster_run());
  ASSERT_TRUE(t().wait_for([&] { return !run_record().empty(); }))
      << "an animation's run keeps its record";
  t().signal(SIGKILL);
  ASSERT_TRUE(t().wait_exit(20s)) << t().dump();
  t_.reset();

  start();
  ASSERT_TRUE(t().wait_for_text("An earlier panel left runs on the cluster")) << t().dump();
  EXPECT_TRUE(t().find_text(": spin.pov")) << t().dump();
  t().key("Enter");  // Watch
  ASSERT_TRUE(t().wait_for_text("CLUSTER RUN", 20s)) << t().dump();
  ASSERT_TRUE(t().wait_for_no_text("CLUSTER RUN", kPovrayTimeout)) << t().dump();
  ASSERT_TRUE(t().wait_for_text("A trace did not succeed on the cluster:")) << t().dump();
  EXPECT_TRUE(
      t().find_text("spin.pov frames 7-12 of 12: povray exit status 1 - Parse Error at line 4"))
      << t().dump();
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("WARNING")) << t().dump();
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(spin_frame(n));
    ASSERT_TRUE(dir_.exists(spin_frame(n)));
    EXPECT_GE(dir_.read(spin_frame(n)).size(), 18u + 64u * 48u * 3u);
  }
  for (int n = 7; n <= 12; ++n)
    EXPECT_EQ(dir_.read(spin_frame(n)), "the user's older frame") << spin_frame(n);
  t().key("F5");
  ASSERT_TRUE(t().wait_for_text("TRACE RESULTS")) << t().dump();
  t().key("Home");
  EXPECT_TRUE(t().wait_for_text("Frames done: 1-6 of 12")) << t().dump();
  t().key("Esc");
  ASSERT_TRUE(panel_shown(t()));
  EXPECT_EQ(cluster().live_jobs(), "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  t_.reset();
  // Nothing is left to take up.
  start();
  t().settle(300ms);
  EXPECT_FALSE(t().find_text("An earlier panel")) << t().dump();
}

// The faults this finds: frame tasks given other arguments than each run of frames needs (the
// whole range, its own subset, the display off, the threads), rows in the view that do not
// name each task's frames, and a frame task's progress not shown.
TEST_F(E2ECluster, EachFrameTaskHasItsRunOfFramesInItsArgumentsAndItsRowInTheView) {
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = tga[14] = 2;
  tga[16] = 24;
  dir_.write("frame.tga", tga + std::string(12, '\x7f'));
  dir_.write("scenes/spin.pov", "// frames\n");
  // Each task says which frame it is on, then waits until the test has seen the view.
  const std::string go = cwd_ + "/plan/go";
  dir_.write("plan/spin.pov",
             "echo 'Rendering frame 2 of 3'\n"
             "n=0\n"
             "while [ ! -e '" +
                 go + "' ] && [ $n -lt 1200 ]; do sleep 0.1; n=$((n + 1)); done\n");
  prepare(1, 64, 48);
  dir_.write("ANIMATE.CFG",
             "animate=on\r\nfirst_frame=1\r\nlast_frame=12\r\nfirst_clock=0\r\nlast_clock=1\r\n"
             "subset_first=\r\nsubset_last=\r\ncyclic=no\r\nrate=12\r\n");
  start_with_standin(
      {{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}, {"ORVALIS_STANDIN_FRAMES", cwd_ + "/frame.tga"}});
  load_values();
  choose_work_files({"spin.pov"});
  ASSERT_NO_FATAL_FAILURE(start_cluster_run());
  const bool shown = t().wait_for(
      [&] {
        for (const char* row : {"spin.pov frames 1-3", "spin.pov frames 4-6", "spin.pov frames 7-9",
                                "spin.pov frames 10-12"})
          if (!t().find_text(row)) return false;
        return t().find_text("frame 2 of 3").has_value();
      },
      60s);
  const std::string screen = t().dump();
  dir_.write("plan/go", "");
  ASSERT_TRUE(shown) << screen;
  ASSERT_TRUE(t().wait_for_no_text("CLUSTER RUN", 60s)) << t().dump();
  t().settle();
  EXPECT_FALSE(t().find_text("WARNING")) << t().dump();

  std::vector<standin::Run> got = runs();
  ASSERT_EQ(got.size(), 4u);
  auto task = [](int sf, int ef) {
    return Args{"+ispin.pov",
                "+ospin.tga",
                "+ft",
                "-d",
                "+w64",
                "+h48",
                "-c",
                "-p",
                "-x",
                "+mv2.0",
                "-v",
                "+q",
                "+b30",
                "+sr",
                "+er",
                "+a0.3",
                "+j1.0",
                "+r3",
                "+mb25",
                "+KFI1",
                "+KFF12",
                "+KI0",
                "+KF1",
                "+SF" + std::to_string(sf),
                "+EF" + std::to_string(ef),
                "+WT2"};
  };
  EXPECT_EQ(std::set<Args>(got.begin(), got.end()),
            (std::set<Args>{task(1, 3), task(4, 6), task(7, 9), task(10, 12)}));
  EXPECT_EQ(cluster().live_jobs(), "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  t().key("F5");
  ASSERT_TRUE(t().wait_for_text("TRACE RESULTS")) << t().dump();
  EXPECT_TRUE(t().wait_for_text("12 of 12 frames")) << t().dump();
}

// The daemons stopped: each test has a cluster of its own.
class E2EClusterDown : public PanelE2E {
 protected:
  void SetUp() override {
    if (const std::string why = missing_slurm(); !why.empty()) GTEST_SKIP() << why;
    PanelE2E::SetUp();
  }
  std::unique_ptr<Cluster> own_;
};

TEST_F(E2EClusterDown, AStoppedControllerOrMungeIsReportedWithinSecondsAndLosesNothing) {
  struct Case {
    const char* daemon;
    const char* shown;
  };
  const Case cases[] = {{"slurmctld.pid", "controller"}, {"munged.pid", "Munge"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.daemon);
    own_ = std::make_unique<Cluster>(2);
    ASSERT_TRUE(own_->error().empty()) << own_->error();
    dir_.write("scenes/ball.pov", "// fine\n");
    dir_.write("ball.tga", "the user's older picture");
    dir_.write("CLUSTER.CFG", cluster_cfg(own_->conf(), 1, "2", cwd_ + "/runs"));
    dir_.write("ORVALIS2.CFG", panel_cfg(160, 64));
    own_->stop_daemon(c.daemon);
    start_with_standin();
    ASSERT_NO_FATAL_FAILURE(load_values());
    choose_work_files({"ball.pov"});
    t().click(kRayTrace.row, kRayTrace.col);
    ASSERT_TRUE(t().wait_for_text("The run could not be submitted to Slurm:", 15s)) << t().dump();
    EXPECT_TRUE(t().find_text(c.shown)) << t().dump();
    EXPECT_TRUE(t().find_text("Nothing was traced.")) << t().dump();
    t().key("Enter");
    ASSERT_TRUE(t().wait_for_no_text("WARNING")) << t().dump();
    EXPECT_TRUE(standin::read_log(log_path()).empty());
    EXPECT_EQ(dir_.read("ball.tga"), "the user's older picture");
    t().key("F5");
    ASSERT_TRUE(t().wait_for_text("not started")) << t().dump();
    t_.reset();
    fs::remove_all(scenes_);
    fs::create_directory(scenes_);
  }
}

// The daemons stopped while the bands run: the commands wait beside the view, whose clock
// goes on; Esc (and Ctrl-C) ask at once, the view goes on under the question, and the
// reason is named: munge killed with its socket left refuses the connection, which Slurm's
// commands do not say before a minute has passed.
TEST_F(E2EClusterDown, StoppedDaemonsMidRunLeaveTheViewAnsweringAndAreNamed) {
  struct Case {
    const char* daemon;
    const char* signal;
    const char* shown;
  };
  const Case cases[] = {{"slurmctld.pid", "TERM", "does not answer"},
                        {"munged.pid", "KILL", "Munge refuses the connection"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.daemon);
    own_ = std::make_unique<Cluster>(2);
    ASSERT_TRUE(own_->error().empty()) << own_->error();
    dir_.write("scenes/ball.pov", "// fine\n");
    dir_.write("plan/ball.pov", "ORVALIS_STANDIN_SLEEP=120\n");
    dir_.write("CLUSTER.CFG", cluster_cfg(own_->conf(), 1, "1", cwd_ + "/runs"));
    dir_.write("ORVALIS2.CFG", panel_cfg(160, 64));
    start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}});
    ASSERT_NO_FATAL_FAILURE(load_values());
    choose_work_files({"ball.pov"});
    t().click(kRayTrace.row, kRayTrace.col);
    ASSERT_TRUE(t().wait_for_text("RUNNING node1", 30s)) << t().dump();
    shell(std::string("kill -") + c.signal + " $(cat " + own_->folder() + "/run/" + c.daemon + ")");
    // The clock: the scene's row, whose elapsed time the question leaves in sight.
    auto clock_row = [&] {
      const auto at = t().find_text(" ball.pov ");
      return at ? t().row_text(at->row) : std::string();
    };
    for (const char* key : {"Esc", "C-c"}) {
      SCOPED_TRACE(key);
      const std::string before = clock_row();
      ASSERT_FALSE(before.empty()) << t().dump();
      ASSERT_TRUE(t().wait_for([&] { return clock_row() != before; }, 10s)) << "the clock stands\n"
                                                                            << t().dump();
      t().key(key);
      ASSERT_TRUE(t().wait_for_text("Cancel the whole run on the cluster?", 5s)) << t().dump();
      const std::string under = clock_row();
      ASSERT_TRUE(t().wait_for([&] { return clock_row() != under; }, 10s))
          << "the view stands under the question\n"
          << t().dump();
      t().key("Esc");  // Watch
      ASSERT_TRUE(t().wait_for_no_text("Cancel the whole run")) << t().dump();
    }
    ASSERT_TRUE(t().wait_for_text(c.shown, 60s)) << t().dump();
    t_.reset();
    own_.reset();
    fs::remove_all(cwd_ + "/runs");
  }
}

// The CLUSTER form needs no cluster: what it saves, and what it does with a damaged file.
class E2EClusterForm : public PanelE2E {};

// "RETURN TO CONTROL" on the full-screen CLUSTER form: row 20, column 56, 3 by 21.
constexpr Pos kClusterReturn = centre(0, 0, 20, 56, 3, 21);

TEST_F(E2EClusterForm, F7SavesTheChoiceAndADamagedFileIsAdvisedAndLocal) {
  start();
  t().click(kContinue.row, kContinue.col);  // a toggle the way back must keep
  t().move(1, 1);                           // the mouse pointer off the cells read
  t().settle();
  ASSERT_TRUE(t().find_text("[X] Continue Trace")) << t().dump();
  t().key("F7");
  ASSERT_TRUE(t().wait_for_text("WHERE RAYTRACE RUNS")) << t().dump();
  t().settle();
  ASSERT_TRUE(click_text(t(), "A Slurm cluster"));
  // CPUs per task, then bands per scene: each box's text replaced by typing.
  const std::optional<Pos> bands = t().find_text("Bands per scene");
  ASSERT_TRUE(bands);
  t().click(bands->row, 70);
  t().settle();
  t().key("End");
  t().key("Backspace");
  t().type("x");
  t().settle();
  click(t(), kClusterReturn);
  ASSERT_TRUE(t().wait_for_text("Bands per scene must be auto or a whole number from 1 to 64"))
      << t().dump();
  t().key("Enter");
  t().settle();
  t().key("Backspace");
  t().type("4");
  t().settle();
  click(t(), kClusterReturn);
  ASSERT_TRUE(t().wait_for_text("Orvalis 2.0")) << t().dump();
  t().settle();
  t().move(1, 1);
  t().settle();
  EXPECT_TRUE(t().find_text("[X] Continue Trace")) << "the panel keeps its toggles\n" << t().dump();
  EXPECT_EQ(dir_.read("CLUSTER.CFG"),
            "where=slurm\r\nslurm_conf=\r\npartition=\r\ncpus=1\r\ntime_limit=\r\nbands=4\r\n"
            "run_folder=cluster-runs\r\n");

  // Esc leaves the file as it was.
  t().key("F7");
  ASSERT_TRUE(t().wait_for_text("WHERE RAYTRACE RUNS")) << t().dump();
  ASSERT_TRUE(click_text(t(), "This machine"));
  t().key("Esc");
  ASSERT_TRUE(t().wait_for_no_text("WHERE RAYTRACE RUNS")) << t().dump();
  EXPECT_NE(dir_.read("CLUSTER.CFG").find("where=slurm"), std::string::npos);

  dir_.write("CLUSTER.CFG", "where=slurm\r\ncpus=many\r\n");
  t().key("F7");
  ASSERT_TRUE(t().wait_for_text("ADVICE")) << t().dump();
  EXPECT_TRUE(t().find_text("CLUSTER.CFG is damaged")) << t().dump();
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_text("WHERE RAYTRACE RUNS")) << t().dump();
  t().settle();
  EXPECT_TRUE(t().find_text("(•) This machine*")) << t().dump();
}

}  // namespace
}  // namespace orv::test
