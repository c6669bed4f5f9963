// The parts of a cluster run that need no cluster: the bands of rows, the stitching of each
// picture type, CLUSTER.CFG, the reading of Slurm's job records and the task arguments.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cluster/bands.h"
#include "cluster/batch_files.h"
#include "cluster/plan.h"
#include "cluster/slurm_executor.h"
#include "cluster/stitch.h"
#include "persist/cluster_cfg.h"
#include "trace/command.h"

namespace orv::test {
namespace {

using cluster::Band;
using cluster::BandPicture;

const trace::BandHabits& kPovRay3 = trace::profile(trace::Dialect::PovRay3).bands;

// ---- bands of rows ----

TEST(ClusterBands, InnerEdgesFallOnBlocksAndTheBlocksAreSharedOut) {
  struct Case {
    int first, last, bands;
    std::vector<Band> expected;
  };
  const Case cases[] = {
      {1, 100, 3, {{1, 32}, {33, 64}, {65, 100}}},
      {1, 600, 4, {{1, 128}, {129, 288}, {289, 448}, {449, 600}}},
      {1, 64, 2, {{1, 32}, {33, 64}}},
      {1, 64, 5, {{1, 32}, {33, 64}}},  // two blocks: two bands at most
      {1, 30, 4, {{1, 30}}},            // one block
      {1, 100, 1, {{1, 100}}},
      {50, 200, 2, {{50, 128}, {129, 200}}},  // the user's own rows, cut on blocks inside
      {96, 97, 2, {{96, 97}}},                // no block edge strictly inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last) + " in " +
                 std::to_string(c.bands));
    const std::vector<Band> got = cluster::split_rows(kPovRay3, c.first, c.last, c.bands);
    EXPECT_EQ(got, c.expected);
    for (std::size_t k = 0; k + 1 < got.size(); ++k) EXPECT_EQ(got[k].last_row % 32, 0);
  }
}

TEST(ClusterBands, RowValuesAndNames) {
  EXPECT_EQ(cluster::whole_row("480"), 480);
  for (const char* not_a_row : {"", "1", "0", "0.5", "12a", "-4"})
    EXPECT_FALSE(cluster::whole_row(not_a_row)) << not_a_row;
  EXPECT_EQ(cluster::band_picture("my ball.tga", "orv1", 2), "my ball.orv1-2.tga");
  EXPECT_EQ(cluster::state_file(kPovRay3, "my ball.orv1-2.tga"), "my ball.orv1-2.pov-state");
  EXPECT_EQ(cluster::last_progress(kPovRay3, "x\rRendered 10 of 40 pixels (25%)\rRendered 20 of 4"),
            "Rendered 10 of 40 pixels (25%)");
  EXPECT_EQ(cluster::last_progress(kPovRay3, "no progress"), "");
  using Numbers = std::optional<std::pair<long, long>>;
  EXPECT_EQ(cluster::progress_numbers(kPovRay3, "Rendered 10 of 40 pixels (25%)"),
            Numbers(std::make_pair(10L, 40L)));
  for (const char* no_numbers : {"", "Rendered of 40 pixels", "Rendered 1 of 0 pixels", "Parsing"})
    EXPECT_EQ(cluster::progress_numbers(kPovRay3, no_numbers), std::nullopt) << no_numbers;
}

// ---- stitching ----

constexpr int kW = 3, kH = 5;

// The rows of a test picture: row r of band b is filled with the byte 16 * b + r, the rows
// outside the band black, as POV-Ray writes a partial render.
std::vector<unsigned char> band_pixels(int band, Band rows, int channels = 3) {
  std::vector<unsigned char> px(static_cast<std::size_t>(kW * kH * channels), 0);
  for (int r = rows.first_row; r <= std::min(rows.last_row, kH); ++r)
    std::memset(px.data() + (r - 1) * kW * channels, 16 * band + r, kW * channels);
  return px;
}

std::string tga_plain(const std::vector<unsigned char>& px, bool top_down) {
  std::string b(18, '\0');
  b[2] = 2;
  b[12] = kW;
  b[14] = kH;
  b[16] = 24;
  b[17] = top_down ? 0x20 : 0;
  for (int r = 0; r < kH; ++r) {
    const int src = top_down ? r : kH - 1 - r;
    b.append(reinterpret_cast<const char*>(px.data()) + src * kW * 3, kW * 3);
  }
  return b + "TRUEVISION-XFILE.";
}

std::string ppm(const std::vector<unsigned char>& px, bool wide) {
  std::string b = "P6\n# a comment\n" + std::to_string(kW) + " " + std::to_string(kH) +
                  (wide ? "\n65535\n" : "\n255\n");
  for (unsigned char c : px) {
    if (wide) b += '\0';
    b += static_cast<char>(c);
  }
  return b;
}

void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
}

