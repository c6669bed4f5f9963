// The animation the end-to-end tests render with the real tracer: a box that turns once over
// the clock range, and the same scene failing once the clock passes one half (from frame 7
// of 12 on).
#pragma once

#include <string>
#include <string_view>

namespace orv::test {

inline constexpr std::string_view kSpin =
    "camera { location <0, 0, -4> look_at 0 }\n"
    "light_source { <5, 5, -5> color rgb 1 }\n"
    "box { -1, 1 rotate <20, clock * 360, 0> pigment { color rgb <1, 0.5, 0.2> } }\n";
inline constexpr std::string_view kSpinFailingLate =
    "camera { location <0, 0, -4> look_at 0 }\n"
    "light_source { <5, 5, -5> color rgb 1 }\n"
    "#if (clock > 0.5)\n"
    "  #error \"the clock passed one half\"\n"
    "#end\n"
    "box { -1, 1 rotate <20, clock * 360, 0> pigment { color rgb <1, 0.5, 0.2> } }\n";

// Frame n of 12 as POV-Ray names it: padded to the two digits of the last frame.
inline std::string spin_frame(int n) {
  return std::string("spin") + (n < 10 ? "0" : "") + std::to_string(n) + ".tga";
}

}  // namespace orv::test
