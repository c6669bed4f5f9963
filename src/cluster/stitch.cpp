/*
 * Joins full-size band pictures into one, in two ways. stitch() takes all bands at once, sorts
 * them by first row and, by the type found in their bytes, either copies stored rows or decodes
 * and encodes again; stitch_in_child() runs it under limits. PictureGather works band by band:
 * take() fills a byte buffer or a pixel canvas kept in its State, and picture() hands out the one
 * or encodes the other once whole() is true. Both ways have rows_follow() check the row ranges
 * before any row is moved.
 */
#include "cluster/stitch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include "base/descriptor.h"
#include "base/limited_child.h"
#include "base/stb_library.h"
#include "persist/private_files.h"
#include "trace/picture_size.h"

namespace orv::cluster {
namespace {

// Where the rows of an uncompressed picture stand in its file.
struct RowLayout {
  int width = 0, height = 0;
  std::size_t data = 0;       // offset of the first row stored
  std::size_t row_bytes = 0;  // bytes of one row
  bool bottom_up = false;     // rows stored from the bottom (Targa's default)
  std::string header;         // what must be equal in every band: the size and the type

  // A bottom-up file stores row `height` first: with a height of 4, row 1 has the stored index 3
  // and row 4 the index 0. Callers keep `row` within 1 to height, since a negative index would
  // wrap when cast to size_t.
  std::size_t offset(int row) const {  // row counted from 1 at the top
    const int stored = bottom_up ? height - row : row - 1;
    return data + static_cast<std::size_t>(stored) * row_bytes;
  }
};

// The stitching child's limits: the preview's memory budget, more time for a whole picture.
constexpr std::chrono::seconds kStitchCpu{20};
// 2 GiB; the shift is done in 64 bits because the result does not fit an int.
constexpr unsigned long long kStitchMemory = 2ull << 30;
constexpr std::chrono::milliseconds kStitchWall{30000};

// Larger sides than any picture a tracer writes, so no size computed from them overflows.
constexpr int kMostSide = 1000000;

// The format as the bytes tell it, not the file's name. Targa is split in two because only
// uncompressed rows have a fixed length and can be copied; run-length ones have to be decoded.
enum class Type { Png, Ppm, TgaPlain, TgaRle, Unknown };

// Little-endian, as Targa stores its numbers: the bytes 0x80 0x02 give 640. The casts keep a byte
// above 127 from turning negative. Both bytes must lie inside `b`.
unsigned u16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// PNG and PPM begin with a signature. Plain Targa headers have none, so 18 bytes with no colour
// map (byte 1) and an image kind of 2 or 3, or 10 or 11 for run-length, have to do. A Targa answer
// therefore also promises the 18 bytes that tga_layout() reads unchecked.
Type type_of(std::string_view b) {
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return Type::Png;
  if (b.size() >= 2 && b[0] == 'P' && b[1] == '6') return Type::Ppm;
  if (b.size() >= 18) {
    const int kind = static_cast<unsigned char>(b[2]);
    if (b[1] == 0 && (kind == 2 || kind == 3)) return Type::TgaPlain;
    if (b[1] == 0 && (kind == 10 || kind == 11)) return Type::TgaRle;
  }
  return Type::Unknown;
}

// A P6 header: the numbers only are compared, since POV-Ray's comments hold the moment
// each band was rendered.
std::optional<RowLayout> ppm_layout(const std::string& b) {
  const std::optional<trace::NetpbmHeader> h = trace::netpbm_header(b);
  // The limits on the sides keep row_bytes and row_bytes times the height far below what a 64-bit
  // size_t holds, so the length checks made later with them cannot wrap.
  if (!h || h->kind != '6' || h->data > b.size() || h->width <= 0 || h->height <= 0 ||
      h->max_value <= 0 || h->max_value > 65535 || h->width > kMostSide || h->height > kMostSide)
    return std::nullopt;
  RowLayout l;
  l.width = h->width;
  l.height = h->height;
  l.data = h->data;
  // Three samples a pixel, of two bytes each once the maximum passes 255: a row 640 wide takes
  // 1920 bytes at 255 and 3840 at 65535.
  l.row_bytes = static_cast<std::size_t>(l.width) * 3 * (h->max_value > 255 ? 2 : 1);
  l.header = std::to_string(h->width) + " " + std::to_string(h->height) + " " +
             std::to_string(h->max_value);
  return l;
}

// Needs the whole 18-byte header to be there, which type_of() has established. Depths that are not
// whole bytes are refused, because rows are found by counting bytes per pixel.
std::optional<RowLayout> tga_layout(const std::string& b) {
  RowLayout l;
  l.width = static_cast<int>(u16(b, 12));
  l.height = static_cast<int>(u16(b, 14));
  const int bits = static_cast<unsigned char>(b[16]);
  if (l.width == 0 || l.height == 0 || bits % 8 != 0 || bits == 0) return std::nullopt;
  // The rows follow the header and an id field whose length is byte 0. A colour map would stand
  // between them as well, but type_of() has ruled that out.
  l.data = 18 + static_cast<unsigned char>(b[0]);
  l.row_bytes = static_cast<std::size_t>(l.width) * static_cast<std::size_t>(bits / 8);
  // Bit 0x20 of the descriptor byte says that the top row is stored first.
  l.bottom_up = (static_cast<unsigned char>(b[17]) & 0x20) == 0;
  // Kind, size, depth and descriptor are all compared, so equal headers also mean the same storage
  // order. The id length in byte 0 is left out: it only moves `data`, which each band has for
  // itself.
  l.header = b.substr(2, 16);
  return l;
}

// Checks that the bands follow each other without a gap or an overlap and lie inside the
// picture's rows.
bool rows_follow(const std::vector<BandPicture>& bands, int height, std::string* why) {
  // Each band is compared only with the one before it, so callers must sort by first row
  // beforehand. Rows above the first band or below the last are allowed.
  for (std::size_t k = 0; k < bands.size(); ++k) {
    const Band& r = bands[k].rows;
    if (r.first_row < 1 || r.last_row > height || r.first_row > r.last_row) {
      *why = "band " + std::to_string(k + 1) + " has rows " + std::to_string(r.first_row) + "-" +
             std::to_string(r.last_row) + ", outside the picture's " + std::to_string(height);
      return false;
    }
    if (k == 0) continue;
    // After a band of rows 1-100, row 101 is expected. A start at 111 reports rows 101-110 in no
    // band, a start at 91 reports rows 91-100 in two.
    const int expected = bands[k - 1].rows.last_row + 1;
    if (r.first_row != expected) {
      *why = std::string(r.first_row > expected
                             ? "rows " + std::to_string(expected) + "-" +
                                   std::to_string(r.first_row - 1) + " are in no band"
                             : "rows " + std::to_string(r.first_row) + "-" +
                                   std::to_string(expected - 1) + " are in two bands");
      return false;
    }
  }
  return true;
}

// Every header and length is checked before the first byte is copied. The bands must come sorted,
// because the front one becomes the base of the result.
std::optional<std::string> copy_rows(std::vector<BandPicture>& bands, Type type, std::string* why) {
  std::vector<RowLayout> layouts;
  for (const BandPicture& band : bands) {
    const std::optional<RowLayout> l =
        type == Type::Ppm ? ppm_layout(band.bytes) : tga_layout(band.bytes);
    if (!l) {
      *why = "a band's picture has a header that cannot be read";
      return std::nullopt;
    }
    if (!layouts.empty() && l->header != layouts.front().header) {
      *why = "the bands' pictures differ in size or type";
      return std::nullopt;
    }
    // Keeps every offset used in the copying below inside this band's bytes. Longer files pass,
    // since a footer may follow the rows.
    if (band.bytes.size() < l->data + l->row_bytes * static_cast<std::size_t>(l->height)) {
      *why = "a band's picture is shorter than its header says";
      return std::nullopt;
    }
    layouts.push_back(*l);
  }
  if (!rows_follow(bands, layouts.front().height, why)) return std::nullopt;
  std::string out = bands.front().bytes;  // header, rows outside every band, any footer
  for (std::size_t k = 1; k < bands.size(); ++k) {
    for (int row = bands[k].rows.first_row; row <= bands[k].rows.last_row; ++row) {
      // Source and target each use their own layout: a PPM comment or a Targa id of another length
      // shifts the rows, while the equal headers make the row length the same.
      const std::size_t at = layouts[k].offset(row);
      std::memcpy(out.data() + layouts.front().offset(row), bands[k].bytes.data() + at,
                  layouts[k].row_bytes);
    }
  }
  return out;
}

// The callback stb_image_write hands its output to. It may be called several times for one
// picture, so it appends; `context` must point to a std::string.
void append_bytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
}

// Called only for PNG and run-length Targa, and writes the type the bands had. `comp` is the
// channel count as decoded, so grey pictures and alpha channels keep their form.
std::optional<std::string> encode(const base::Stb& s, Type type, const stbi_uc* pixels, int w,
                                  int h, int comp, std::string* why) {
  const std::size_t row_bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(comp);
  std::string out;
  int ok = 0;
  if (type == Type::Png) {
    ok = s.stbi_write_png_to_func(append_bytes, &out, w, h, comp, pixels,
                                  static_cast<int>(row_bytes));
  } else {
    *s.stbi_write_tga_with_rle = 1;
    ok = s.stbi_write_tga_to_func(append_bytes, &out, w, h, comp, pixels);
  }
  if (!ok) {
    *why = "the stitched picture could not be encoded";
    return std::nullopt;
  }
  return out;
}

// All bands are decoded before any row is moved, so their pixels stand in memory together and the
// need grows with the number of bands.
std::optional<std::string> decode_and_encode(std::vector<BandPicture>& bands, Type type,
                                             std::string* why) {
  const base::StbLibrary& library = base::stb_library();
  if (!library.error.empty()) {
    *why = library.error;
    return std::nullopt;
  }
  const base::Stb& s = library.f;
  struct Decoded {
    stbi_uc* pixels = nullptr;
    int w = 0, h = 0, comp = 0;
  };
  std::vector<Decoded> pictures;
  // Frees the pixels on every return, early ones included. It refers to the vector, so pictures
  // pushed later are covered, and being declared after it, it is destroyed first.
  struct Free {
    const base::Stb& s;
    std::vector<Decoded>& p;
    ~Free() {
      for (Decoded& d : p) s.stbi_image_free(d.pixels);
    }
  } free_all{s, pictures};
  for (const BandPicture& band : bands) {
    const auto* data = reinterpret_cast<const stbi_uc*>(band.bytes.data());
    const int size = static_cast<int>(band.bytes.size());
    // Asked before decoding, because the 8-bit load would succeed and drop the lower half of each
    // sample unnoticed.
    if (type == Type::Png && s.stbi_is_16_bit_from_memory(data, size)) {
      *why = "16-bit PNG bands cannot be stitched (stb_image reads them as 8 bits)";
      return std::nullopt;
    }
    Decoded d;
    // The final 0 keeps the file's own channel count, so that `comp` can be compared between bands
    // instead of being forced to one value.
    d.pixels = s.stbi_load_from_memory(data, size, &d.w, &d.h, &d.comp, 0);
    if (!d.pixels) {
      *why = std::string("a band's picture cannot be decoded: ") + s.stbi_failure_reason();
      return std::nullopt;
    }
    // Pushed before it is compared, so that a picture refused on the next lines is freed as well.
    // The first picture is compared with itself and passes.
    pictures.push_back(d);
    if (d.w != pictures.front().w || d.h != pictures.front().h || d.comp != pictures.front().comp) {
      *why = "the bands' pictures differ in size or type";
      return std::nullopt;
    }
  }
  const Decoded& first = pictures.front();
  if (!rows_follow(bands, first.h, why)) return std::nullopt;
  const std::size_t row_bytes =
      static_cast<std::size_t>(first.w) * static_cast<std::size_t>(first.comp);
  // Decoded pixels start with the top row however the file stored them, so row - 1 is enough to
  // find a row. The loop starts at 1 because the first band's pixels are the target.
  for (std::size_t k = 1; k < bands.size(); ++k)
    for (int row = bands[k].rows.first_row; row <= bands[k].rows.last_row; ++row)
      std::memcpy(first.pixels + static_cast<std::size_t>(row - 1) * row_bytes,
                  pictures[k].pixels + static_cast<std::size_t>(row - 1) * row_bytes, row_bytes);
  return encode(s, type, first.pixels, first.w, first.h, first.comp, why);
}

}  // namespace

