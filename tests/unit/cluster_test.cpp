// The parts of a cluster run that need no cluster: the bands of rows, the stitching of each
// picture type, CLUSTER.CFG, the reading of Slurm's job records and the task arguments.
#include <gtest/gtest.h>
#include <signal.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cluster/bands.h"
#include "cluster/batch_files.h"
#include "cluster/plan.h"
#include "cluster/slurm_executor.h"
#include "cluster/stitch.h"
#include "persist/cluster_cfg.h"
#include "replaced.h"
#include "scratch_dir.h"
#include "trace/command.h"

namespace orv::test {
namespace {

using cluster::Band;
using cluster::BandPicture;

// The tests of bands and progress lines share these habits of POV-Ray 3, for which inner band
// edges fall on multiples of 32 rows.
const trace::BandHabits& kPovRay3 = trace::profile(trace::Dialect::PovRay3).bands;

// ---- bands of rows ----

TEST(ClusterBands, InnerEdgesFallOnBlocksAndTheBlocksAreSharedOut) {
  struct Case {
    int first, last, bands;
    std::vector<Band> expected;
  };
  // Rows 1 to 600 touch 19 blocks of 32, shared out as 4, 5, 5 and 5, which puts the edges at 128,
  // 288 and 448. Blocks are counted from row 1 and not from the user's first row: rows 50 to 200
  // touch six of them, three for each band, hence the edge at 128. An edge on the first row itself
  // does not count, so 96 to 97 stays in one piece.
  const Case cases[] = {
      {1, 100, 3, {{1, 32}, {33, 64}, {65, 100}}},
      {1, 600, 4, {{1, 128}, {129, 288}, {289, 448}, {449, 600}}},
      {1, 64, 2, {{1, 32}, {33, 64}}},
      {1, 64, 5, {{1, 32}, {33, 64}}},  // two blocks: two bands at most
      {1, 30, 4, {{1, 30}}},            // one block
      {1, 100, 1, {{1, 100}}},
      {50, 200, 2, {{50, 128}, {129, 200}}},  // the user's own rows, cut on blocks inside
      {96, 97, 2, {{96, 97}}},                // no block edge strictly inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last) + " in " +
                 std::to_string(c.bands));
    const std::vector<Band> got = cluster::split_rows(kPovRay3, c.first, c.last, c.bands);
    EXPECT_EQ(got, c.expected);
    // The last band is left out, as it ends at the user's last row, which need not fall on a
    // block. Adding 1 to k instead of taking 1 from the size keeps the bound right for an empty
    // list too.
    for (std::size_t k = 0; k + 1 < got.size(); ++k) EXPECT_EQ(got[k].last_row % 32, 0);
  }
}

TEST(ClusterBands, RowValuesAndNames) {
  EXPECT_EQ(cluster::whole_row("480"), 480);
  // "1" is refused together with the fractions, though it is a whole number; a value with anything
  // after its digits is refused as a whole, not read up to the letter.
  for (const char* not_a_row : {"", "1", "0", "0.5", "12a", "-4"})
    EXPECT_FALSE(cluster::whole_row(not_a_row)) << not_a_row;
  // The tag and the band's index go between the name and its extension, so the band keeps the
  // extension that tells its type.
  EXPECT_EQ(cluster::band_picture("my ball.tga", "orv1", 2), "my ball.orv1-2.tga");
  EXPECT_EQ(cluster::state_file(kPovRay3, "my ball.orv1-2.tga"), "my ball.orv1-2.pov-state");
  // The tracer overwrites its progress with carriage returns, and the output may be read in the
  // middle of a line: "20 of 4" could be the start of "20 of 40", so the last complete line is the
  // one given.
  EXPECT_EQ(cluster::last_progress(kPovRay3, "x\rRendered 10 of 40 pixels (25%)\rRendered 20 of 4"),
            "Rendered 10 of 40 pixels (25%)");
  EXPECT_EQ(cluster::last_progress(kPovRay3, "no progress"), "");
  using Numbers = std::optional<std::pair<long, long>>;
  EXPECT_EQ(cluster::progress_numbers(kPovRay3, "Rendered 10 of 40 pixels (25%)"),
            Numbers(std::make_pair(10L, 40L)));
  // A total of 0 counts as no numbers, so whoever takes a share of the total never divides by
  // zero.
  for (const char* no_numbers : {"", "Rendered of 40 pixels", "Rendered 1 of 0 pixels", "Parsing"})
    EXPECT_EQ(cluster::progress_numbers(kPovRay3, no_numbers), std::nullopt) << no_numbers;
}

// ---- stitching ----

constexpr int kW = 3, kH = 5;

// The rows of a test picture: row r of band b is filled with the byte 16 * b + r, the rows
// outside the band black, as POV-Ray writes a partial render.
std::vector<unsigned char> band_pixels(int band, Band rows, int channels = 3) {
  std::vector<unsigned char> px(static_cast<std::size_t>(kW * kH * channels), 0);
  // The rows are cut at the picture's height because one case claims rows 3 to 9 of a 5-row
  // picture; without that the fill would run past the buffer. With five rows at most, 16 * band +
  // row is different for each pair: row 4 of band 1 is 20.
  for (int r = rows.first_row; r <= std::min(rows.last_row, kH); ++r)
    std::memset(px.data() + (r - 1) * kW * channels, 16 * band + r, kW * channels);
  return px;
}

// Writes an uncompressed 24-bit Targa by hand, in either row order, so that the place of every
// byte is known. The size fits in the low bytes of the header fields. All three bytes of a pixel
// are equal, so the blue-first order of Targa makes no difference to the comparisons.
std::string tga_plain(const std::vector<unsigned char>& px, bool top_down) {
  std::string b(18, '\0');
  b[2] = 2;
  b[12] = kW;
  b[14] = kH;
  b[16] = 24;
  b[17] = top_down ? 0x20 : 0;
  for (int r = 0; r < kH; ++r) {
    // A bottom-up file stores the last row first: for r = 0 the source is row index 4.
    const int src = top_down ? r : kH - 1 - r;
    b.append(reinterpret_cast<const char*>(px.data()) + src * kW * 3, kW * 3);
  }
  // The text after the rows lets a test see whether the bytes that follow the pixels outlive the
  // stitching.
  return b + "TRUEVISION-XFILE.";
}

std::string ppm(const std::vector<unsigned char>& px, bool wide) {
  std::string b = "P6\n# a comment\n" + std::to_string(kW) + " " + std::to_string(kH) +
                  (wide ? "\n65535\n" : "\n255\n");
  for (unsigned char c : px) {
    // A 16-bit sample has its high byte first, so a zero in front keeps the value the 8-bit
    // picture has.
    if (wide) b += '\0';
    b += static_cast<char>(c);
  }
  return b;
}

// The encoder may hand over its output in several pieces, so each one is added to the string
// behind the context pointer instead of replacing it.
void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
}

