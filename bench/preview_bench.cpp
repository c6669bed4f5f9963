// The preview of a traced picture: a 640x480 PNG that Debian's POV-Ray writes, decoded and
// drawn as an 80x25 picture of symbols in 256 colours, against the `chafa` command drawing
// the same file at the same size with the same symbols and colours, in the same run. Time
// is the median of the repetitions; bytes are what goes to the terminal.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/picture.h"
#include "trace/runner.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 21;

double median_ms(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double time_ms(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main() {
  char pattern[] = "/tmp/orvalis-preview-bench-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const fs::path png = dir / "ball.png";
  const std::string scene = ORVALIS_SOURCE_DIR "/tests/scenes/ball.pov";
  // The picture a user previews: the test scene traced for real, 640x480.
  if (!orv::trace::capture_output({"povray", "+i" + scene, "+o" + png.string(), "+fn", "-d",
                                   "+w640", "+h480", "+L/usr/share/povray-3.7/include"},
                                  std::chrono::seconds(120)) ||
      !fs::exists(png)) {
    std::fprintf(stderr, "preview_bench: povray did not write %s\n", png.c_str());
    return 1;
  }

  const orv::screen::Graphics g{orv::screen::PixelMode::Symbols,
                                orv::screen::ColourDepth::Colours256};
  std::vector<double> ours, ours_draw, theirs;
  std::size_t our_bytes = 0, their_bytes = 0;
  for (int i = 0; i < kRuns; ++i) {
    ours.push_back(time_ms([&] {
      const auto p = orv::tools::decode_picture(png, nullptr);
      std::string out;
      ours_draw.push_back(time_ms([&] { out = orv::tools::draw_picture(*p, g, 80, 25); }));
      our_bytes = out.size();
    }));
    theirs.push_back(time_ms([&] {
      const auto out = orv::trace::capture_output(
          {"chafa", "--size=80x25", "--format=symbols", "--colors=240",
           "--symbols=block+border+space-wide-inverted", "--animate=off", png.string()},
          std::chrono::seconds(30));
      their_bytes = out ? out->size() : 0;
    }));
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (their_bytes == 0) {
    std::fprintf(stderr, "preview_bench: the chafa command gave no picture\n");
    return 1;
  }

  const double o = median_ms(ours), d = median_ms(ours_draw), t = median_ms(theirs);
  std::printf("preview of a 640x480 PNG as 80x25 symbols in 256 colours, median of %d\n", kRuns);
  std::printf("%-44s %10s %10s %8s\n", "measure", "orvalis2", "chafa cmd", "ratio");
  std::printf("%-44s %10.2f %10.2f %8.2f\n", "decode + draw, ms (chafa: whole command)", o, t,
              o / t);
  std::printf("%-44s %10.2f %10.2f %8.2f\n", "draw alone, ms (chafa: whole command)", d, t, d / t);
  std::printf("%-44s %10zu %10zu %8.2f\n", "bytes to the terminal", our_bytes, their_bytes,
              static_cast<double>(our_bytes) / static_cast<double>(their_bytes));
  return 0;
}