std::string why_not_stitched(const trace::WrittenType& type) {
  if (type.row == nullptr) return "it writes no picture";
  const std::string_view ext = type.row->extension;
  if (ext != ".tga" && ext != ".ppm" && ext != ".png")
    return "a " + std::string(ext) + " picture cannot be stitched (only Targa, PPM and PNG)";
  // A bit depth after the option: "+fn16".
  const std::string_view depth = std::string_view(type.option).substr(type.row->option.size());
  // from_chars leaves `bits` at 8 when no digits follow the option. Only PNG is refused for its
  // depth: 16-bit PPM rows are copied as bytes and never pass through stb_image.
  int bits = 8;
  std::from_chars(depth.data(), depth.data() + depth.size(), bits);
  if (ext == ".png" && bits > 8)
    return "16-bit PNG bands cannot be stitched (stb_image reads them as 8 bits)";
  return {};
}

std::size_t largest_picture_bytes(std::string_view extension, int width, int height) {
  const auto pixels = width > 0 && height > 0
                          ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
                          : static_cast<std::size_t>(kMostBandPixels);
  const std::size_t rows = height > 0 ? static_cast<std::size_t>(height) : 65536;
  // Room for headers, comments, text chunks and footers.
  constexpr std::size_t kRoom = 1 << 20;
  if (extension == ".tga")  // 32 bits a pixel; run-length packets of one pixel take five bytes
    return kRoom + pixels * 5;
  if (extension == ".ppm") return kRoom + pixels * 6;  // 16 bits a sample
  // For 1920 x 1080 that is 16588800 + 1080 bytes, a 64th of it (259216) and the 1048576 of kRoom:
  // 17897672 in all.
  if (extension == ".png")  // 16-bit RGBA, a filter byte a row, stored without compression
    return kRoom + (pixels * 8 + rows) + (pixels * 8 + rows) / 64;
  return kRoom + pixels * 16;  // any other type: twice the widest sample
}