std::string png(const std::vector<unsigned char>& px) {
  std::string out;
  stbi_write_png_to_func(append, &out, kW, kH, 3, px.data(), kW * 3);
  return out;
}

std::string tga_rle(const std::vector<unsigned char>& px) {
  std::string out;
  stbi_write_tga_with_rle = 1;
  stbi_write_tga_to_func(append, &out, kW, kH, 3, px.data());
  return out;
}

std::vector<unsigned char> decoded(const std::string& bytes) {
  int w = 0, h = 0, n = 0;
  unsigned char* p = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<int>(bytes.size()), &w, &h, &n, 3);
  if (!p) return {};
  std::vector<unsigned char> out(p, p + w * h * 3);
  stbi_image_free(p);
  return out;
}

// What each row of the stitched picture must hold: the byte of the band that rendered it.
std::vector<unsigned char> expected_pixels(const std::vector<Band>& bands) {
  std::vector<unsigned char> px(kW * kH * 3, 0);
  for (std::size_t b = 0; b < bands.size(); ++b)
    for (int r = bands[b].first_row; r <= bands[b].last_row; ++r)
      std::memset(px.data() + (r - 1) * kW * 3, static_cast<int>(16 * b + r), kW * 3);
  return px;
}

struct Format {
  const char* name;
  std::string (*encode)(const std::vector<unsigned char>&);
};
const Format kFormats[] = {
    {"Targa top-down", [](const std::vector<unsigned char>& p) { return tga_plain(p, true); }},
    {"Targa bottom-up", [](const std::vector<unsigned char>& p) { return tga_plain(p, false); }},
    {"PPM", [](const std::vector<unsigned char>& p) { return ppm(p, false); }},
    {"PNG", png},
    {"Targa RLE", tga_rle},
};

TEST(ClusterStitch, EachFormatTakesEveryRowFromItsBand) {
  const std::vector<Band> bands = {{1, 2}, {3, 3}, {4, 5}};
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    std::vector<BandPicture> parts;
    // Given out of order: the stitching goes by the rows, not by the order of the parts.
    for (int b : {2, 0, 1})
      parts.push_back({f.encode(band_pixels(b, bands[static_cast<std::size_t>(b)])),
                       bands[static_cast<std::size_t>(b)]});
    std::string why;
    const std::optional<std::string> out = cluster::stitch(parts, &why);
    ASSERT_TRUE(out) << why;
    EXPECT_EQ(decoded(*out), expected_pixels(bands));
  }
}

TEST(ClusterStitch, UncompressedPicturesKeepTheirHeaderAndFooterBytes) {
  const std::vector<Band> bands = {{1, 3}, {4, 5}};
  const std::string first = tga_plain(band_pixels(0, bands[0]), false);
  const std::optional<std::string> out = [&] {
    std::string why;
    return cluster::stitch(
        {{first, bands[0]}, {tga_plain(band_pixels(1, bands[1]), false), bands[1]}}, &why);
  }();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), first.size());
  EXPECT_EQ(out->substr(0, 18), first.substr(0, 18));
  EXPECT_TRUE(out->ends_with("TRUEVISION-XFILE."));
  // 16-bit PPM rows are copied as bytes, two to a sample.
  std::string why;
  const auto wide = cluster::stitch({{ppm(band_pixels(0, bands[0]), true), bands[0]},
                                     {ppm(band_pixels(1, bands[1]), true), bands[1]}},
                                    &why);
  ASSERT_TRUE(wide) << why;
  EXPECT_EQ(*wide, ppm(expected_pixels(bands), true));
  // POV-Ray's PPM header has a comment with the moment of the render, which differs from
  // band to band: the first band's header is kept.
  std::string later = ppm(band_pixels(1, bands[1]), false);
  later.replace(later.find("# a comment"), 11, "# Render Date: 2026-12-21 07:49:30Z");
  const auto dated =
      cluster::stitch({{ppm(band_pixels(0, bands[0]), false), bands[0]}, {later, bands[1]}}, &why);
  ASSERT_TRUE(dated) << why;
  EXPECT_EQ(*dated, ppm(expected_pixels(bands), false));
}

