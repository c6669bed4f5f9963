// The player's pipeline: 48 frames of an animation that Debian's POV-Ray renders at 320x240,
// each decoded in the limited child and drawn as 80x24 symbols in 256 colours, one after
// another as the player shows them, against the `chafa` command drawing the same frames one
// by one at the same size with the same symbols and colours, in the same run. Frames a
// second are over the whole sequence; bytes are what goes to the terminal for each frame.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/picture.h"
#include "trace/runner.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 48;
constexpr int kRounds = 5;

constexpr const char* kSpin =
    "#include \"colors.inc\"\n"
    "camera { location <0, 1, -4> look_at 0 }\n"
    "light_source { <5, 5, -5> color White }\n"
    "plane { y, -1 pigment { checker color Gray30 color Gray70 } }\n"
    "box { -0.8, 0.8 rotate <20, clock * 360, 0> pigment { color rgb <1, 0.5, 0.2> } }\n";

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  char pattern[] = "/tmp/orvalis-player-bench-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  std::ofstream(dir / "spin.pov") << kSpin;
  const fs::path out = dir / "spin.tga";
  if (!orv::trace::capture_output(
          {"povray", "+i" + (dir / "spin.pov").string(), "+o" + out.string(), "+ft", "-d", "+w320",
           "+h240", "+KFI1", "+KFF" + std::to_string(kFrames), "+KI0", "+KF1",
           "+L/usr/share/povray-3.7/include"},
          std::chrono::seconds(300))) {
    std::fprintf(stderr, "player_bench: povray did not run\n");
    return 1;
  }
  std::vector<fs::path> frames;
  for (int n = 1; n <= kFrames; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "spin%02d.tga", n);
    frames.push_back(dir / name);
    if (!fs::exists(frames.back())) {
      std::fprintf(stderr, "player_bench: povray did not write %s\n", frames.back().c_str());
      return 1;
    }
  }

  const orv::screen::Graphics g{orv::screen::PixelMode::Symbols,
                                orv::screen::ColourDepth::Colours256};
  std::vector<double> ours_fps, theirs_fps;
  double our_bytes = 0, their_bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::size_t bytes = 0;
    auto t0 = Clock::now();
    for (const fs::path& f : frames) {
      const auto p = orv::tools::decode_picture(f, nullptr);
      if (!p) return 1;
      bytes += orv::tools::draw_picture(*p, g, 80, 24).size();
    }
    ours_fps.push_back(kFrames / std::chrono::duration<double>(Clock::now() - t0).count());
    our_bytes = static_cast<double>(bytes) / kFrames;

    bytes = 0;
    t0 = Clock::now();
    for (const fs::path& f : frames) {
      const auto drawn = orv::trace::capture_output(
          {"chafa", "--size=80x24", "--format=symbols", "--colors=240",
           "--symbols=block+border+space-wide-inverted", "--animate=off", f.string()},
          std::chrono::seconds(30));
      if (!drawn || drawn->empty()) {
        std::fprintf(stderr, "player_bench: the chafa command gave no picture\n");
        return 1;
      }
      bytes += drawn->size();
    }
    theirs_fps.push_back(kFrames / std::chrono::duration<double>(Clock::now() - t0).count());
    their_bytes = static_cast<double>(bytes) / kFrames;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);

  const double o = median(ours_fps), t = median(theirs_fps);
  std::printf("player: %d frames of 320x240 Targa as 80x24 symbols in 256 colours, median of %d\n",
              kFrames, kRounds);
  std::printf("%-40s %10s %10s %8s\n", "measure", "orvalis2", "chafa cmd", "ratio");
  std::printf("%-40s %10.1f %10.1f %8.2f\n", "frames a second (decode + draw)", o, t, o / t);
  std::printf("%-40s %10.0f %10.0f %8.2f\n", "bytes per frame", our_bytes, their_bytes,
              our_bytes / their_bytes);
  return 0;
}
