// Animations through the real program in a terminal: Debian's POV-Ray renders the frames of
// a clock range, a scene that fails half way is warned of as ranges of frames and leaves the
// older frames as they were, TRACE RESULTS tells each scene's frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "panel_e2e.h"
#include "pty_terminal.h"
#include "spin_scene.h"
#include "test_support.h"

namespace orv::test {
namespace {

// The frame numbers the player's footers name, in the order they were drawn.
std::vector<int> frames_drawn(const std::string& out) {
  std::vector<int> numbers;
  static const std::regex footer("  frame ([0-9]+) \\(");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), footer); it != std::sregex_iterator();
       ++it)
    numbers.push_back(std::stoi((*it)[1]));
  return numbers;
}

// A process's peak resident memory (VmHWM), in KiB; 0 when it cannot be read.
long peak_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

class E2EAnimation : public PanelE2E {
 protected:
  // ORVALIS2.CFG: Targa pictures of 64x48, a Clock value (which the range replaces), the
  // rest empty or off; ANIMATE.CFG: frames 1 to 12 over the clock 0 to 1.
  void write_settings(int width = 64, int height = 48) const {
    std::string text;
    for (int line = 1; line <= 14; ++line) {
      if (line == 2) text += " t  Targa";
      if (line == 4) text += " " + std::to_string(width);
      if (line == 5) text += " " + std::to_string(height);
      if (line == 14) text += " 0.25";
      text += "\r\n";
    }
    for (int line = 15; line <= 20; ++line) text += "0\r\n";
    dir_.write("ORVALIS2.CFG", text);
    write_animation(12, 12);
  }
  void write_animation(int last_frame, int rate) const {
    dir_.write("ANIMATE.CFG",
               "animate=on\r\nfirst_frame=1\r\nlast_frame=" + std::to_string(last_frame) +
                   "\r\nfirst_clock=0\r\nlast_clock=1\r\n"
                   "subset_first=\r\nsubset_last=\r\ncyclic=no\r\nrate=" +
                   std::to_string(rate) + "\r\n");
  }
  // The number in the footer on the last row, once the row shows `state` ("paused").
  std::optional<int> footer_frame(const std::string& state) {
    const std::string row = t().row_text(t().rows() - 1);
    std::smatch m;
    static const std::regex number("  frame ([0-9]+) \\(");
    if (row.find(state) == std::string::npos || !std::regex_search(row, m, number))
      return std::nullopt;
    return std::stoi(m[1]);
  }
  bool footer_shows(int frame) {
    return t().wait_for([&] { return footer_frame("paused") == frame; });
  }

  // The panel with spin.pov on the work list and ORVALIS2.CFG loaded.
  void open_panel(Env env = {}) {
    write_settings();
    start(std::move(env));
    choose_work_files({"spin.pov"});
    ASSERT_NO_FATAL_FAILURE(load_values());
  }

  // Width and height from a Targa file's header.
  static std::pair<int, int> targa_size(const std::string& bytes) {
    if (bytes.size() < 18) return {0, 0};
    auto u16 = [&](std::size_t at) {
      return static_cast<int>(static_cast<unsigned char>(bytes[at])) |
             static_cast<int>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    return {u16(12), u16(14)};
  }
};

// The faults this finds: frame options the tracer refuses, the Clock value passed beside the
// range, frames named otherwise than POV-Ray names them (so none is found), a failure told
// as one scene without its frames, and a failed run's frames taken from an older run.
TEST_F(E2EAnimation, PovRayRendersTheFramesAndAFailureHalfWayKeepsTheOlderOnes) {
  if (const std::string why = missing_povray(); !why.empty()) GTEST_SKIP() << why;
  dir_.write("scenes/spin.pov", std::string(kSpin));
  open_panel();

  trace(kRayTrace, "povray +ispin.pov +ospin.tga +ft", kPovrayTimeout);
  EXPECT_FALSE(t().find_text("WARNING")) << t().dump();
  std::vector<std::string> first_run;
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(spin_frame(n));
    ASSERT_TRUE(dir_.exists(spin_frame(n)));
    first_run.push_back(dir_.read(spin_frame(n)));
    EXPECT_EQ(targa_size(first_run.back()), std::make_pair(64, 48));
  }
  EXPECT_NE(first_run[0], first_run[3]) << "the box turns from frame to frame";
  EXPECT_FALSE(dir_.exists("spin.tga")) << "no still picture beside the frames";
  EXPECT_FALSE(dir_.exists("spin13.tga"));