// Looks at no more than the first 64 KiB, so a caller may pass just the head of a file, as take()
// does. For an extension other than the three joined here, a size that cannot be read is no
// complaint and the answer is empty.
std::string check_band(std::string_view bytes, std::string_view extension, int width, int height) {
  // The header is looked at where it stands, in the bytes that will be stitched.
  const std::string_view b = bytes.substr(0, std::min<std::size_t>(bytes.size(), 1 << 16));
  const Type type = type_of(b);
  const bool expected = (extension == ".tga" && (type == Type::TgaPlain || type == Type::TgaRle)) ||
                        (extension == ".ppm" && type == Type::Ppm) ||
                        (extension == ".png" && type == Type::Png);
  if (!expected && (extension == ".tga" || extension == ".ppm" || extension == ".png"))
    return "is no " + std::string(extension) + " picture";
  const std::optional<trace::PictureSize> size = trace::picture_size_of(b, extension, true);
  if (!size) return expected ? "has a header that cannot be read" : "";
  if (width > 0 && height > 0 && (size->width != width || size->height != height))
    return "claims " + std::to_string(size->width) + " x " + std::to_string(size->height) +
           " pixels; the run asked for " + std::to_string(width) + " x " + std::to_string(height);
  // Holds even when the size is the one the run asked for. The product is taken in long long,
  // since two large sides would overflow an int.
  if (static_cast<long long>(size->width) * size->height > kMostBandPixels)
    return "claims " + std::to_string(size->width) + " x " + std::to_string(size->height) +
           " pixels, more than a band may have";
  return {};
}

