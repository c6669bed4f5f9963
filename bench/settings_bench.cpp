// What a panel load pays for POVRAY.DEF when the file is huge: the time of read_def() and
// the memory it takes, for a 100 MB file against the usual two-line file, both measured in
// the same run. The reader stops at its 64 KiB limit, so the huge file should cost about
// what the small one does (a ratio near 1) instead of being read whole at every load.
//
//   settings_bench [--megabytes N]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "persist/povray_def.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long peak_kib() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The median time of `runs` reads, in microseconds.
double median_read_us(const fs::path& file, int runs) {
  std::vector<double> us;
  for (int i = 0; i < runs; ++i) {
    const auto began = Clock::now();
    std::string error;
    const auto dirs = orv::persist::read_def(file, &error);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - began).count());
    if (!dirs) std::fprintf(stderr, "no file read\n");
  }
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  long megabytes = 100;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::atol(argv[i + 1]);

  char pattern[] = "/tmp/orvalis-settings-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  const fs::path small = dir / "SMALL.DEF", huge = dir / "HUGE.DEF";
  const std::string lines = "+l/usr/share/povray/include \r\n+l/home/user/scenes \r\n";
  std::ofstream(small, std::ios::binary) << lines;
  {
    std::ofstream out(huge, std::ios::binary);
    out << lines;
    const std::string block(1 << 20, 'x');
    for (long i = 0; i < megabytes; ++i) out << block;
  }

  constexpr int kRuns = 21;
  const long rss_before = peak_kib();
  const double small_us = median_read_us(small, kRuns);
  const double huge_us = median_read_us(huge, kRuns);
  const long rss_growth = peak_kib() - rss_before;

  std::printf(
      "POVRAY.DEF read at a panel load, median of %d (the huge file is refused at 64 KiB)\n",
      kRuns);
  std::printf("| measure | huge file (%ld MB) | two-line file | ratio |\n", megabytes);
  std::printf("|---|---|---|---|\n");
  std::printf("| read_def time, us | %.1f | %.1f | %.2f |\n", huge_us, small_us,
              small_us > 0 ? huge_us / small_us : 0.0);
  std::printf("| peak memory growth over both, KiB | %ld | - | - |\n", rss_growth);

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
