/*
 * Works out a picture's width and height from the first bytes of its file, without decoding any
 * pixels. picture_size reads the file and hands the bytes to picture_size_of, which tries the
 * formats with a signature first and Targa last, because Targa can only be judged by plausible
 * fields. Lengths are checked before fixed offsets are read, and the numbers are clamped to int.
 * file_identity stands apart: it asks the file system, not the contents.
 */
#include "trace/picture_size.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <string>

#include "persist/atomic_file.h"

namespace orv::trace {
namespace {

std::uint32_t big_endian(const unsigned char* p) {
  // Each byte is widened before its shift; as a plain int, 0x80 shifted by 24 would not fit.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint32_t little_endian(const unsigned char* p, int bytes) {
  std::uint32_t value = 0;
  // Starts from the last byte, the highest: 0x80 0x02 gives 2, then 2 * 256 + 128 = 640.
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

// A size as an int: at most INT_MAX, a negative one by its magnitude.
int dimension(std::int64_t value) {
  // 64 bits leave room to negate the lowest 32-bit value: -2147483648 becomes 2147483648, which is
  // then cut to INT_MAX.
  if (value < 0) value = -value;
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

bool ends_with_tga(std::string_view path) {
  if (path.size() < 4) return false;
  std::string tail(path.substr(path.size() - 4));
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".tga";
}

// Radiance: "#?RADIANCE" (or "#?RGBE"), lines of settings up to an empty one, then the
// resolution line, "-Y 480 +X 640" in the usual order (the axes may also be swapped).
std::optional<PictureSize> radiance_size(std::string_view head) {
  std::size_t end = head.find("\n\n");
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = head.substr(end + 2);
  line = line.substr(0, line.find('\n'));
  std::int64_t numbers[2] = {0, 0};
  char axes[2] = {0, 0};
  std::size_t at = 0;
  for (int i = 0; i < 2; ++i) {
    while (at < line.size() && line[at] == ' ') ++at;
    // The sign and the axis letter must both be there, which keeps line[at + 1] in range.
    if (at + 1 >= line.size() || (line[at] != '-' && line[at] != '+')) return std::nullopt;
    axes[i] = line[at + 1];
    at += 2;
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size() || !std::isdigit(static_cast<unsigned char>(line[at])))
      return std::nullopt;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
      numbers[i] = numbers[i] * 10 + (line[at++] - '0');
      // Clamping after each digit means the next step is at most INT_MAX * 10 + 9, which fits in
      // 64 bits however many digits follow.
      if (numbers[i] > INT_MAX) numbers[i] = INT_MAX;
    }
  }
  // "-Y 480 +X 640" leaves 480 in numbers[0], so the second number is the width: 640 by 480. The
  // signs give only a direction and are dropped.
  if (axes[0] == 'Y' && axes[1] == 'X')
    return PictureSize{dimension(numbers[1]), dimension(numbers[0])};
  if (axes[0] == 'X' && axes[1] == 'Y')
    return PictureSize{dimension(numbers[0]), dimension(numbers[1])};
  return std::nullopt;
}

}  // namespace

std::optional<PictureSize> picture_size_of(std::string_view head, std::string_view name,
                                           bool any_targa) {
  const auto* b = reinterpret_cast<const unsigned char*>(head.data());
  const std::size_t n = head.size();
  if (n >= 24 && head.substr(0, 8) == "\x89PNG\r\n\x1a\n" && head.substr(12, 4) == "IHDR")
    return PictureSize{dimension(big_endian(b + 16)), dimension(big_endian(b + 20))};
  if (n >= 26 && head.substr(0, 2) == "BM") {
    // Both are signed; the height is negative for a picture stored top-down.
    const auto width = static_cast<std::int32_t>(little_endian(b + 18, 4));
    const auto height = static_cast<std::int32_t>(little_endian(b + 22, 4));
    return PictureSize{dimension(width), dimension(height)};
  }
  if (n >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6') {
    const std::optional<NetpbmHeader> h = netpbm_header(head);
    // A bad Netpbm header ends the search; the bytes are not tried as Targa afterwards.
    if (!h) return std::nullopt;
    return PictureSize{h->width, h->height};
  }
  if (n >= 2 && head.substr(0, 2) == "#?") return radiance_size(head);
  // Targa has no magic: its colour map type is 0 or 1 and its image type one of the six.
  if (n >= 18 && (any_targa || ends_with_tga(name)) && b[1] <= 1) {
    for (int type : {1, 2, 3, 9, 10, 11}) {
      if (b[2] == type)
        return PictureSize{dimension(little_endian(b + 12, 2)),
                           dimension(little_endian(b + 14, 2))};
    }
  }
  return std::nullopt;
}

std::optional<NetpbmHeader> netpbm_header(std::string_view head) {
  if (head.size() < 2 || head[0] != 'P' || head[1] < '1' || head[1] > '6') return std::nullopt;
  NetpbmHeader h;
  h.kind = head[1];
  const bool has_max = h.kind != '1' && h.kind != '4';
  std::size_t at = 2;
  int* numbers[3] = {&h.width, &h.height, &h.max_value};
  for (int i = 0; i < (has_max ? 3 : 2); ++i) {
    // Blanks and comments may alternate, so the blanks are skipped again after each comment.
    for (;;) {
      while (at < head.size() && std::isspace(static_cast<unsigned char>(head[at]))) ++at;
      if (at < head.size() && head[at] == '#') {
        while (at < head.size() && head[at] != '\n') ++at;
        continue;
      }
      break;
    }
    if (at >= head.size() || !std::isdigit(static_cast<unsigned char>(head[at])))
      return std::nullopt;
    std::int64_t value = 0;
    while (at < head.size() && std::isdigit(static_cast<unsigned char>(head[at]))) {
      value = value * 10 + (head[at++] - '0');
      if (value > INT_MAX) value = INT_MAX;  // the rest of the digits only make it larger
    }
    *numbers[i] = dimension(value);
  }
  // Exactly one character is skipped after the last number, since the byte after it may be a pixel
  // that looks like a blank. When head ends with that number, data is head.size() + 1, so compare
  // it with the size before using it as an offset.
  h.data = at + 1;
  return h;
}

std::optional<PictureSize> picture_size(const std::string& path) {
  const std::optional<std::string> file = persist::read_file(path, nullptr, 512);
  if (!file) return std::nullopt;
  // any_targa stays false, so here a Targa file is known only by its path's ending.
  return picture_size_of(*file, path);
}

FileIdentity file_identity(const std::string& path) {
  FileIdentity id;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return id;
  id.exists = true;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::uintmax_t>(st.st_size);
  id.mtime_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  id.mtime_nanoseconds = st.st_mtim.tv_nsec;
  return id;
}

}  // namespace orv::trace
