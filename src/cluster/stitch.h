// Joining the bands of a scene into its picture. Each band's picture is full-size with only
// its own rows rendered; the picture takes each row from the one band that holds it (rows
// outside every band from the first). Uncompressed Targa and PPM are joined by copying rows
// of bytes; PNG and run-length Targa are decoded and encoded again with stb_image and
// stb_image_write. 16-bit PNG is refused: stb_image would read it as 8 bits.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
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

// A scene's picture put together while its bands arrive, so that when the last band ends only
// its rows and the write are left. Uncompressed Targa and PPM: the first band taken is read
// whole into the picture's buffer, every later one has its header read and checked and only
// its own rows read, straight into the buffer; the top band also gives the header, the footer
// and any rows outside every band. PNG and run-length Targa: each band is decoded in a limited
// child, which hands back only its rows (the top band its whole picture), and the picture is
// encoded in one at the end. Anything out of the ordinary (a band refused, unreadable, of
// another type, size or layout) leaves the band untaken or the gather broken, and the scene is
// then stitched from its files as a whole, which says what is wrong.
class PictureGather {
 public:
  // `rows`: each band's rows, in the order the bands are numbered; `most_bytes`: the most a
  // band's file or the picture may take.
  PictureGather(std::string extension, int width, int height, std::vector<Band> rows,
                std::size_t most_bytes);
  PictureGather(const PictureGather&) = delete;
  PictureGather& operator=(const PictureGather&) = delete;
  ~PictureGather();

  // Takes band k's picture, written by attempt `attempt`, from `path`; false when it was not
  // taken. A file that is not there yet may be tried again; any other refusal is final for
  // that attempt.
  bool take(std::size_t k, const std::string& path, int attempt);
  // Whether band k's picture from that attempt was taken, or was tried and refused.
  bool taken(std::size_t k, int attempt) const;
  bool tried(std::size_t k, int attempt) const;
  // Every band taken, and nothing broke.
  bool whole() const;
  // The picture, once whole(); nullopt with the reason otherwise. `*gave_up` is set when
  // give_up answered true during the encoding.
  std::optional<std::string> picture(const std::function<bool()>& give_up, bool* gave_up,
                                     std::string* why);

  struct State;

 private:
  std::unique_ptr<State> s_;
};

}  // namespace orv::cluster
