/*
 * Finds a picture's dimensions from its leading bytes, and takes a file's identity so that a
 * change can be noticed. picture_size tries PNG, BMP and netpbm by signature, then Targa last,
 * which has only its name and two plausible bytes to go by. Each format's length check comes
 * before the reads at fixed offsets. file_identity works apart from this, from the file's status
 * alone.
 */
#include "trace/picture.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "persist/atomic_file.h"

namespace orv::trace {
namespace {

// Bytes are widened before the shift, because a top byte of 128 or more would overflow a plain
// int. The bytes 0 0 2 128 give 2 * 256 + 128 = 640.
std::uint32_t big_endian(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint32_t little_endian(const unsigned char* p, int bytes) {
  std::uint32_t value = 0;
  // Goes from the last byte, the most significant, to the first: 128 2 gives 2, then 2 * 256 + 128
  // = 640.
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

bool ends_with_tga(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".tga";
}

// "P6 640 480 255": numbers after the magic, with blanks and # comments between.
std::optional<PictureSize> netpbm_size(const std::string& head) {
  std::size_t at = 2;
  int numbers[2] = {0, 0};
  for (int& n : numbers) {
    for (;;) {
      while (at < head.size() && std::isspace(static_cast<unsigned char>(head[at]))) ++at;
      if (at < head.size() && head[at] == '#') {
        while (at < head.size() && head[at] != '\n') ++at;
        // The newline ending the comment is skipped as a blank on the next round, and another
        // comment may follow.
        continue;
      }
      break;
    }
    if (at >= head.size() || !std::isdigit(static_cast<unsigned char>(head[at]))) return {};
    long value = 0;
    // The limit keeps the value to seven digits at most, so it fits an int.
    while (at < head.size() && std::isdigit(static_cast<unsigned char>(head[at])) &&
           value < 1'000'000)
      value = value * 10 + (head[at++] - '0');
    n = static_cast<int>(value);
  }
  return PictureSize{numbers[0], numbers[1]};
}

}  // namespace

std::optional<PictureSize> picture_size(const std::string& path) {
  const std::optional<std::string> file = persist::read_file(path, nullptr, 512);
  if (!file) return std::nullopt;
  const std::string& head = *file;
  const auto* b = reinterpret_cast<const unsigned char*>(head.data());
  const std::size_t n = head.size();
  if (n >= 24 && head.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && head.compare(12, 4, "IHDR") == 0)
    return PictureSize{static_cast<int>(big_endian(b + 16)), static_cast<int>(big_endian(b + 20))};
  if (n >= 26 && head.compare(0, 2, "BM") == 0) {
    // A BMP stored top-down has a negative height: -480 is given as 480.
    const auto height = static_cast<std::int32_t>(little_endian(b + 22, 4));
    return PictureSize{static_cast<int>(little_endian(b + 18, 4)), height < 0 ? -height : height};
  }
  if (n >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6') return netpbm_size(head);
  // Targa has no magic: its colour map type is 0 or 1 and its image type one of the six.
  if (n >= 18 && ends_with_tga(path) && b[1] <= 1) {
    for (int type : {1, 2, 3, 9, 10, 11}) {
      if (b[2] == type)
        return PictureSize{static_cast<int>(little_endian(b + 12, 2)),
                           static_cast<int>(little_endian(b + 14, 2))};
    }
  }
  return std::nullopt;
}

FileIdentity file_identity(const std::string& path) {
  FileIdentity id;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return id;
  id.exists = true;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::uintmax_t>(st.st_size);
  id.mtime_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  // Nanoseconds can tell apart two writes within one second that leave inode and size alike.
  id.mtime_nanoseconds = st.st_mtim.tv_nsec;
  return id;
}

}  // namespace orv::trace