  // Now the scene fails once the clock passes 0.5, from frame 7 on.
  dir_.write("scenes/spin.pov", std::string(kSpinFailingLate));
  t().mark();
  t().click(kRayTrace.row, kRayTrace.col);
  ASSERT_TRUE(t().wait_for_text("F5 shows the tracer's messages.", kPovrayTimeout)) << t().dump();
  EXPECT_TRUE(t().find_text("A trace did not succeed:")) << t().dump();
  EXPECT_TRUE(
      t().find_text("spin.pov frames 7-12 of 12: povray exit status 1 - Parse Error at line 4"))
      << t().dump();
  // The command run had the range in place of the Clock value.
  const std::string& out = t().raw_output_since_mark();
  EXPECT_NE(out.find("+KFI1 +KFF12 +KI0 +KF1"), std::string::npos);
  EXPECT_EQ(out.find("+k0.25"), std::string::npos);
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("F5 shows")) << t().dump();
  for (int n = 7; n <= 12; ++n)
    EXPECT_EQ(dir_.read(spin_frame(n)), first_run[static_cast<std::size_t>(n - 1)])
        << spin_frame(n) << " is the older run's, byte for byte";

  t().key("F5");
  ASSERT_TRUE(t().wait_for_text("TRACE RESULTS")) << t().dump();
  ASSERT_TRUE(t().settle()) << t().dump();
  EXPECT_TRUE(t().find_text("6 of 12 frames")) << t().dump();
  // The focus is on the message naming the scene's line; the frames are told above it.
  EXPECT_TRUE(t().find_text("/scenes/spin.pov' line 4: Parse Error")) << t().dump();
  t().key("Home");
  ASSERT_TRUE(t().wait_for_text("Frames done: 1-6 of 12")) << t().dump();
  EXPECT_TRUE(t().find_text("Failed: spin.pov frames 7-12 of 12: povray exit status 1"))
      << t().dump();
}

// The faults this finds: frames drawn out of order or skipped, a key that does nothing or
// the wrong thing, and a player that does not give the panel back.
TEST_F(E2EAnimation, F6PlaysTheFramesInOrderAndEachKeyMovesAmongThem) {
  if (const std::string why = missing_povray(); !why.empty()) GTEST_SKIP() << why;
  dir_.write("scenes/spin.pov", std::string(kSpin));
  open_panel();
  trace(kRayTrace, "povray +ispin.pov +ospin.tga +ft", kPovrayTimeout);

  t().mark();
  t().key("F6");
  // Played twice round: every frame in turn, then the first again.
  ASSERT_TRUE(
      t().wait_for([&] { return frames_drawn(t().raw_output_since_mark()).size() >= 26; }, 20s))
      << t().dump();
  const std::vector<int> drawn = frames_drawn(t().raw_output_since_mark());
  for (std::size_t i = 0; i < drawn.size(); ++i)
    ASSERT_EQ(drawn[i], static_cast<int>(i % 12) + 1) << "drawing " << i;
  EXPECT_NE(t().raw_output_since_mark().find("12 frames a second"), std::string::npos);

  t().type(" ");
  ASSERT_TRUE(t().wait_for([&] { return footer_frame("paused").has_value(); })) << t().dump();
  const int paused_at = *footer_frame("paused");
  EXPECT_EQ(t().row_text(t().rows() - 1).find(spin_frame(paused_at) + "  frame "), 0u)
      << t().row_text(t().rows() - 1);
  t().key("Right");
  ASSERT_TRUE(footer_shows(paused_at % 12 + 1)) << t().dump();
  t().key("Left");
  ASSERT_TRUE(footer_shows(paused_at)) << t().dump();
  t().key("End");
  ASSERT_TRUE(footer_shows(12)) << t().dump();
  t().key("Right");
  ASSERT_TRUE(footer_shows(1)) << "Right after the last frame goes round\n" << t().dump();
  t().key("End");
  ASSERT_TRUE(footer_shows(12)) << t().dump();
  t().key("Home");
  ASSERT_TRUE(footer_shows(1)) << t().dump();
  // Paused, the frame stays.
  t().settle(300ms);
  EXPECT_EQ(footer_frame("paused"), 1);
  // A larger terminal: the frame is drawn again for it, the footer on its last row.
  t().resize(30, 100);
  ASSERT_TRUE(footer_shows(1)) << t().dump();
  EXPECT_EQ(t().row_text(29).find("spin01.tga  frame 1 (1 of 12)"), 0u) << t().dump();
  t().resize(25, 80);
  ASSERT_TRUE(t().wait_for([&] { return t().row_text(24).find("spin01.tga  frame 1") == 0; }))
      << t().dump();
  t().type(" ");
  ASSERT_TRUE(t().wait_for([&] { return footer_frame("Space: pause").value_or(1) > 1; }))
      << "playing again\n"
      << t().dump();
  t().key("Esc");
  ASSERT_TRUE(panel_shown(t()));
  EXPECT_TRUE(t().find_text("<< LIBRARY PATHS >>")) << t().dump();
  EXPECT_FALSE(t().alt_screen() && t().find_text("frames a second")) << t().dump();
}