std::string png(const std::vector<unsigned char>& px) {
  std::string out;
  stbi_write_png_to_func(append, &out, kW, kH, 3, px.data(), kW * 3);
  return out;
}

std::string tga_rle(const std::vector<unsigned char>& px) {
  std::string out;
  // This is a global switch of the library, not an argument, so it is set before the call that
  // depends on it and stays set afterwards.
  stbi_write_tga_with_rle = 1;
  stbi_write_tga_to_func(append, &out, kW, kH, 3, px.data());
  return out;
}

std::vector<unsigned char> decoded(const std::string& bytes) {
  int w = 0, h = 0, n = 0;
  // The last argument asks for three channels whatever the file holds, so the result compares
  // directly with the test's own pixels, top row first for both row orders of Targa.
  unsigned char* p = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<int>(bytes.size()), &w, &h, &n, 3);
  // A picture that can't be decoded gives an empty vector, which then fails the comparison in the
  // test instead of crashing here.
  if (!p) return {};
  std::vector<unsigned char> out(p, p + w * h * 3);
  stbi_image_free(p);
  return out;
}

// What each row of the stitched picture must hold: the byte of the band that rendered it.
std::vector<unsigned char> expected_pixels(const std::vector<Band>& bands) {
  // The bands must lie within the picture, since nothing is cut off here as it is in band_pixels.
  // For bands 1-2, 3-3 and 4-5 the rows hold 1, 2, 19, 36 and 37.
  std::vector<unsigned char> px(kW * kH * 3, 0);
  for (std::size_t b = 0; b < bands.size(); ++b)
    for (int r = bands[b].first_row; r <= bands[b].last_row; ++r)
      std::memset(px.data() + (r - 1) * kW * 3, static_cast<int>(16 * b + r), kW * 3);
  return px;
}

struct Format {
  const char* name;
  std::string (*encode)(const std::vector<unsigned char>&);
};
// The uncompressed kinds are stitched by copying rows of bytes, the PNG and the run-length Targa
// by decoding and encoding again, so the list covers both ways.
const Format kFormats[] = {
    {"Targa top-down", [](const std::vector<unsigned char>& p) { return tga_plain(p, true); }},
    {"Targa bottom-up", [](const std::vector<unsigned char>& p) { return tga_plain(p, false); }},
    {"PPM", [](const std::vector<unsigned char>& p) { return ppm(p, false); }},
    {"PNG", png},
    {"Targa RLE", tga_rle},
};

TEST(ClusterStitch, EachFormatTakesEveryRowFromItsBand) {
  const std::vector<Band> bands = {{1, 2}, {3, 3}, {4, 5}};
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    std::vector<BandPicture> parts;
    // Given out of order: the stitching goes by the rows, not by the order of the parts.
    for (int b : {2, 0, 1})
      parts.push_back({f.encode(band_pixels(b, bands[static_cast<std::size_t>(b)])),
                       bands[static_cast<std::size_t>(b)]});
    std::string why;
    const std::optional<std::string> out = cluster::stitch(parts, &why);
    ASSERT_TRUE(out) << why;
    // The pixels are compared and not the bytes, since an encoder is free to pack the same picture
    // differently.
    EXPECT_EQ(decoded(*out), expected_pixels(bands));
  }
}

TEST(ClusterStitch, UncompressedPicturesKeepTheirHeaderAndFooterBytes) {
  const std::vector<Band> bands = {{1, 3}, {4, 5}};
  const std::string first = tga_plain(band_pixels(0, bands[0]), false);
  const std::optional<std::string> out = [&] {
    std::string why;
    return cluster::stitch(
        {{first, bands[0]}, {tga_plain(band_pixels(1, bands[1]), false), bands[1]}}, &why);
  }();
  ASSERT_TRUE(out);
  // Rows take the place of rows and nothing is added: 18 header bytes, 45 of pixels and 17 after
  // them stay 80 in all.
  EXPECT_EQ(out->size(), first.size());
  EXPECT_EQ(out->substr(0, 18), first.substr(0, 18));
  EXPECT_TRUE(out->ends_with("TRUEVISION-XFILE."));
  // 16-bit PPM rows are copied as bytes, two to a sample.
  std::string why;
  // A row has 3 pixels of 3 samples of 2 bytes, so 18 bytes; a stitch counting one byte to a
  // sample would take the rows from the wrong places.
  const auto wide = cluster::stitch({{ppm(band_pixels(0, bands[0]), true), bands[0]},
                                     {ppm(band_pixels(1, bands[1]), true), bands[1]}},
                                    &why);
  ASSERT_TRUE(wide) << why;
  EXPECT_EQ(*wide, ppm(expected_pixels(bands), true));
  // POV-Ray's PPM header has a comment with the moment of the render, which differs from
  // band to band: the first band's header is kept.
  std::string later = ppm(band_pixels(1, bands[1]), false);
  // The comment grows from 11 to 35 characters, so this band's pixels start 24 bytes later than
  // the first band's. The stitch has to find the rows by each file's own header, though it keeps
  // only the first.
  later.replace(later.find("# a comment"), 11, "# Render Date: 2026-12-21 07:49:30Z");
  const auto dated =
      cluster::stitch({{ppm(band_pixels(0, bands[0]), false), bands[0]}, {later, bands[1]}}, &why);
  ASSERT_TRUE(dated) << why;
  EXPECT_EQ(*dated, ppm(expected_pixels(bands), false));
}

