// The size of a picture the tracer wrote, read from its file's header.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "trace/record.h"

namespace orv::trace {

struct PictureSize {
  int width = 0, height = 0;
  bool operator==(const PictureSize&) const = default;
};

// Width and height from the header of a PNG, BMP or PPM/PGM file (told by their first bytes)
// or of a Targa file (told by its ".tga" name and a plausible header); nullopt when the file
// cannot be read or is none of these.
std::optional<PictureSize> picture_size(const std::string& path);

// The same from a file's first bytes (the header): PNG, BMP, PPM/PGM and the Radiance HDR
// of +fh by their first bytes, Targa by `name` ending in ".tga" or, with `any_targa`, by a
// plausible header alone. A value too large for an int is given as INT_MAX, and a negative
// one (a BMP stored top-down) by its size; nothing here overflows on any value.
std::optional<PictureSize> picture_size_of(std::string_view head, std::string_view name,
                                           bool any_targa = false);

// A Netpbm header ("P6 640 480 255"): its numbers, with blanks and # comments between them,
// and where the pixels start (after the one blank that ends the last number). A number too
// large for an int is given as INT_MAX. P1 and P4 have no maximum value (0 here).
struct NetpbmHeader {
  char kind = 0;  // '1' to '6'
  int width = 0, height = 0, max_value = 0;
  std::size_t data = 0;
};
std::optional<NetpbmHeader> netpbm_header(std::string_view head);

// What the file of that name is now (a link followed); not there, or a directory: exists is
// false. Any other kind of file counts, so a FIFO a trace left in the picture's place is
// this trace's, and the preview says what it is.
FileIdentity file_identity(const std::string& path);

}  // namespace orv::trace
