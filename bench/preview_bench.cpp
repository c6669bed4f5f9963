// The preview of a traced picture: a 640x480 PNG that Debian's POV-Ray writes, decoded and
// drawn as an 80x25 picture of symbols in 256 colours, against the `chafa` command drawing
// the same file at the same size with the same symbols and colours, in the same run. Time
// is the median of the repetitions; bytes are what goes to the terminal. Then the
// instructions (valgrind's callgrind, every process counted: the decoding child too) of
// showing a 1920x1080 PNG the same way, one process each: this program decoding and
// drawing it once, against the chafa command.
//
//   preview_bench [--no-instructions]
//   preview_bench --draw-once FILE   (what is counted: decode, draw, write to stdout)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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

const orv::screen::Graphics kSymbols{orv::screen::PixelMode::Symbols,
                                     orv::screen::ColourDepth::Colours256};
const std::vector<std::string> kChafa = {"chafa",
                                         "--size=80x25",
                                         "--format=symbols",
                                         "--colors=240",
                                         "--symbols=block+border+space-wide-inverted",
                                         "--animate=off"};

// The picture a user previews: the test scene traced for real by Debian's POV-Ray.
bool trace_png(const fs::path& png, int width, int height) {
  const std::string scene = ORVALIS_SOURCE_DIR "/tests/scenes/ball.pov";
  return orv::trace::capture_output({"povray", "+i" + scene, "+o" + png.string(), "+fn", "-d",
                                     "+w" + std::to_string(width), "+h" + std::to_string(height),
                                     "+L/usr/share/povray-3.7/include"},
                                    std::chrono::seconds(300)) &&
         fs::exists(png);
}

// The instructions of a command under callgrind, every process it forks included; nothing
// when valgrind is missing or the command failed.
std::optional<double> instructions(const fs::path& dir, const std::string& name,
                                   std::vector<std::string> command) {
  const fs::path out = dir / name;
  fs::create_directories(out);
  command.insert(command.begin(), {"valgrind", "--tool=callgrind", "--dump-line=no",
                                   "--callgrind-out-file=" + (out / "cg.%p").string()});
  if (!orv::trace::capture_output(command, std::chrono::seconds(600))) return std::nullopt;
  double total = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
        total += std::strtod(line.c_str() + line.find(':') + 1, nullptr);
    }
  }
  return total > 0 ? std::optional<double>(total) : std::nullopt;
}

int draw_once(const char* file) {
  const auto p = orv::tools::decode_picture(file, nullptr);
  if (!p) return 1;
  const std::string out = orv::tools::draw_picture(*p, kSymbols, 80, 25);
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}

void count_instructions(const fs::path& dir) {
  const fs::path png = dir / "ball1920.png";
  if (!trace_png(png, 1920, 1080)) {
    std::fprintf(stderr, "preview_bench: povray did not write %s\n", png.c_str());
    return;
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  self[n] = '\0';
  const auto ours = instructions(dir, "ours", {self, "--draw-once", png.string()});
  std::vector<std::string> chafa = kChafa;
  chafa.push_back(png.string());
  const auto theirs = instructions(dir, "chafa", chafa);
  if (!ours || !theirs) {
    std::fprintf(stderr, "preview_bench: no instruction counts (is valgrind installed?)\n");
    return;
  }
  std::printf("\nshowing a 1920x1080 PNG as 80x25 symbols in 256 colours, whole processes\n");
  std::printf("%-44s %10s %10s %8s\n", "measure", "orvalis2", "chafa cmd", "ratio");
  std::printf("%-44s %9.1fM %9.1fM %8.2f\n", "decode + draw, instructions (callgrind)", *ours / 1e6,
              *theirs / 1e6, *ours / *theirs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--draw-once") == 0) return draw_once(argv[2]);
  const bool with_instructions = !(argc == 2 && std::strcmp(argv[1], "--no-instructions") == 0);
  if (argc > 1 && with_instructions) {
    std::fprintf(stderr, "usage: preview_bench [--no-instructions | --draw-once FILE]\n");
    return 2;
  }
  char pattern[] = "/tmp/orvalis-preview-bench-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const fs::path png = dir / "ball.png";
  if (!trace_png(png, 640, 480)) {
    std::fprintf(stderr, "preview_bench: povray did not write %s\n", png.c_str());
    return 1;
  }

  const orv::screen::Graphics& g = kSymbols;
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
      std::vector<std::string> chafa = kChafa;
      chafa.push_back(png.string());
      const auto out = orv::trace::capture_output(chafa, std::chrono::seconds(30));
      their_bytes = out ? out->size() : 0;
    }));
  }
  if (their_bytes == 0) {
    std::fprintf(stderr, "preview_bench: the chafa command gave no picture\n");
    std::error_code ec;
    fs::remove_all(dir, ec);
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
  std::fflush(stdout);
  if (with_instructions) count_instructions(dir);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