// Bands gathered as they arrive, in every order, give the very bytes the stitch of their
// files gives, for every type; each band's file is read when it is taken and never again
// (it is removed at once); a band of another layout, refused or not there leaves the gather
// not whole, so the scene is stitched from its files as before.
TEST(ClusterStitch, BandsGatheredAsTheyArriveGiveTheStitchedBytes) {
  const std::vector<Band> bands = {{1, 2}, {3, 3}, {4, 5}};
  // All six orders of three bands, so each band comes first, in the middle and last.
  const std::vector<std::vector<std::size_t>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2},
                                                        {1, 2, 0}, {2, 0, 1}, {0, 2, 1}};
  // The extension is kept apart from the encoder because the gather is told only the extension:
  // the same ".tga" must serve plain and run-length files in either row order.
  struct Kind {
    const char* name;
    std::string extension;
    std::string (*encode)(const std::vector<unsigned char>&);
  };
  const Kind kinds[] = {
      {"Targa top-down", ".tga",
       [](const std::vector<unsigned char>& p) { return tga_plain(p, true); }},
      {"Targa bottom-up", ".tga",
       [](const std::vector<unsigned char>& p) { return tga_plain(p, false); }},
      {"PPM", ".ppm", [](const std::vector<unsigned char>& p) { return ppm(p, false); }},
      {"PPM 16-bit", ".ppm", [](const std::vector<unsigned char>& p) { return ppm(p, true); }},
      {"PNG", ".png", png},
      {"Targa RLE", ".tga", tga_rle},
  };
  // The names given to the gather are relative, so the test relies on this folder being the
  // current one while it lives.
  ScratchDir dir;
  for (const Kind& kind : kinds) {
    std::vector<BandPicture> parts;
    for (std::size_t b = 0; b < bands.size(); ++b)
      parts.push_back({kind.encode(band_pixels(static_cast<int>(b), bands[b])), bands[b]});
    std::string why;
    // The stitch of the whole files is the measure; it needs doing once for each kind, as the
    // order of arrival must not matter.
    const std::optional<std::string> stitched = cluster::stitch(parts, &why);
    ASSERT_TRUE(stitched) << kind.name << ": " << why;
    for (const std::vector<std::size_t>& order : orders) {
      SCOPED_TRACE(std::string(kind.name) + ", order " + std::to_string(order[0]) +
                   std::to_string(order[1]) + std::to_string(order[2]));
      // Each order gets a gather of its own, because one that has already taken its bands would be
      // whole from the start.
      cluster::PictureGather gather(kind.extension, kW, kH, bands,
                                    cluster::largest_picture_bytes(kind.extension, kW, kH));
      // A missing file is no refusal: the band isn't marked as tried, so a file that turns up
      // later for the same attempt can still be taken. A file that was read and refused is marked,
      // as the odd cases below show.
      EXPECT_FALSE(gather.take(order[0], "none" + kind.extension, 0)) << "not there yet";
      EXPECT_FALSE(gather.tried(order[0], 0)) << "a band not there yet is tried again";
      for (const std::size_t b : order) {
        EXPECT_FALSE(gather.whole());
        const std::string file = "band" + std::to_string(b) + kind.extension;
        dir.write(file, parts[b].bytes);
        EXPECT_TRUE(gather.take(b, file, 0));
        EXPECT_TRUE(gather.taken(b, 0));
        // A band counts as taken for one attempt only, so a task that is run again can't pass off
        // the picture of its earlier attempt as the new one.
        EXPECT_FALSE(gather.taken(b, 1)) << "another attempt";
        // With the file gone at once, a gather that went back to it for the final picture would
        // fail here.
        std::filesystem::remove(file);
      }
      ASSERT_TRUE(gather.whole());
      // Starts out as true so that the check below proves the call itself cleared it.
      bool gave_up = true;
      const std::optional<std::string> picture = gather.picture({}, &gave_up, &why);
      ASSERT_TRUE(picture) << why;
      EXPECT_FALSE(gave_up);
      EXPECT_EQ(*picture, *stitched);
    }
  }
  // What leaves it not whole, with the band that does it coming after the first.
  const std::string top = tga_plain(band_pixels(0, bands[0]), true);
  std::string longer_id = tga_plain(band_pixels(1, bands[1]), true);
  longer_id[0] = 4;  // an image id: the rows stand elsewhere
  // The 4 in the first byte announces the four bytes put in after the 18-byte header, so the rows
  // start at byte 22 instead of 18. The file is well formed, but its rows don't stand where the
  // other band's do.
  longer_id.insert(18, "abcd");
  // Each entry is a file the gather must refuse and the band it is offered as. The file cut to 40
  // bytes breaks off inside its own band's row: row 3 of a top-down picture runs from byte 36 to
  // byte 45.
  const struct {
    const char* name;
    std::string bytes;
    std::size_t band;
  } odd[] = {
      {"another width",
       [] {
         std::string b = tga_plain(band_pixels(1, {3, 3}), true);
         b[12] = kW - 1;
         return b;
       }(),
       1},
      {"another type", png(band_pixels(1, bands[1])), 1},
      {"shorter than its header", tga_plain(band_pixels(1, bands[1]), true).substr(0, 40), 1},
      {"the top band's header of another length", longer_id, 0},
  };
  for (const auto& o : odd) {
    SCOPED_TRACE(o.name);
    cluster::PictureGather gather(".tga", kW, kH, bands,
                                  cluster::largest_picture_bytes(".tga", kW, kH));
    // The odd band is never the first to arrive, so the gather already holds a good band to
    // measure it against; when the odd one is band 0, band 1 goes first.
    const std::size_t first = o.band == 0 ? 1 : 0;
    dir.write("first.tga", first == 0 ? top : tga_plain(band_pixels(1, bands[1]), true));
    ASSERT_TRUE(gather.take(first, "first.tga", 0));
    dir.write("odd.tga", o.bytes);
    EXPECT_FALSE(gather.take(o.band, "odd.tga", 0));
    EXPECT_TRUE(gather.tried(o.band, 0)) << "refused for this attempt";
    EXPECT_FALSE(gather.taken(o.band, 0));
    // The remaining band is still accepted after the refusal, but one band is missing, so the
    // gather is not whole and gives no picture.
    dir.write("last.tga", tga_plain(band_pixels(2, bands[2]), true));
    EXPECT_TRUE(gather.take(2, "last.tga", 0));
    EXPECT_FALSE(gather.whole());
    bool gave_up = false;
    std::string why;
    EXPECT_FALSE(gather.picture({}, &gave_up, &why));
  }
}

