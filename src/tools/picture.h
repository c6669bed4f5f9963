// A traced picture: read from its file and drawn as terminal output.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "screen/picture_terminal.h"

namespace orv::tools {

struct Picture {
  int width = 0, height = 0;            // the pixels held
  int file_width = 0, file_height = 0;  // the picture's own size, which may be larger
  std::vector<unsigned char> rgba;      // width * height pixels, 4 bytes each
};

// The most pixels a picture may have to be shown: twice an 8K frame (7680 x 4320), far
// beyond any trace made to be looked at, while what decoding it takes stays within
// kDecodeMemory.
inline constexpr long long kMaxPixels = 64'000'000;
bool fits_the_preview(long long width, long long height);
// The decoding child's limits: processor time, address space beyond what it had at the
// fork, and the time the panel waits for it.
inline constexpr std::chrono::seconds kDecodeCpu{5};
inline constexpr unsigned long long kDecodeMemory = 2ull << 30;
inline constexpr std::chrono::milliseconds kDecodeWall{10000};
// The most pixels on a side handed back: a larger picture is sampled down to this, since
// no terminal shows more.
inline constexpr int kMaxSide = 4096;

// Decodes the formats the tracer writes (PNG, Targa plain or compressed, PPM, BMP, and the
// Radiance HDR of +fh); nullopt, with a sentence for the user in *error, for a file that is
// missing, unreadable, no regular file, empty, larger than kMaxPixels by its header, or in a
// format this cannot decode (OpenEXR, from +fe). The header is read here; the decoding
// runs in a child process under the limits above, so a hostile or broken picture costs an
// answer, never the program. When `give_up` answers true (the program was asked to end)
// the decoding is stopped at once.
std::optional<Picture> decode_picture(const std::filesystem::path& file, std::string* error,
                                      const std::function<bool()>& give_up = {});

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
