// Fuzzes the reading of a band picture's header, as a cluster run reads each band before it
// stitches: the type and size the run asked for from the first bytes, the header after. A
// header the check lets through claims exactly the size asked for, and such bands stitch or
// are refused with a reason, without a crash, whatever the bytes after the header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/stitch.h"
#include "require.h"
#include "trace/picture_size.h"

namespace {

using orv::fuzz::require;

constexpr std::string_view kExtensions[] = {".tga", ".ppm", ".png", ".bmp"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string_view extension = kExtensions[data[0] % std::size(kExtensions)];
  // A small size, as a run asks for: 1 to 64 by 1 to 64.
  const int width = 1 + data[1] % 64, height = 1 + data[2] % 64;
  const std::string bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::string why = orv::cluster::check_band(bytes, extension, width, height);
  if (!why.empty() || extension == ".bmp") return 0;
  const auto claimed = orv::trace::picture_size_of(bytes, extension, true);
  require(claimed && claimed->width == width && claimed->height == height);
  if (height < 2) return 0;
  // Two bands of the same picture, split at half its height.
  const int cut = height / 2;
  std::string reason;
  const std::optional<std::string> stitched =
      orv::cluster::stitch({{bytes, {1, cut}}, {bytes, {cut + 1, height}}}, &reason);
  require(stitched.has_value() || !reason.empty());
  return 0;
}