std::optional<std::string> stitch_in_child(std::vector<BandPicture> bands, std::size_t most_bytes,
                                           const std::function<bool()>& give_up, std::string* why) {
  // The child answers one byte, 1 and the picture or 0 and the reason.
  const base::ChildAnswer child = base::run_limited(
      [&](int out) {
        // This runs in the child, whose memory the caller does not see, so the reason cannot go
        // into `*why` directly and travels in the answer instead.
        std::string reason;
        std::optional<std::string> picture = stitch(std::move(bands), &reason);
        std::string answer =
            picture ? std::string(1, '\1') + *picture : std::string(1, '\0') + reason;
        base::write_all(out, answer);
      },
      {.cpu = kStitchCpu,
       .memory = kStitchMemory,
       .wall = kStitchWall,
       .most_bytes = most_bytes + 1},
      give_up);
  // Every end but Read returns with its own reason. The limit passed above is one more than
  // `most_bytes` to leave room for the leading answer byte.
  switch (child.end) {
    case base::ChildAnswer::End::NotStarted:
      *why = "the stitching could not start: " + child.problem;
      return std::nullopt;
    case base::ChildAnswer::End::GaveUp:
      *why = "the program was asked to end";
      return std::nullopt;
    case base::ChildAnswer::End::Late:
      *why = "stitching took longer than " + std::to_string(kStitchWall.count() / 1000) + " s";
      return std::nullopt;
    case base::ChildAnswer::End::TooMuch:
      *why = "the stitched picture would be larger than its type can be";
      return std::nullopt;
    case base::ChildAnswer::End::Read:
      break;
  }
  // Once stitch() returns, at least the leading byte is written, even for a failure with a reason.
  // No bytes at all means the child ended before that, so the cause is judged from how it ended.
  if (child.bytes.empty()) {
    *why = child.out_of_time() ? "decoding the bands took more than " +
                                     std::to_string(kStitchCpu.count()) + " s of processor time"
                               : std::string("decoding the bands ran out of memory or failed");
    return std::nullopt;
  }
  if (child.bytes[0] != '\1') {
    *why = child.bytes.substr(1);
    return std::nullopt;
  }
  return child.bytes.substr(1);
}

