// The size of a picture the tracer wrote, read from its file's header.
#pragma once

#include <optional>
#include <string>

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

// What the file of that name is now (a link followed); not there, or not a regular file:
// exists is false.
FileIdentity file_identity(const std::string& path);

}  // namespace orv::trace
