// A traced picture: read from its file and drawn as terminal output.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "screen/picture_terminal.h"

namespace orv::tools {

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;  // width * height pixels, 4 bytes each
};

// Decodes the formats the tracer writes (PNG, Targa plain or compressed, PPM, BMP, and the
// Radiance HDR of +fh); nullopt, with a sentence for the user in *error, for a file that is
// missing, unreadable, or in a format this cannot decode (OpenEXR, from +fe).
std::optional<Picture> decode_picture(const std::filesystem::path& file, std::string* error);

// The file names the picture libraries are opened by, in a build that does not link them.
struct PictureLibraryNames {
  const char* chafa = "libchafa.so.0";
  const char* stb = "libstb.so.0";
};

// As decode_picture, with the picture libraries opened under these names for this one call
// (and closed again) instead of those the program uses: a name that does not resolve, or a
// library without the functions, gives the sentence the user sees when the program's own
// cannot be loaded.
std::optional<Picture> decode_picture_opening(const PictureLibraryNames& names,
                                              const std::filesystem::path& file,
                                              std::string* error);

// The picture as the bytes that draw it in a cols x rows area from the cursor on, as large
// as fits with its proportions kept, in the terminal's best way: its own graphics, sixels,
// or symbols in as many colours as it has.
std::string draw_picture(const Picture& picture, const screen::Graphics& g, int cols, int rows);

}  // namespace orv::tools