// `bands` is a copy of the caller's list, so it can be sorted and given up freely.
std::optional<std::string> stitch(std::vector<BandPicture> bands, std::string* why) {
  if (bands.empty()) {
    *why = "there are no bands";
    return std::nullopt;
  }
  // The front band after sorting supplies the header and the rows in no band. Two bands with the
  // same first row keep their order here and are refused later by rows_follow().
  std::stable_sort(bands.begin(), bands.end(), [](const BandPicture& a, const BandPicture& b) {
    return a.rows.first_row < b.rows.first_row;
  });
  const Type type = type_of(bands.front().bytes);
  for (const BandPicture& band : bands) {
    if (type_of(band.bytes) != type) {
      *why = "the bands' pictures differ in type";
      return std::nullopt;
    }
  }
  // Types with rows of fixed length are joined without interpreting a sample, so nothing is lost
  // in them; the compressed ones need stb_image both ways.
  switch (type) {
    case Type::Ppm:
    case Type::TgaPlain:
      return copy_rows(bands, type, why);
    case Type::Png:
    case Type::TgaRle:
      return decode_and_encode(bands, type, why);
    case Type::Unknown:
      break;
  }
  *why = "only Targa, PPM and PNG pictures can be stitched";
  return std::nullopt;
}

}  // namespace orv::cluster

namespace orv::cluster {
namespace {

// Reads `count` bytes at `from` into `into`; false when fewer were there.
bool read_exactly(int fd, std::size_t from, std::size_t count, char* into) {
  // pread may deliver less than asked, so reading goes on from where it stopped. An interrupted
  // call is repeated, and 0 means the file ended too early. A count of 0 succeeds at once, which
  // take_copied() needs for a file without a footer.
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, into + got, count - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Closes a descriptor at the end of its scope.
struct Closing {
  // Owns the descriptor, which must be open. Do not copy it: each copy would close the same
  // number.
  int fd;
  ~Closing() { ::close(fd); }
  int get() const { return fd; }
};

// The size and channels of a decoded band, as its child hands them back before its rows.
struct DecodedHead {
  // Crosses from child to parent as raw memory, so it must stay trivially copyable, without
  // pointers. A width of 0 stands for no band decoded yet.
  int w = 0, h = 0, comp = 0;
};

}  // namespace

// What the gather keeps between calls. The copied way uses buffer, layout and base_size, the
// decoded way decoded, canvas and early_rows. `type`, set by the first band taken, settles which,
// and later bands must match it.
struct PictureGather::State {
  std::string extension;
  int width = 0, height = 0;
  std::vector<Band> rows;
  std::size_t most = 0;
  bool usable = false;  // two bands or more whose rows follow each other
  std::size_t top = 0;  // the band with the first rows: it gives what lies outside the bands
  // The first and last row held by any band; what lies outside them comes from the top band.
  int first_row = 0, last_row = 0;
  std::vector<int> taken, tried;  // the attempt taken or tried of each band; -1 none
  std::optional<Type> type;
  // Copied rows: the picture's buffer and where its rows stand.
  std::string buffer;
  RowLayout layout;
  // The length of the file the buffer was filled from; the top band's must equal it for its footer
  // to fit in place.
  std::size_t base_size = 0;
  // Decoded rows: the picture's pixels once the top band came, the rows of bands before it.
  DecodedHead decoded;
  std::string canvas;
  // By band number. An entry is filled only while there is no canvas, and emptied when its rows
  // are placed.
  std::vector<std::string> early_rows;