// Pictures that are decoded and encoded again (PNG, compressed Targa) are compared by their
// decoded sizes: bands of another width are refused, never copied row by row.
TEST(ClusterStitch, DecodedBandsOfAnotherWidthAreRefused) {
  const Band top{1, 2}, rest{3, 5};
  // The wide picture is 5 pixels by 5 rows, 75 bytes, all of one value; only its size matters
  // here.
  std::vector<unsigned char> wider(static_cast<std::size_t>((kW + 2) * kH * 3), 7);
  struct Case {
    const char* name;
    std::string (*encode)(const std::vector<unsigned char>&);
    std::string (*encode_wide)(const std::vector<unsigned char>&);
  };
  const Case cases[] = {
      {"PNG", png,
       [](const std::vector<unsigned char>& p) {
         std::string out;
         stbi_write_png_to_func(append, &out, kW + 2, kH, 3, p.data(), (kW + 2) * 3);
         return out;
       }},
      {"Targa RLE", tga_rle,
       [](const std::vector<unsigned char>& p) {
         std::string out;
         stbi_write_tga_with_rle = 1;
         stbi_write_tga_to_func(append, &out, kW + 2, kH, 3, p.data());
         return out;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Either file may be the one the others are measured against, so the wide one is tried in both
    // places.
    for (const bool wide_first : {false, true}) {
      std::vector<BandPicture> parts = {{c.encode(band_pixels(0, top)), top},
                                        {c.encode_wide(wider), rest}};
      // Only the bytes change places; the row ranges stay, so the bands still cover the picture
      // and only the sizes can be at fault.
      if (wide_first) std::swap(parts[0].bytes, parts[1].bytes);
      std::string why;
      EXPECT_FALSE(cluster::stitch(parts, &why));
      EXPECT_NE(why.find("differ in size"), std::string::npos) << why;
    }
  }
}

// The stitch that decodes runs in a child under limits: it gives what the stitch here gives,
// a decoding bomb costs the child, not this process, and an end asked meanwhile stops it.
TEST(ClusterStitch, TheChildStitchesAsHereAndBearsTheBombs) {
  const std::vector<Band> bands = {{1, 2}, {3, 5}};
  std::vector<BandPicture> parts = {{png(band_pixels(0, bands[0])), bands[0]},
                                    {png(band_pixels(1, bands[1])), bands[1]}};
  std::string why;
  const std::optional<std::string> here = cluster::stitch(parts, &why);
  ASSERT_TRUE(here) << why;
  const std::optional<std::string> there = cluster::stitch_in_child(parts, 1 << 20, {}, &why);
  ASSERT_TRUE(there) << why;
  EXPECT_EQ(*there, *here);
  // The function given here says at once that an end was asked, so the stitch gives no picture and
  // its reason must say that, not that the pictures are bad.
  EXPECT_FALSE(cluster::stitch_in_child(
      parts, 1 << 20, [] { return true; }, &why));
  EXPECT_EQ(why, "the program was asked to end");
  // A run-length Targa claiming 46340 x 46340 pixels: 6 GB decoded, past the child's limit.
  std::string bomb(18, '\0');
  bomb[2] = 10;
  // 46340 is 181 * 256 + 4, so the low byte is 4 and the high byte 181. The square, 2147395600,
  // still fits a signed 32-bit integer, so the claim isn't turned away by an overflowing pixel
  // count; three bytes to a pixel make it 6442186800.
  bomb[12] = bomb[14] = static_cast<char>(46340 & 0xff);
  bomb[13] = bomb[15] = static_cast<char>(46340 >> 8);
  bomb[16] = 24;
  // One run-length packet of two equal pixels: the whole file is 22 bytes long, far from what its
  // header claims.
  bomb += "\x81\x10\x20\x30";
  // The two bands cover rows 1 to 46340 without a gap, so the check of the rows has nothing to
  // object to. Which reason comes back is left open, as long as there is one.
  EXPECT_FALSE(cluster::stitch_in_child({{bomb, {1, 2}}, {bomb, {3, 46340}}}, 1 << 20, {}, &why));
  EXPECT_FALSE(why.empty());
}

TEST(ClusterStitch, BandHeadersAreHeldAgainstThePlan) {
  const std::string tga = tga_plain(band_pixels(0, {1, 5}), true);
  EXPECT_EQ(cluster::check_band(tga, ".tga", kW, kH), "");
  // The reason has no subject, so that a caller can put the file's name in front of it. A good
  // header gives an empty string.
  EXPECT_EQ(cluster::check_band(tga, ".tga", kW + 1, kH),
            "claims 3 x 5 pixels; the run asked for 4 x 5");
  EXPECT_EQ(cluster::check_band(tga, ".png", kW, kH), "is no .png picture");
  EXPECT_EQ(cluster::check_band(ppm(band_pixels(0, {1, 5}), false), ".ppm", kW, kH), "");
  EXPECT_EQ(cluster::check_band(png(band_pixels(0, {1, 5})), ".png", kW, kH), "");
  // The first two letters are enough to know the type, so this is told apart from a file that is
  // no such picture at all.
  EXPECT_EQ(cluster::check_band("P6\n", ".ppm", kW, kH), "has a header that cannot be read");
  // What the bounds let through: a picture of its type at its size, never a gigabyte.
  for (const char* ext : {".tga", ".ppm", ".png"}) {
    // The bound must leave room for four bytes to a pixel, 64000 for 160 x 100, and yet stay under
    // 8 MiB for a picture this small.
    EXPECT_GE(cluster::largest_picture_bytes(ext, 160, 100), 160u * 100u * 4u) << ext;
    EXPECT_LT(cluster::largest_picture_bytes(ext, 160, 100), 8u << 20) << ext;
  }
}

TEST(ClusterStitch, RefusesGapsOverlapsAndMismatches) {
  auto part = [](int b, Band rows) { return BandPicture{ppm(band_pixels(b, rows), false), rows}; };
  struct Case {
    const char* name;
    std::vector<BandPicture> parts;
    const char* why;
  };
  // A whole and readable picture, but 4 pixels wide against the 3 of the other band.
  std::string other_size = "P6\n4 5\n255\n" + std::string(4 * 5 * 3, '\0');
  std::string png16;
  {
    std::vector<unsigned short> px(kW * kH * 3, 0);
    // A 16-bit PNG, written by hand: stb_image_write makes 8-bit ones only.
    png16 = "\x89PNG\r\n\x1a\n";
    // The length is given because the text holds zero bytes, which would end it early: 4 for the
    // chunk's length, 4 for its name, 4 each for width and height and 5 for depth, colour type and
    // methods make 21.
    png16 += std::string("\0\0\0\x0dIHDR\0\0\0\x03\0\0\0\x05\x10\x02\0\0\0", 21);
    // Zeros stand where the checksum goes and no pixel data follows, so the depth has to be
    // noticed from the header, before any decoding.
    png16 += std::string(4, '\0');
  }
  // The row checks name the rows at fault: 1-2 and 4-5 leave 3-3, 1-3 and 3-5 share 3-3. The short
  // picture keeps 30 of its 68 bytes, the 23 of the header and 7 of pixels, so its header reads
  // well and only the length gives it away.
  const Case cases[] = {
      {"gap", {part(0, {1, 2}), part(1, {4, 5})}, "rows 3-3 are in no band"},
      {"overlap", {part(0, {1, 3}), part(1, {3, 5})}, "rows 3-3 are in two bands"},
      {"outside", {part(0, {1, 2}), part(1, {3, 9})}, "outside the picture"},
      {"sizes", {part(0, {1, 2}), {other_size, {3, 5}}}, "differ in size"},
      {"types", {part(0, {1, 2}), {png(band_pixels(1, {3, 5})), {3, 5}}}, "differ in type"},
      {"short",
       {part(0, {1, 2}), {ppm(band_pixels(1, {3, 5}), false).substr(0, 30), {3, 5}}},
       "shorter than its header"},
      {"unknown", {{"GIF89a....", {1, 5}}}, "only Targa, PPM and PNG"},
      {"16-bit PNG", {{png16, {1, 2}}, {png16, {3, 5}}}, "16-bit PNG"},
      {"none", {}, "no bands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(cluster::stitch(c.parts, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

// ---- CLUSTER.CFG ----

TEST(ClusterSettingsFile, WrittenSettingsReadBackAndDamageIsNamed) {
  persist::ClusterSettings s{.engine = persist::Engine::Slurm,
                             .slurm_conf = "/etc/slurm/my cluster.conf",
                             .partition = "big,small",
                             .cpus = 8,
                             .time_limit = "1-02:00:00",
                             .bands = 4,
                             .run_folder = "/shared/runs"};
  std::string why;
  EXPECT_EQ(persist::parse_cluster(persist::compose_cluster(s), &why), s) << why;
  // Settings left at their defaults must survive the file as well, empty values included.
  EXPECT_EQ(persist::parse_cluster(persist::compose_cluster({}), &why), persist::ClusterSettings{});

  const std::string good = persist::compose_cluster(s);
  auto with = [&](const std::string& from, const std::string& to) {
    return replaced(good, from, to);
  };
  struct Case {
    std::string bytes;
    const char* why;
  };
  const Case cases[] = {
      {with("where=slurm", "where=cloud"), "line 1: where must be local or slurm"},
      {with("cpus=8", "cpus=0"), "line 4: CPUs per task must be a whole number from 1 to 1024"},
      {with("cpus=8", "cpus=eight"), "CPUs per task must be"},
      {with("bands=4", "bands=65"), "Bands per scene must be auto or a whole number from 1 to 64"},
      {with("time_limit=1-02:00:00", "time_limit=soon"), "A time limit is"},
      {with("partition=big,small", "partition=big small"), "A partition is named by"},
      {with("run_folder=/shared/runs", "run_folder=/runs/%j"), "cannot hold '%'"},
      {with("run_folder=/shared/runs", "run_folder="), "The run folder must be named"},
      {with("bands=4", "colour=4"), "line 6: unknown key colour"},
      {with("bands=4", "cpus=4"), "line 6: cpus given twice"},
      {with("bands=4\r\n", ""), "no bands line"},
      {good + "garbage\r\n", "line 8: not key=value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string error;
    EXPECT_FALSE(persist::parse_cluster(c.bytes, &error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

// Each checked value's forms, those Slurm takes and those it does not, one at a time.
TEST(ClusterCfg, EachValueIsCheckedByItsForm) {
  struct Case {
    const char* key;
    const char* value;
    bool good;
  };
  // The pairs stand on both sides of each limit. Minutes alone may have six digits, days four, and
  // a part after a colon or a dash one or two. With days there may be hours, minutes and seconds
  // but no fourth part. CPUs are held both by value and by length: "01024" is taken, while
  // "000001" is refused although it means 1.
  const Case cases[] = {
      {"time_limit", "", true},
      {"time_limit", "UNLIMITED", true},
      {"time_limit", "INFINITE", true},
      {"time_limit", "30", true},
      {"time_limit", "123456", true},
      {"time_limit", "1234567", false},
      {"time_limit", "30:15", true},
      {"time_limit", "1:02:03", true},
      {"time_limit", "1:2:3", true},
      {"time_limit", "1:02:03:04", false},
      {"time_limit", "1:123", false},
      {"time_limit", "1:", false},
      {"time_limit", ":30", false},
      {"time_limit", "2-12", true},
      {"time_limit", "2-12:30", true},
      {"time_limit", "2-12:30:05", true},
      {"time_limit", "1234-1", true},
      {"time_limit", "12345-1", false},
      {"time_limit", "2-123", false},
      {"time_limit", "2-", false},
      {"time_limit", "-2", false},
      {"time_limit", "2-1-1", false},
      {"time_limit", "2-12:30:05:01", false},
      {"time_limit", "unlimited", false},
      {"time_limit", " 30", false},
      {"partition", "", true},
      {"partition", "big", true},
      {"partition", "big,small", true},
      {"partition", "gpu_a100.x-1,cpu", true},
      {"partition", "big,", false},
      {"partition", ",big", false},
      {"partition", "big,,small", false},
      {"partition", "big small", false},
      {"partition", "big;small", false},
      {"cpus", "1", true},
      {"cpus", "1024", true},
      {"cpus", "01024", true},
      {"cpus", "1025", false},
      {"cpus", "0", false},
      {"cpus", "000001", false},
      {"cpus", "", false},
      {"cpus", "+4", false},
      {"cpus", "4 ", false},
      {"bands", "64", true},
      {"bands", "65", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // The check gives a reason and not a yes or no, so an empty answer is what means that the
    // value is good.
    EXPECT_EQ(persist::check_cluster_value(c.key, c.value).empty(), c.good);
  }
}

// ---- Slurm's answers ----

TEST(ClusterSlurmRecords, ARequeuedTaskHeldUntilItsBeginTimeSaysSo) {
  struct Case {
    const char* record;
    const char* reason;
  };
  // The longer text needs all of it at once: pending, BeginTime and at least one restart. Without
  // a restart the begin time was the user's own wish, and the reason is shown as Slurm gives it;
  // "None" becomes an empty reason.
  const Case cases[] = {
      {"JobState=PENDING Reason=BeginTime Restarts=1",
       "held by Slurm after a requeue, about 2 minutes"},
      {"JobState=PENDING Reason=BeginTime Restarts=0", "BeginTime"},  // asked by the user
      {"JobState=PENDING Reason=Resources Restarts=2", "Resources"},
      {"JobState=RUNNING Reason=None Restarts=1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    EXPECT_EQ(cluster::task_status(cluster::job_fields(c.record)).reason, c.reason);
  }
}

TEST(ClusterSlurmRecords, StatesOfEveryTaskAreReadFromTheOneLineRecords) {
  // One line is one record. The first holds values with blanks in them, so a reader that cut at
  // every blank would lose part of the command. The last record stands for three tasks not started
  // yet, and the records come in no order of their indexes.
  const std::string answer =
      "JobId=12 ArrayJobId=10 ArrayTaskId=2 JobName=orvalis2 JobState=FAILED "
      "Reason=NonZeroExitCode "
      "Dependency=(null) Requeue=1 Restarts=0 BatchFlag=1 ExitCode=1:0 RunTime=00:01:05 "
      "NodeList=node2 Command=/runs/my runs/orv1.sh /runs/my runs/orv1 WorkDir=/work dir\n"
      "JobId=11 ArrayJobId=10 ArrayTaskId=1 JobState=RUNNING Reason=None Restarts=1 ExitCode=0:0 "
      "RunTime=1-00:00:02 NodeList=node1\n"
      "JobId=10 ArrayJobId=10 ArrayTaskId=0 JobState=CANCELLED Reason=None ExitCode=0:15 "
      "NodeList=node1\n"
      "JobId=10 ArrayJobId=10 ArrayTaskId=3-5%2 JobState=PENDING "
      "Reason=ReqNodeNotAvail,_UnavailableNodes:node3 ExitCode=0:0 NodeList=(null)\n";
  // One place for each task of the array, filled by the index in the record and not by the order
  // of the lines: the first record is task 2.
  std::vector<cluster::TaskStatus> states(6);
  ASSERT_TRUE(cluster::read_job_records(answer, states));
  using cluster::TaskState;
  EXPECT_EQ(states[0].state, TaskState::Cancelled);
  // ExitCode has the exit status before the colon and the signal after it, so 0:15 is an end by
  // signal 15 and 1:0 a plain exit status of 1.
  EXPECT_EQ(states[0].signal, 15);
  EXPECT_EQ(states[1].state, TaskState::Running);
  EXPECT_EQ(states[1].restarts, 1);
  // One day and two seconds: 86400 + 2.
  EXPECT_EQ(states[1].run_time.count(), 86402);
  EXPECT_EQ(states[2].state, TaskState::Failed);
  EXPECT_EQ(states[2].exit_status, 1);
  EXPECT_EQ(states[2].node, "node2");
  EXPECT_EQ(states[2].run_time.count(), 65);
  // The index "3-5%2" covers tasks 3, 4 and 5; what follows the percent sign limits how many run
  // at once and is no index. Each of the three gets the state and the reason of the one record.
  for (int k : {3, 4, 5}) {
    EXPECT_EQ(states[k].state, TaskState::Pending);
    EXPECT_EQ(states[k].reason, "ReqNodeNotAvail,_UnavailableNodes:node3");
    // Slurm writes "(null)" where there is no value, which must not be shown as the name of a
    // node.
    EXPECT_EQ(states[k].node, "");
  }
  const auto fields = cluster::job_fields(answer.substr(0, answer.find('\n')));
  // The value goes on past its blanks until the next word that is a key with an equals sign, here
  // WorkDir.
  EXPECT_EQ(fields.at("Command"), "/runs/my runs/orv1.sh /runs/my runs/orv1");
  EXPECT_EQ(fields.at("WorkDir"), "/work dir");
  EXPECT_EQ(cluster::task_indexes("1,3,5-7%2"), (std::vector<int>{1, 3, 5, 6, 7}));
  // An error message holds no record, so the answer is refused as a whole instead of being taken
  // for a job without tasks.
  EXPECT_FALSE(
      cluster::read_job_records("slurm_load_jobs error: Invalid job id specified", states));
  // A run time of more fields and larger numbers than its form has is held, never overflows.
  std::vector<cluster::TaskStatus> one(1);
  ASSERT_TRUE(cluster::read_job_records(
      "JobId=1 ArrayTaskId=0 JobState=RUNNING RunTime=99999-99999:99999:99999:99999:99999:99999",
      one));
  // The cap is 100 years of 366 days, 3162240000 seconds.
  EXPECT_EQ(one[0].run_time.count(), 100L * 366 * 86400);
}

// A failed command's reason names the command once, whether or not its own line names it.
TEST(ClusterSlurmRecords, ACommandsReasonNamesItOnce) {
  // A problem means that the command gave no proper answer, so ran is false exactly when one is
  // given; the exit status of 1 then has no say.
  auto answer = [](std::string err, std::string problem = {}) {
    trace::CommandAnswer a;
    a.ran = problem.empty();
    a.exit_status = 1;
    a.err = std::move(err);
    a.problem = std::move(problem);
    return a;
  };
  // The first message already begins with "sbatch", so nothing goes in front. The last begins with
  // another name and gets "sbatch: " before it. In both the line break at the end is dropped.
  const struct {
    trace::CommandAnswer answer;
    const char* reason;
  } cases[] = {
      {answer("sbatch: error: Batch job submission failed: Invalid partition name specified\n"),
       "sbatch: error: Batch job submission failed: Invalid partition name specified"},
      {answer("", "sbatch gave no answer within 15 s"), "sbatch gave no answer within 15 s"},
      {answer("slurm_load_jobs error: Unable to contact slurm controller\n"),
       "sbatch: slurm_load_jobs error: Unable to contact slurm controller"},
  };
  for (const auto& c : cases) EXPECT_EQ(cluster::command_reason("sbatch", c.answer), c.reason);
}

TEST(ClusterSlurmRecords, StateNamesFold) {
  struct Case {
    const char* name;
    cluster::TaskState state;
  };
  using cluster::TaskState;
  // COMPLETING still counts as running and REQUEUED as pending, so neither is taken for the end of
  // a task. A name that isn't known folds into an end of another kind and not into a state that
  // would be waited on.
  const Case cases[] = {
      {"PENDING", TaskState::Pending},           {"REQUEUED", TaskState::Pending},
      {"COMPLETING", TaskState::Running},        {"COMPLETED", TaskState::Completed},
      {"TIMEOUT", TaskState::Timeout},           {"NODE_FAIL", TaskState::NodeFail},
      {"OUT_OF_MEMORY", TaskState::OutOfMemory}, {"BOOT_FAIL", TaskState::OtherEnd},
      {"SOMETHING_NEW", TaskState::OtherEnd}};
  for (const Case& c : cases)
    EXPECT_EQ(cluster::task_status({{"JobState", c.name}}).state, c.state) << c.name;
}

TEST(ClusterSlurmRecords, SbatchIsGivenOneArrayAndOnlyWhatTheUserChose) {
  cluster::SlurmExecutor with_all({.partition = "big",
                                   .cpus = 4,
                                   .time_limit = "30",
                                   .run_folder = "/runs",
                                   .work_dir = "/work dir",
                                   .tag = "orv1"});
  // Three tasks become the indexes 0 to 2. Slurm puts the task's index in place of %a, so each
  // task has a log of its own. The script and the stem of the argument files come last, since
  // sbatch hands whatever follows the script's name on to the script.
  EXPECT_EQ(
      with_all.sbatch_arguments(3),
      (std::vector<std::string>{"sbatch", "--parsable", "--array=0-2", "--job-name=orvalis2",
                                "--nodes=1", "--ntasks=1", "--cpus-per-task=4", "--chdir=/work dir",
                                "--output=/runs/orv1.%a.log", "--partition=big", "--time=30",
                                "/runs/orv1.sh", "/runs/orv1"}));
  // With no partition and no time limit chosen, the options must be missing altogether: an option
  // on the command line overrides sbatch's environment variables, even when its value is of no
  // use.
  cluster::SlurmExecutor plain({.cpus = 1, .run_folder = "/runs", .work_dir = "/w", .tag = "t"});
  const std::vector<std::string> args = plain.sbatch_arguments(1);
  for (const std::string& a : args) {
    EXPECT_FALSE(a.starts_with("--partition")) << "SBATCH_PARTITION decides";
    EXPECT_FALSE(a.starts_with("--time")) << "SBATCH_TIMELIMIT decides";
  }
  // The job script never lets the shell parse an argument.
  const std::string script = cluster::job_script(cluster::kTaskIndexVariable);
  EXPECT_EQ(script.find("eval"), std::string::npos);
  // The arguments are read as pieces ended by zero bytes, the one character that can't be inside
  // an argument.
  EXPECT_NE(script.find("mapfile -d ''"), std::string::npos);
}

// The job script run as a scheduler runs it: bash, the task's index in the engine's variable,
// the argument file's stem as its one argument. Every argument arrives as it was written,
// whatever it holds: blanks, quotes, a command substitution, a line break, a leading dash.
TEST(ClusterJobScript, EveryArgumentArrivesAsItWasWritten) {
  namespace fs = std::filesystem;
  // mkdtemp writes the made name over the X's, so it needs a string it may change and not a
  // constant.
  std::string pattern = (fs::temp_directory_path() / "orvalis-script-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const std::string received = (dir / "argv").string();
  const std::vector<std::string> hard = {
      "two  blanks", "it's \"quoted\"", "$(touch pwned)", "one\nline break", "-n", "*", ""};
  // For "sh -c" the word after the script is $0, so the file to write goes there and the hard
  // arguments become "$@". Each is written with a zero byte after it, which keeps line breaks and
  // the empty argument apart from the ends.
  std::vector<std::string> argv = {"/bin/sh", "-c", "printf '%s\\0' \"$@\" > \"$0\"", received};
  argv.insert(argv.end(), hard.begin(), hard.end());
  cluster::BatchFiles files({dir.string(), dir.string(), "orv1"}, "TASK_INDEX");
  std::string why;
  // The task under test is the second one. A script that ignored its index would run /bin/false
  // and leave nothing in the file.
  ASSERT_TRUE(files.write({{{"/bin/false"}}, {argv}}, &why)) << why;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child works in the scratch folder, so a command substitution that did run would leave
    // "pwned" where the check below looks for it, and an unquoted star would turn into file names.
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TASK_INDEX", "1", 1);
    execl("/bin/bash", "bash", files.script_file().c_str(), files.arguments_stem().c_str(),
          static_cast<char*>(nullptr));
    // Reached only if bash could not be started. Leaving by _exit keeps the forked copy from
    // running the test program's own exit steps.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(received, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::string expected;
  for (const std::string& a : hard) expected += a + '\0';
  EXPECT_EQ(bytes, expected);
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  // Its last act: the attempt (no requeue count given: 0) and the exit status.
  EXPECT_EQ(files.task_end(1), (cluster::TaskEnd{0, 0}));
  // Task 0 was written but never run, so it has no end; this must not read as an exit status of 0.
  EXPECT_FALSE(files.task_end(0));
  files.clean_up();
  EXPECT_FALSE(fs::exists(files.end_file(1)));
  EXPECT_FALSE(fs::exists(files.script_file()));
  EXPECT_FALSE(fs::exists(files.arguments_file(1)));
  fs::remove_all(dir);
}

TEST(ClusterBands, EachAttemptOfABandHasAPictureNameOfItsOwn) {
  // The attempt goes in as "r" and its number straight after the tag, before the band: attempt 0
  // of band 0 turns "orv1f-0" into "orv1fr0-0". Two attempts of one band therefore never write to
  // the same file.
  EXPECT_EQ(cluster::attempt_picture("A.orv1f-0.tga", "orv1f", 0), "A.orv1fr0-0.tga");
  EXPECT_EQ(cluster::attempt_picture("out/my ball.orv1f-12.png", "orv1f", 2),
            "out/my ball.orv1fr2-12.png");
  EXPECT_EQ(cluster::attempt_picture("A.tga", "orv1f", 1), "A.tga");  // no tag: as it is
}

// The end file the job script writes: the scheduler's attempt, the tracer's exit status, and a
// tracer ended by a signal ends the script by the same signal, as an exec'd tracer did.
TEST(ClusterJobScript, TheEndFileTellsTheAttemptAndTheStatusAndASignalStaysOne) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "orvalis-ends-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  cluster::BatchFiles files({dir.string(), dir.string(), "orv2"}, "TASK_INDEX", "TASK_RESTARTS");
  std::string why;
  // One task ends well, one with a status of its own, and one is ended by a signal it sends to
  // itself.
  ASSERT_TRUE(files.write({{{"/bin/sh", "-c", "exit 0"}},
                           {{"/bin/sh", "-c", "exit 3"}},
                           {{"/bin/sh", "-c", "kill -TERM $$"}}},
                          &why))
      << why;
  struct Case {
    const char* index;
    const char* restarts;  // nullptr: not set
    cluster::TaskEnd end;
    int exit_status, signal;
  };
  // The end file tells a signal as the shell does, 128 + 15 = 143, while the script itself is seen
  // to end by the signal, so the -1 is never compared. Where the restart variable isn't set, the
  // attempt is 0.
  const Case cases[] = {
      {"0", "2", {2, 0}, 0, 0},
      {"1", nullptr, {0, 3}, 3, 0},
      {"2", "1", {1, 143}, -1, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The variables are set in the child, after the fork, so the restarts of one case don't
      // reach the next, which counts on finding none.
      setenv("TASK_INDEX", c.index, 1);
      if (c.restarts) setenv("TASK_RESTARTS", c.restarts, 1);
      execl("/bin/bash", "bash", files.script_file().c_str(), files.arguments_stem().c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_status) << status;
    }
    EXPECT_EQ(files.task_end(static_cast<std::size_t>(std::stoi(c.index))), c.end);
  }
  // The name with ".part" must be gone once the task has ended, so nobody finds both an unfinished
  // and a finished end file.
  EXPECT_FALSE(fs::exists(files.end_file(0) + ".part"));
  // The form is strict: two numbers with a single blank between them, no sign and no third number.
  // A file that was only half written gives no end instead of a wrong one; the line break at the
  // end is allowed.
  for (const char* bad : {"", "0", "0 x", "-1 0", "0 0 0", "1  2"})
    EXPECT_FALSE(cluster::read_task_end(bad)) << bad;
  EXPECT_EQ(cluster::read_task_end("3 1\n"), (cluster::TaskEnd{3, 1}));
  files.clean_up();
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(fs::exists(files.end_file(i)));
  fs::remove_all(dir);
}

// ---- task arguments ----

TEST(ClusterPlan, PovRayTasksAreTheLocalArgumentsWithTheirBandsAndQuotedNames) {
  trace::PanelValues v;
  v.out_fmt = "t  Targa";
  v.tr_wid = "320";
  v.tr_hgt = "70";
  v.aa = "0.3";
  v.jit = "Off";
  v.rays = "3";
  v.buf = "30";
  v.bound = "25";
  v.vis = true;  // the display is forced off on a node
  v.dis_card = "1";
  v.pal_type = "0";
  trace::Request request;
  // The jobs carry the command line of a local run, from which the plan makes the argument lists
  // of its tasks.
  request.jobs.push_back({"my ball.pov", trace::full_trace_command(v, "my ball.pov")});
  request.jobs.push_back({"A.POV", trace::full_trace_command(v, "A.POV")});
  request.dialect = trace::Dialect::PovRay3;
  request.inc_dir = "/inc";
  persist::ClusterSettings settings;
  settings.cpus = 3;
  settings.bands = 2;
  const cluster::RunPlan plan = cluster::plan_run(request, settings, "orv9");
  // Two scenes of 70 rows in two bands each.
  ASSERT_EQ(plan.tasks.size(), 4u);
  EXPECT_EQ(plan.scenes[0].picture, "my ball.tga");
  EXPECT_EQ(plan.tasks[0].part, "my ball.orv9-0.tga");
  using Args = std::vector<std::string>;
  // The first band is given only an end row and the second only a start row, since their outer
  // edges are the picture's own. The quotes are part of the arguments, as no shell is there to
  // take them off and POV-Ray reads them itself. The three CPUs come out as +WT3, and the display
  // is -d although the panel had it on.
  EXPECT_EQ(plan.tasks[0].argv, (Args{"povray", "+i\"my ball.pov\"", "+o\"my ball.orv9-0.tga\"",
                                      "+ft", "-d", "+w320", "+h70", "-c", "-p", "-x", "+v", "+ER32",
                                      "+a0.3", "-j", "+r3", "+mb25", "+l/inc", "+WT3"}));
  EXPECT_EQ(plan.tasks[1].argv, (Args{"povray", "+i\"my ball.pov\"", "+o\"my ball.orv9-1.tga\"",
                                      "+ft", "-d", "+w320", "+h70", "-c", "-p", "-x", "+v", "+SR33",
                                      "+a0.3", "-j", "+r3", "+mb25", "+l/inc", "+WT3"}));
  EXPECT_EQ(plan.tasks[3].rows, (Band{33, 70}));
  // A scene names its tasks by their places in the whole plan, not counted anew for each scene, so
  // the second scene has 2 and 3.
  EXPECT_EQ(plan.scenes[1].tasks, (std::vector<std::size_t>{2, 3}));
}

TEST(ClusterPlan, ScenesThatCannotBeSplitRunWholeAndSayWhy) {
  struct Case {
    const char* height;
    const char* start;
    const char* out;
    const char* note;
  };
  // A height of 100 would give four bands, so in the last two cases only the start row or the
  // missing picture can be what keeps the scene whole.
  const Case cases[] = {
      {"", "", "t  Targa", "the picture's height is not a whole number"},
      {"100", "0.5", "t  Targa", "the start row is not a row number"},
      {"100", "", "0  No file", "it writes no picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    trace::PanelValues v;
    v.out_fmt = c.out;
    v.tr_hgt = c.height;
    v.st_row = c.start;
    trace::Request request;
    request.jobs.push_back({"A.POV", trace::full_trace_command(v, "A.POV")});
    persist::ClusterSettings settings;
    settings.bands = 4;
    const cluster::RunPlan plan = cluster::plan_run(request, settings, "t");
    // Four bands were asked for and one task is planned: a scene that can't be split is still
    // rendered, and the note tells the user why it runs as one.
    ASSERT_EQ(plan.tasks.size(), 1u);
    EXPECT_EQ(plan.scenes[0].note, c.note);
  }
}

}  // namespace
}  // namespace orv::test
