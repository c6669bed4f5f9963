// Animations through the real program in a terminal: Debian's POV-Ray renders the frames of
// a clock range, a scene that fails half way is warned of as ranges of frames and leaves the
// older frames as they were, TRACE RESULTS tells each scene's frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "panel_e2e.h"
#include "pty_terminal.h"
#include "test_support.h"

namespace orv::test {
namespace {

// A box that turns once over the clock range; the failing one stops at clock 0.5.
constexpr std::string_view kSpin =
    "camera { location <0, 0, -4> look_at 0 }\n"
    "light_source { <5, 5, -5> color rgb 1 }\n"
    "box { -1, 1 rotate <20, clock * 360, 0> pigment { color rgb <1, 0.5, 0.2> } }\n";
constexpr std::string_view kSpinFailingLate =
    "camera { location <0, 0, -4> look_at 0 }\n"
    "light_source { <5, 5, -5> color rgb 1 }\n"
    "#if (clock > 0.5)\n"
    "  #error \"the clock passed one half\"\n"
    "#end\n"
    "box { -1, 1 rotate <20, clock * 360, 0> pigment { color rgb <1, 0.5, 0.2> } }\n";

std::string frame_name(int n) {
  return std::string("spin") + (n < 10 ? "0" : "") + std::to_string(n) + ".tga";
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
    dir_.write("ANIMATE.CFG",
               "animate=on\r\nfirst_frame=1\r\nlast_frame=12\r\nfirst_clock=0\r\nlast_clock=1\r\n"
               "subset_first=\r\nsubset_last=\r\ncyclic=no\r\nrate=12\r\n");
  }

  // The panel with spin.pov on the work list and ORVALIS2.CFG loaded.
  void open_panel(Env env = {}) {
    write_settings();
    start(std::move(env));
    choose_work_files({"spin.pov"});
    t().key("F3");
    ASSERT_TRUE(t().wait_for([&] { return t().text_at(15, 6, 15) == pad(" t  Targa", 15); }))
        << t().dump();
    t().settle();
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
    SCOPED_TRACE(frame_name(n));
    ASSERT_TRUE(dir_.exists(frame_name(n)));
    first_run.push_back(dir_.read(frame_name(n)));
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
    EXPECT_EQ(dir_.read(frame_name(n)), first_run[static_cast<std::size_t>(n - 1)])
        << frame_name(n) << " is the older run's, byte for byte";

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

}  // namespace
}  // namespace orv::test