// Pictures that are decoded and encoded again (PNG, compressed Targa) are compared by their
// decoded sizes: bands of another width are refused, never copied row by row.
TEST(ClusterStitch, DecodedBandsOfAnotherWidthAreRefused) {
  const Band top{1, 2}, rest{3, 5};
  std::vector<unsigned char> wider(static_cast<std::size_t>((kW + 2) * kH * 3), 7);
  struct Case {
    const char* name;
    std::string (*encode)(const std::vector<unsigned char>&);
    std::string (*encode_wide)(const std::vector<unsigned char>&);
  };
  const Case cases[] = {
      {"PNG", png,
       [](const std::vector<unsigned char>& p) {
         std::string out;
         stbi_write_png_to_func(append, &out, kW + 2, kH, 3, p.data(), (kW + 2) * 3);
         return out;
       }},
      {"Targa RLE", tga_rle,
       [](const std::vector<unsigned char>& p) {
         std::string out;
         stbi_write_tga_with_rle = 1;
         stbi_write_tga_to_func(append, &out, kW + 2, kH, 3, p.data());
         return out;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool wide_first : {false, true}) {
      std::vector<BandPicture> parts = {{c.encode(band_pixels(0, top)), top},
                                        {c.encode_wide(wider), rest}};
      if (wide_first) std::swap(parts[0].bytes, parts[1].bytes);
      std::string why;
      EXPECT_FALSE(cluster::stitch(parts, &why));
      EXPECT_NE(why.find("differ in size"), std::string::npos) << why;
    }
  }
}

TEST(ClusterStitch, RefusesGapsOverlapsAndMismatches) {
  auto part = [](int b, Band rows) { return BandPicture{ppm(band_pixels(b, rows), false), rows}; };
  struct Case {
    const char* name;
    std::vector<BandPicture> parts;
    const char* why;
  };
  std::string other_size = "P6\n4 5\n255\n" + std::string(4 * 5 * 3, '\0');
  std::string png16;
  {
    std::vector<unsigned short> px(kW * kH * 3, 0);
    // A 16-bit PNG, written by hand: stb_image_write makes 8-bit ones only.
    png16 = "\x89PNG\r\n\x1a\n";
    png16 += std::string("\0\0\0\x0dIHDR\0\0\0\x03\0\0\0\x05\x10\x02\0\0\0", 21);
    png16 += std::string(4, '\0');
  }
  const Case cases[] = {
      {"gap", {part(0, {1, 2}), part(1, {4, 5})}, "rows 3-3 are in no band"},
      {"overlap", {part(0, {1, 3}), part(1, {3, 5})}, "rows 3-3 are in two bands"},
      {"outside", {part(0, {1, 2}), part(1, {3, 9})}, "outside the picture"},
      {"sizes", {part(0, {1, 2}), {other_size, {3, 5}}}, "differ in size"},
      {"types", {part(0, {1, 2}), {png(band_pixels(1, {3, 5})), {3, 5}}}, "differ in type"},
      {"short",
       {part(0, {1, 2}), {ppm(band_pixels(1, {3, 5}), false).substr(0, 30), {3, 5}}},
       "shorter than its header"},
      {"unknown", {{"GIF89a....", {1, 5}}}, "only Targa, PPM and PNG"},
      {"16-bit PNG", {{png16, {1, 2}}, {png16, {3, 5}}}, "16-bit PNG"},
      {"none", {}, "no bands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(cluster::stitch(c.parts, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

// ---- CLUSTER.CFG ----

TEST(ClusterSettingsFile, WrittenSettingsReadBackAndDamageIsNamed) {
  persist::ClusterSettings s{.engine = persist::Engine::Slurm,
                             .slurm_conf = "/etc/slurm/my cluster.conf",
                             .partition = "big,small",
                             .cpus = 8,
                             .time_limit = "1-02:00:00",
                             .bands = 4,
                             .run_folder = "/shared/runs"};
  std::string why;
  EXPECT_EQ(persist::parse_cluster(persist::compose_cluster(s), &why), s) << why;
  EXPECT_EQ(persist::parse_cluster(persist::compose_cluster({}), &why), persist::ClusterSettings{});

  const std::string good = persist::compose_cluster(s);
  auto with = [&](const std::string& from, const std::string& to) {
    std::string bytes = good;
    bytes.replace(bytes.find(from), from.size(), to);
    return bytes;
  };
  struct Case {
    std::string bytes;
    const char* why;
  };
  const Case cases[] = {
      {with("where=slurm", "where=cloud"), "line 1: where must be local or slurm"},
      {with("cpus=8", "cpus=0"), "line 4: CPUs per task must be a whole number from 1 to 1024"},
      {with("cpus=8", "cpus=eight"), "CPUs per task must be"},
      {with("bands=4", "bands=65"), "Bands per scene must be a whole number from 1 to 64"},
      {with("time_limit=1-02:00:00", "time_limit=soon"), "A time limit is"},
      {with("partition=big,small", "partition=big small"), "A partition is named by"},
      {with("run_folder=/shared/runs", "run_folder=/runs/%j"), "cannot hold '%'"},
      {with("run_folder=/shared/runs", "run_folder="), "The run folder must be named"},
      {with("bands=4", "colour=4"), "line 6: unknown key colour"},
      {with("bands=4", "cpus=4"), "line 6: cpus given twice"},
      {with("bands=4\r\n", ""), "no bands line"},
      {good + "garbage\r\n", "line 8: not key=value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string error;
    EXPECT_FALSE(persist::parse_cluster(c.bytes, &error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

// ---- Slurm's answers ----

TEST(ClusterSlurmRecords, StatesOfEveryTaskAreReadFromTheOneLineRecords) {
  const std::string answer =
      "JobId=12 ArrayJobId=10 ArrayTaskId=2 JobName=orvalis2 JobState=FAILED "
      "Reason=NonZeroExitCode "
      "Dependency=(null) Requeue=1 Restarts=0 BatchFlag=1 ExitCode=1:0 RunTime=00:01:05 "
      "NodeList=node2 Command=/runs/my runs/orv1.sh /runs/my runs/orv1 WorkDir=/work dir\n"
      "JobId=11 ArrayJobId=10 ArrayTaskId=1 JobState=RUNNING Reason=None Restarts=1 ExitCode=0:0 "
      "RunTime=1-00:00:02 NodeList=node1\n"
      "JobId=10 ArrayJobId=10 ArrayTaskId=0 JobState=CANCELLED Reason=None ExitCode=0:15 "
      "NodeList=node1\n"
      "JobId=10 ArrayJobId=10 ArrayTaskId=3-5%2 JobState=PENDING "
      "Reason=ReqNodeNotAvail,_UnavailableNodes:node3 ExitCode=0:0 NodeList=(null)\n";
  std::vector<cluster::TaskStatus> states(6);
  ASSERT_TRUE(cluster::read_job_records(answer, states));
  using cluster::TaskState;
  EXPECT_EQ(states[0].state, TaskState::Cancelled);
  EXPECT_EQ(states[0].signal, 15);
  EXPECT_EQ(states[1].state, TaskState::Running);
  EXPECT_EQ(states[1].restarts, 1);
  EXPECT_EQ(states[1].run_time.count(), 86402);
  EXPECT_EQ(states[2].state, TaskState::Failed);
  EXPECT_EQ(states[2].exit_status, 1);
  EXPECT_EQ(states[2].node, "node2");
  EXPECT_EQ(states[2].run_time.count(), 65);
  for (int k : {3, 4, 5}) {
    EXPECT_EQ(states[k].state, TaskState::Pending);
    EXPECT_EQ(states[k].reason, "ReqNodeNotAvail,_UnavailableNodes:node3");
    EXPECT_EQ(states[k].node, "");
  }
  const auto fields = cluster::job_fields(answer.substr(0, answer.find('\n')));
  EXPECT_EQ(fields.at("Command"), "/runs/my runs/orv1.sh /runs/my runs/orv1");
  EXPECT_EQ(fields.at("WorkDir"), "/work dir");
  EXPECT_EQ(cluster::task_indexes("1,3,5-7%2"), (std::vector<int>{1, 3, 5, 6, 7}));
  EXPECT_FALSE(
      cluster::read_job_records("slurm_load_jobs error: Invalid job id specified", states));
}

TEST(ClusterSlurmRecords, StateNamesFold) {
  struct Case {
    const char* name;
    cluster::TaskState state;
  };
  using cluster::TaskState;
  const Case cases[] = {
      {"PENDING", TaskState::Pending},           {"REQUEUED", TaskState::Pending},
      {"COMPLETING", TaskState::Running},        {"COMPLETED", TaskState::Completed},
      {"TIMEOUT", TaskState::Timeout},           {"NODE_FAIL", TaskState::NodeFail},
      {"OUT_OF_MEMORY", TaskState::OutOfMemory}, {"BOOT_FAIL", TaskState::OtherEnd},
      {"SOMETHING_NEW", TaskState::OtherEnd}};
  for (const Case& c : cases)
    EXPECT_EQ(cluster::task_status({{"JobState", c.name}}).state, c.state) << c.name;
}

TEST(ClusterSlurmRecords, SbatchIsGivenOneArrayAndOnlyWhatTheUserChose) {
  cluster::SlurmExecutor with_all({.partition = "big",
                                   .cpus = 4,
                                   .time_limit = "30",
                                   .run_folder = "/runs",
                                   .work_dir = "/work dir",
                                   .tag = "orv1"});
  EXPECT_EQ(
      with_all.sbatch_arguments(3),
      (std::vector<std::string>{"sbatch", "--parsable", "--array=0-2", "--job-name=orvalis2",
                                "--nodes=1", "--ntasks=1", "--cpus-per-task=4", "--chdir=/work dir",
                                "--output=/runs/orv1.%a.log", "--partition=big", "--time=30",
                                "/runs/orv1.sh", "/runs/orv1"}));
  cluster::SlurmExecutor plain({.cpus = 1, .run_folder = "/runs", .work_dir = "/w", .tag = "t"});
  const std::vector<std::string> args = plain.sbatch_arguments(1);
  for (const std::string& a : args) {
    EXPECT_FALSE(a.starts_with("--partition")) << "SBATCH_PARTITION decides";
    EXPECT_FALSE(a.starts_with("--time")) << "SBATCH_TIMELIMIT decides";
  }
  // The job script never lets the shell parse an argument.
  const std::string script = cluster::job_script(cluster::kTaskIndexVariable);
  EXPECT_EQ(script.find("eval"), std::string::npos);
  EXPECT_NE(script.find("mapfile -d ''"), std::string::npos);
}

// The job script run as a scheduler runs it: bash, the task's index in the engine's variable,
// the argument file's stem as its one argument. Every argument arrives as it was written,
// whatever it holds: blanks, quotes, a command substitution, a line break, a leading dash.
TEST(ClusterJobScript, EveryArgumentArrivesAsItWasWritten) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "orvalis-script-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const std::string received = (dir / "argv").string();
  const std::vector<std::string> hard = {
      "two  blanks", "it's \"quoted\"", "$(touch pwned)", "one\nline break", "-n", "*", ""};
  std::vector<std::string> argv = {"/bin/sh", "-c", "printf '%s\\0' \"$@\" > \"$0\"", received};
  argv.insert(argv.end(), hard.begin(), hard.end());
  cluster::BatchFiles files({dir.string(), dir.string(), "orv1"}, "TASK_INDEX");
  std::string why;
  ASSERT_TRUE(files.write({{{"/bin/false"}}, {argv}}, &why)) << why;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TASK_INDEX", "1", 1);
    execl("/bin/bash", "bash", files.script_file().c_str(), files.arguments_stem().c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(received, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::string expected;
  for (const std::string& a : hard) expected += a + '\0';
  EXPECT_EQ(bytes, expected);
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  files.clean_up();
  EXPECT_FALSE(fs::exists(files.script_file()));
  EXPECT_FALSE(fs::exists(files.arguments_file(1)));
  fs::remove_all(dir);
}

// ---- task arguments ----

TEST(ClusterPlan, PovRayTasksAreTheLocalArgumentsWithTheirBandsAndQuotedNames) {
  trace::PanelValues v;
  v.out_fmt = "t  Targa";
  v.tr_wid = "320";
  v.tr_hgt = "70";
  v.aa = "0.3";
  v.jit = "Off";
  v.rays = "3";
  v.buf = "30";
  v.bound = "25";
  v.vis = true;  // the display is forced off on a node
  v.dis_card = "1";
  v.pal_type = "0";
  trace::Request request;
  request.jobs.push_back({"my ball.pov", trace::full_trace_command(v, "my ball.pov")});
  request.jobs.push_back({"A.POV", trace::full_trace_command(v, "A.POV")});
  request.dialect = trace::Dialect::PovRay3;
  request.inc_dir = "/inc";
  persist::ClusterSettings settings;
  settings.cpus = 3;
  settings.bands = 2;
  const cluster::RunPlan plan = cluster::plan_run(request, settings, "orv9");
  ASSERT_EQ(plan.tasks.size(), 4u);
  EXPECT_EQ(plan.scenes[0].picture, "my ball.tga");
  EXPECT_EQ(plan.tasks[0].part, "my ball.orv9-0.tga");
  using Args = std::vector<std::string>;
  EXPECT_EQ(plan.tasks[0].argv, (Args{"povray", "+i\"my ball.pov\"", "+o\"my ball.orv9-0.tga\"",
                                      "+ft", "-d", "+w320", "+h70", "-c", "-p", "-x", "-v", "+ER32",
                                      "+a0.3", "-j", "+r3", "+mb25", "+l/inc", "+WT3"}));
  EXPECT_EQ(plan.tasks[1].argv, (Args{"povray", "+i\"my ball.pov\"", "+o\"my ball.orv9-1.tga\"",
                                      "+ft", "-d", "+w320", "+h70", "-c", "-p", "-x", "-v", "+SR33",
                                      "+a0.3", "-j", "+r3", "+mb25", "+l/inc", "+WT3"}));
  EXPECT_EQ(plan.tasks[3].rows, (Band{33, 70}));
  EXPECT_EQ(plan.scenes[1].tasks, (std::vector<std::size_t>{2, 3}));
}

TEST(ClusterPlan, ScenesThatCannotBeSplitRunWholeAndSayWhy) {
  struct Case {
    const char* height;
    const char* start;
    const char* out;
    const char* note;
  };
  const Case cases[] = {
      {"", "", "t  Targa", "the picture's height is not a whole number"},
      {"100", "0.5", "t  Targa", "the start row is not a row number"},
      {"100", "", "0  No file", "it writes no picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    trace::PanelValues v;
    v.out_fmt = c.out;
    v.tr_hgt = c.height;
    v.st_row = c.start;
    trace::Request request;
    request.jobs.push_back({"A.POV", trace::full_trace_command(v, "A.POV")});
    persist::ClusterSettings settings;
    settings.bands = 4;
    const cluster::RunPlan plan = cluster::plan_run(request, settings, "t");
    ASSERT_EQ(plan.tasks.size(), 1u);
    EXPECT_EQ(plan.scenes[0].note, c.note);
  }
}

// How many tasks the nodes sinfo lists run at once: the faults this finds are a node counted
// once per partition it is in, a drained or down node counted, and the partition ignored.
TEST(ClusterSlurmRecords, TasksAtOnceCountEachNodeThatTakesWorkOnce) {
  const std::string answer =
      "node1|8|idle|main*\n"
      "node1|8|idle|long\n"
      "node2|8|mix|main*\n"
      "node3|8|drain|main*\n"
      "node4|4|down*|main*\n"
      "node5|6|alloc|main*\n"
      "node6|16|idle~|long\n";
  struct Case {
    int cpus;
    const char* partition;
    int at_once;
  };
  const Case cases[] = {
      {1, "", 22}, {2, "", 11}, {4, "", 5}, {3, "", 6}, {1, "long", 24}, {9, "", 0}, {0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cpus) + " " + c.partition);
    EXPECT_EQ(cluster::tasks_at_once(answer, c.cpus, c.partition), c.at_once);
  }
  // With no default partition, every partition's nodes count.
  EXPECT_EQ(cluster::tasks_at_once("a|2|idle|p\nb|2|idle|q\n", 1, ""), 4);
  EXPECT_EQ(cluster::tasks_at_once("", 1, ""), 0);
  EXPECT_EQ(cluster::tasks_at_once("garbage\n", 1, ""), 0);
}

}  // namespace
}  // namespace orv::test
