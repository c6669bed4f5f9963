// Joining the bands of a scene into its picture. Each band's picture is full-size with only
// its own rows rendered; the picture takes each row from the one band that holds it (rows
// outside every band from the first). Uncompressed Targa and PPM are joined by copying rows
// of bytes; PNG and run-length Targa are decoded and encoded again with stb_image and
// stb_image_write. 16-bit PNG is refused: stb_image would read it as 8 bits.
#pragma once

#include <optional>
#include <string>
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

// The picture's bytes, or nullopt with the reason in `*why`: bands with a gap or an
// overlap between them, pictures of different sizes or types, a type that is not Targa,
// PPM or PNG, a picture shorter than its header says.
std::optional<std::string> stitch(std::vector<BandPicture> bands, std::string* why);

}  // namespace orv::cluster