  std::size_t row_bytes() const {
    return static_cast<std::size_t>(decoded.w) * static_cast<std::size_t>(decoded.comp);
  }
  // Copies as many bytes as `pixels` holds, so the caller must have checked that they are exactly
  // the band's rows. `decoded` and the canvas must be set already.
  void place_rows(std::size_t k, const std::string& pixels) {
    std::memcpy(canvas.data() + static_cast<std::size_t>(rows[k].first_row - 1) * row_bytes(),
                pixels.data(), pixels.size());
  }
  bool take_copied(std::size_t k, int fd, std::size_t size, const std::string& head, Type t);
  bool take_decoded(std::size_t k, int fd, std::size_t size);
};

// Decides once whether gathering can work. Fewer than two bands, or rows with a gap or an overlap,
// leave `usable` false: take() then refuses every band and whole() stays false. `taken` and
// `tried` are sized before that, so they can be asked in either case.
PictureGather::PictureGather(std::string extension, int width, int height, std::vector<Band> rows,
                             std::size_t most_bytes)
    : s_(std::make_unique<State>()) {
  State& s = *s_;
  s.extension = std::move(extension);
  s.width = width;
  s.height = height;
  s.rows = std::move(rows);
  s.most = most_bytes;
  s.taken.assign(s.rows.size(), -1);
  s.tried.assign(s.rows.size(), -1);
  s.early_rows.resize(s.rows.size());
  if (s.rows.size() < 2) return;
  // A copy is sorted, because take() names bands by their own number and s.rows must keep that
  // order. The pictures stay empty, as rows_follow() reads only the rows.
  std::vector<BandPicture> order;
  for (const Band& r : s.rows) order.push_back({{}, r});
  std::stable_sort(order.begin(), order.end(), [](const BandPicture& a, const BandPicture& b) {
    return a.rows.first_row < b.rows.first_row;
  });
  std::string why;
  // With no height given, only kMostSide bounds the rows here; each band's real height is compared
  // with last_row when it is taken.
  if (!rows_follow(order, height > 0 ? height : kMostSide, &why)) return;
  for (std::size_t k = 0; k < s.rows.size(); ++k)
    if (s.rows[k] == order.front().rows) {
      s.top = k;
      break;
    }
  s.first_row = order.front().rows.first_row;
  s.last_row = order.back().rows.last_row;
  s.usable = true;
}

PictureGather::~PictureGather() = default;

bool PictureGather::taken(std::size_t k, int attempt) const {
  return k < s_->taken.size() && s_->taken[k] == attempt;
}

bool PictureGather::tried(std::size_t k, int attempt) const {
  return k < s_->tried.size() && s_->tried[k] == attempt;
}

// Relies on attempts being numbered from 0 up, as -1 stands for none.
bool PictureGather::whole() const {
  return s_->usable &&
         std::all_of(s_->taken.begin(), s_->taken.end(), [](int a) { return a >= 0; });
}

bool PictureGather::take(std::size_t k, const std::string& path, int attempt) {
  State& s = *s_;
  if (!s.usable || k >= s.rows.size()) return false;
  if (s.taken[k] == attempt) return true;
  // Another attempt first withdraws the band, so whole() is false until the new picture is in,
  // even if this attempt is refused.
  s.taken[k] = -1;
  std::size_t size = 0;
  std::string why;
  const int raw = persist::open_own_file(path, &size, &why);
  if (raw < 0) {
    if (errno != ENOENT) s.tried[k] = attempt;  // not there yet may still come
    return false;
  }
  const Closing fd{raw};
  // Marked before the checks, so that each refusal below is final for this attempt without marking
  // it again.
  s.tried[k] = attempt;
  if (size > s.most) return false;
  // The head is enough to judge the type and size, so a wrong file is refused before memory is set
  // aside for all of it.
  std::string head(std::min<std::size_t>(size, 1 << 16), '\0');
  if (!read_exactly(fd.get(), 0, head.size(), head.data())) return false;
  if (!check_band(head, s.extension, s.width, s.height).empty()) return false;
  const Type t = type_of(head);
  if (s.type && *s.type != t) return false;
  bool ok = false;
  if (t == Type::Ppm || t == Type::TgaPlain)
    ok = s.take_copied(k, fd.get(), size, head, t);
  else if (t == Type::Png || t == Type::TgaRle)
    ok = s.take_decoded(k, fd.get(), size);
  if (!ok) return false;
  // Set only on success: a refused first band leaves the type open for the next one to settle.
  s.type = t;
  s.taken[k] = attempt;
  return true;
}

bool PictureGather::State::take_copied(std::size_t k, int fd, std::size_t size,
                                       const std::string& head, Type t) {
  // `head` ends after 64 KiB at most. That is enough for a layout, and a PPM header that does not
  // end within it is refused.
  const std::optional<RowLayout> l = t == Type::Ppm ? ppm_layout(head) : tga_layout(head);
  // Makes every row number used below valid for this picture.
  if (!l || last_row > l->height) return false;
  const std::size_t end_of_rows = l->data + l->row_bytes * static_cast<std::size_t>(l->height);
  if (size < end_of_rows) return false;
  if (buffer.empty()) {
    // The first band taken: the whole file, the buffer the others' rows go into.
    std::string bytes(size, '\0');
    if (!read_exactly(fd, 0, size, bytes.data())) return false;
    // Until the other bands are read, their rows here are whatever this file held, so the buffer
    // is no finished picture before whole() is true.
    buffer = std::move(bytes);
    layout = *l;
    base_size = size;
    return true;
  }
  if (l->header != layout.header) return false;
  // Its rows, in the order they are stored: one run of bytes, read where they go.
  auto read_rows = [&](int first, int last) {
    if (first > last) return true;
    // In a bottom-up file the last row comes first: for rows 3-5 the run starts at row 5. Equal
    // headers give both files the same order, so the same row also starts the run in the buffer.
    const int stored_first = l->bottom_up ? last : first;
    return read_exactly(fd, l->offset(stored_first),
                        l->row_bytes * static_cast<std::size_t>(last - first + 1),
                        buffer.data() + layout.offset(stored_first));
  };
  // When another band filled the buffer, this header is written over that one in place. Row offset
  // and file length must therefore agree; a PPM comment of another length is refused.
  if (k == top) {
    // What the picture takes from its top band: header, footer, rows in no band.
    if (l->data != layout.data || size != base_size) return false;
    // A band range that starts at row 1 or ends at the last row leaves an empty range here, which
    // read_rows accepts.
    if (!read_exactly(fd, 0, l->data, buffer.data()) ||
        !read_exactly(fd, end_of_rows, size - end_of_rows, buffer.data() + end_of_rows) ||
        !read_rows(1, first_row - 1) || !read_rows(last_row + 1, l->height))
      return false;
  }
  return read_rows(rows[k].first_row, rows[k].last_row);
}

bool PictureGather::State::take_decoded(std::size_t k, int fd, std::size_t size) {
  std::string bytes(size, '\0');
  if (!read_exactly(fd, 0, size, bytes.data())) return false;
  // Times four, the most channels stb_image returns, this bounds the child's answer.
  const long long pixels =
      width > 0 && height > 0 ? static_cast<long long>(width) * height : kMostBandPixels;
  const bool whole_picture = k == top;
  const Band band = rows[k];
  // The child answers the size and channels, then the band's rows (the top band: all of them).
  const base::ChildAnswer child = base::run_limited(
      [&](int out) {
        const base::StbLibrary& library = base::stb_library();
        // A return without writing leaves the answer shorter than a DecodedHead, and the parent
        // takes that as a refusal.
        if (!library.error.empty()) return;
        const base::Stb& st = library.f;
        const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
        const int n = static_cast<int>(bytes.size());
        if (st.stbi_is_16_bit_from_memory(data, n)) return;
        DecodedHead d;
        stbi_uc* p = st.stbi_load_from_memory(data, n, &d.w, &d.h, &d.comp, 0);
        if (!p) return;
        const std::size_t rb = static_cast<std::size_t>(d.w) * static_cast<std::size_t>(d.comp);
        std::string answer(reinterpret_cast<const char*>(&d), sizeof d);
        // A band reaching past the decoded height adds nothing after the head, and the parent
        // refuses it.
        if (whole_picture)
          answer.append(reinterpret_cast<const char*>(p), rb * static_cast<std::size_t>(d.h));
        else if (band.last_row <= d.h)
          answer.append(
              reinterpret_cast<const char*>(p) + rb * static_cast<std::size_t>(band.first_row - 1),
              rb * static_cast<std::size_t>(band.last_row - band.first_row + 1));
        st.stbi_image_free(p);
        base::write_all(out, answer);
      },
      {.cpu = kStitchCpu,
       .memory = kStitchMemory,
       .wall = kStitchWall,
       .most_bytes = sizeof(DecodedHead) + static_cast<std::size_t>(pixels) * 4},
      {});
  if (child.end != base::ChildAnswer::End::Read || child.bytes.size() < sizeof(DecodedHead))
    return false;
  DecodedHead d;
  std::memcpy(&d, child.bytes.data(), sizeof d);
  if (d.w <= 0 || d.h <= 0 || d.comp <= 0 || last_row > d.h) return false;
  // Every band must match the first one decoded, or its rows would not fit the canvas.
  if (decoded.w != 0 && (d.w != decoded.w || d.h != decoded.h || d.comp != decoded.comp))
    return false;
  const std::size_t rb = static_cast<std::size_t>(d.w) * static_cast<std::size_t>(d.comp);
  const std::size_t expected =
      rb * static_cast<std::size_t>(whole_picture ? d.h : band.last_row - band.first_row + 1);
  // Rows 101-200 of a picture 640 wide with 3 channels must come as 192000 bytes after the head.
  // place_rows() relies on this.
  if (child.bytes.size() != sizeof d + expected) return false;
  // Must precede place_rows(), which takes its row length from `decoded`.
  decoded = d;
  std::string pixels_of_band = child.bytes.substr(sizeof d);
  if (whole_picture) {
    canvas = std::move(pixels_of_band);
    // Bands that came before the top one had no canvas to go into; they are placed now and their
    // memory is released.
    for (std::size_t j = 0; j < rows.size(); ++j)
      if (j != k && !early_rows[j].empty()) {
        place_rows(j, early_rows[j]);
        early_rows[j] = std::string();
      }
  } else if (!canvas.empty()) {
    place_rows(k, pixels_of_band);
  } else {
    early_rows[k] = std::move(pixels_of_band);
  }
  return true;
}

std::optional<std::string> PictureGather::picture(const std::function<bool()>& give_up,
                                                  bool* gave_up, std::string* why) {
  State& s = *s_;
  *gave_up = false;
  if (!whole() || !s.type) {
    *why = "not every band was taken";
    return std::nullopt;
  }
  // The buffer already is the finished file. It is moved out, not copied, so the gather no longer
  // holds it afterwards.
  if (*s.type == Type::Ppm || *s.type == Type::TgaPlain) return std::move(s.buffer);
  const Type type = *s.type;
  const base::ChildAnswer child = base::run_limited(
      [&](int out) {
        const base::StbLibrary& library = base::stb_library();
        if (!library.error.empty()) return;
        std::string reason;
        const std::optional<std::string> picture =
            encode(library.f, type, reinterpret_cast<const stbi_uc*>(s.canvas.data()), s.decoded.w,
                   s.decoded.h, s.decoded.comp, &reason);
        // No leading byte here, unlike stitch_in_child(): the answer is the picture or nothing,
        // and `reason` stays in the child.
        if (picture) base::write_all(out, *picture);
      },
      {.cpu = kStitchCpu, .memory = kStitchMemory, .wall = kStitchWall, .most_bytes = s.most + 1},
      give_up);
  if (child.end == base::ChildAnswer::End::GaveUp) {
    *gave_up = true;
    *why = "the program was asked to end";
    return std::nullopt;
  }
  if (child.end != base::ChildAnswer::End::Read || child.bytes.empty()) {
    *why = "the gathered picture could not be encoded";
    return std::nullopt;
  }
  return child.bytes;
}

}  // namespace orv::cluster
