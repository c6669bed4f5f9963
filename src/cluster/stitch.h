// Joining the bands of a scene into its picture. Each band's picture is full-size with only
// its own rows rendered; the picture takes each row from the one band that holds it (rows
// outside every band from the first). Uncompressed Targa and PPM are joined by copying rows
// of bytes; PNG and run-length Targa are decoded and encoded again with stb_image and
// stb_image_write. 16-bit PNG is refused: stb_image would read it as 8 bits.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/bands.h"
#include "trace/arguments.h"

namespace orv::cluster {

struct BandPicture {
  std::string bytes;  // the band's picture file
  Band rows;
};

// Why bands of a picture of that type could not be stitched ("a .jpg picture cannot be
// stitched..."), asked before a scene is split; empty when they can.
std::string why_not_stitched(const trace::WrittenType& type);

// The most bytes a picture of that type (its extension) can take at that size, header and
// footer included, whatever it compresses; a band file larger is refused unread. A size of
// 0 is taken as the most pixels a band may have.
std::size_t largest_picture_bytes(std::string_view extension, int width, int height);

// The most pixels a band may have when the run does not say its size: twice an 8K frame.
inline constexpr long long kMostBandPixels = 64'000'000;

// What is wrong with a band's picture before anything decodes it, empty when nothing is: a
// header that is not of the type (the extension) the run asked for, or that claims another
// width or height than the run's (0: not said, then at most kMostBandPixels).
std::string check_band(std::string_view bytes, std::string_view extension, int width, int height);

// stitch() in a child process under limits (base/limited_child.h), so a band whose decoding
// would take all memory or time costs an answer; `give_up` answering true (the program is
// to end) kills it at once, and `*why` says so.
std::optional<std::string> stitch_in_child(std::vector<BandPicture> bands, std::size_t most_bytes,
                                           const std::function<bool()>& give_up, std::string* why);

// The picture's bytes, or nullopt with the reason in `*why`: bands with a gap or an
// overlap between them, pictures of different sizes or types, a type that is not Targa,
// PPM or PNG, a picture shorter than its header says.
std::optional<std::string> stitch(std::vector<BandPicture> bands, std::string* why);

}  // namespace orv::cluster