// The fault this finds: a player that keeps every frame it decoded (or decodes them all
// first), whose memory grows with the number of frames.
TEST_F(E2EAnimation, ThePlayersMemoryStaysBoundedOverFiveHundredFrames) {
  // One picture of 640x480 linked as every frame: 1.2 MB of pixels each, 600 MB for all.
  {
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = static_cast<char>(640 & 0xff);
    tga[13] = static_cast<char>(640 >> 8);
    tga[14] = static_cast<char>(480 & 0xff);
    tga[15] = static_cast<char>(480 >> 8);
    tga[16] = 24;
    tga[17] = 0x20;
    for (int i = 0; i < 640 * 480; ++i) tga += {static_cast<char>(i % 251), '\x40', '\x80'};
    dir_.write("frame.tga", tga);
  }
  dir_.write("scenes/spin.pov", "//\n");
  write_settings();
  write_animation(500, 60);
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The sanitizer's quarantine would keep what the player frees: it is the program's own
  // memory that is measured.
  start_with_standin(
      {{"ORVALIS_STANDIN_FRAMES", cwd_ + "/frame.tga"},
       {"ASAN_OPTIONS", std::string(asan ? asan : "") +
                            ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"}});
  choose_work_files({"spin.pov"});
  ASSERT_NO_FATAL_FAILURE(load_values());
  trace(kRayTrace, "povray +ispin.pov +ospin.tga +ft");
  ASSERT_TRUE(dir_.exists("spin500.tga"));

  t().mark();
  t().key("F6");
  ASSERT_TRUE(
      t().wait_for([&] { return frames_drawn(t().raw_output_since_mark()).size() >= 5; }, 30s))
      << t().dump();
  const long at_start = peak_kib(t().pid());
  // Through every frame: End, then on round from the first.
  t().key("End");
  ASSERT_TRUE(t().wait_for(
      [&] {
        const std::vector<int> d = frames_drawn(t().raw_output_since_mark());
        return std::find(d.begin(), d.end(), 500) != d.end();
      },
      30s))
      << t().dump();
  t().key("Home");
  ASSERT_TRUE(
      t().wait_for([&] { return frames_drawn(t().raw_output_since_mark()).size() >= 50; }, 60s))
      << t().dump();
  const long after = peak_kib(t().pid());
  ASSERT_GT(at_start, 0);
  // A few frames' worth (each 1.2 MB) at most: measured 2.4 MB, where a player keeping the
  // frames it played grew by 28 MB over the same frames.
  EXPECT_LT(after - at_start, 12 * 1024) << "peak " << at_start << " KiB, then " << after;
  const std::vector<int> d = frames_drawn(t().raw_output_since_mark());
  t().key("Esc");
  ASSERT_TRUE(panel_shown(t()));
  EXPECT_FALSE(d.empty());
}

// MAKE VIDEO on the animation form, inside the form's frame.
constexpr Pos kMakeVideo{20, 8};

// The first line a command prints, run through the shell of the test (its arguments are the
// test's own).
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The fault this finds: a video ffmpeg refuses (odd options, frames not found by their
// numbered names), of the wrong size, rate or number of frames.
TEST_F(E2EAnimation, MakeVideoGivesAnH264VideoOfTheTwelveFrames) {
  if (const std::string why = missing_povray(); !why.empty()) GTEST_SKIP() << why;
  if (!std::filesystem::exists("/usr/bin/ffmpeg") || !std::filesystem::exists("/usr/bin/ffprobe"))
    GTEST_SKIP() << "ffmpeg is not installed";
  dir_.write("scenes/spin.pov", std::string(kSpin));
  open_panel();
  trace(kRayTrace, "povray +ispin.pov +ospin.tga +ft", kPovrayTimeout);
  t().key("F8");
  ASSERT_TRUE(t().wait_for_text("Makes NAME.mp4 of the last run's frames.")) << t().dump();
  t().click(kMakeVideo.row, kMakeVideo.col);
  ASSERT_TRUE(t().wait_for_text("spin.mp4 made: 12 frames at 12 frames a second.", 60s))
      << t().dump();
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("spin.mp4 made")) << t().dump();
  EXPECT_EQ(output_of("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                      "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames -of "
                      "csv=p=0 '" +
                      cwd_ + "/spin.mp4'"),
            "h264,64,48,yuv420p,12/1,12");
  for (const auto& entry : std::filesystem::directory_iterator(cwd_))
    EXPECT_EQ(entry.path().filename().string().find(".spin.mp4."), std::string::npos)
        << "no temporary file is left: " << entry.path();
  t().key("Esc");
  ASSERT_TRUE(panel_shown(t()));
}

// The faults this finds: a failing ffmpeg passed off as a video, its error unsaid, a
// half-written video or a temporary file left behind, and progress never shown.
TEST_F(E2EAnimation, AFailingFfmpegIsToldWithItsFirstErrorLine) {
  // A stand-in ffmpeg: it records its arguments, tells of frame 6, waits for the test, then
  // fails as an ffmpeg without the encoder does.
  dir_.write("bin/ffmpeg",
             "#!/bin/sh\n"
             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >\"$ORVALIS_TEST_DIR/ffmpeg.args\"\n"
             "printf 'frame=6\\nprogress=continue\\n'\n"
             "n=0; while [ ! -e \"$ORVALIS_TEST_DIR/go\" ] && [ $n -lt 400 ]; do sleep 0.05; "
             "n=$((n+1)); done\n"
             "echo 'Unknown encoder '\"'\"'libx264'\"'\"'' >&2\n"
             "echo 'Error selecting an encoder' >&2\n"
             "exit 1\n");
  std::filesystem::permissions(cwd_ + "/bin/ffmpeg", std::filesystem::perms::owner_all);
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = tga[14] = 2;
  tga[16] = 24;
  dir_.write("frame.tga", tga + std::string(12, '\x7f'));
  dir_.write("scenes/spin.pov", "//\n");
  write_settings();
  // The stand-in ffmpeg first on PATH, then the stand-in tracer.
  start({{"ORVALIS_STANDIN_FRAMES", cwd_ + "/frame.tga"},
         {"ORVALIS_STANDIN_LOG", log_path()},
         {"ORVALIS_TEST_DIR", cwd_},
         {"PATH", cwd_ + "/bin:" + path_with_standin()}});
  choose_work_files({"spin.pov"});
  ASSERT_NO_FATAL_FAILURE(load_values());
  trace(kRayTrace, "povray +ispin.pov +ospin.tga +ft");
  t().key("F8");
  ASSERT_TRUE(t().wait_for_text("Makes NAME.mp4 of the last run's frames.")) << t().dump();
  t().click(kMakeVideo.row, kMakeVideo.col);
  ASSERT_TRUE(t().wait_for_text("Making spin.mp4: frame 6 of 12 (Esc stops)")) << t().dump();
  dir_.write("go", "");
  ASSERT_TRUE(t().wait_for_text("spin.mp4 was not made: ffmpeg exit status 1", 10s)) << t().dump();
  EXPECT_TRUE(t().find_text("Unknown encoder 'libx264'")) << t().dump();
  EXPECT_TRUE(t().find_text("WARNING")) << t().dump();
  EXPECT_FALSE(t().find_text("Error selecting")) << "the first error line only\n" << t().dump();
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("was not made")) << t().dump();
  EXPECT_FALSE(dir_.exists("spin.mp4"));
  for (const auto& entry : std::filesystem::directory_iterator(cwd_))
    EXPECT_EQ(entry.path().filename().string().find(".spin.mp4."), std::string::npos)
        << entry.path();
  // Each argument its own, as composed: no shell read them.
  const std::string args = dir_.read("ffmpeg.args");
  EXPECT_NE(args.find("-framerate\n12\n-start_number\n1\n-i\n./spin%02d.tga\n-frames:v\n12\n"),
            std::string::npos)
      << args;
  EXPECT_NE(args.find("-c:v\nlibx264\n-pix_fmt\nyuv420p\n-r\n12\n-f\nmp4\n./.spin.mp4."),
            std::string::npos)
      << args;
}

}  // namespace
}  // namespace orv::test
