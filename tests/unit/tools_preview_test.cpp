// The preview: pictures in the formats the tracer writes, decoded and drawn in each way a
// terminal may offer, shown through the panel's F6 and the results form's with a stand-in
// terminal that records what it was sent, and the advice for pictures that cannot be shown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "panel_fixture.h"
#include "screen/picture_terminal.h"
#include "tools/picture.h"
#include "trace/picture_size.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using screen::ColourDepth;
using screen::Graphics;
using screen::Key;
using screen::PixelMode;

// A picture of w x h pixels, the left half red and the right half blue.
std::vector<unsigned char> halves(int w, int h) {
  std::vector<unsigned char> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool left = x < w / 2;
      rgb.insert(rgb.end(), {static_cast<unsigned char>(left ? 255 : 0), 0,
                             static_cast<unsigned char>(left ? 0 : 255)});
    }
  return rgb;
}

enum class Format { Png, Tga, TgaRle, Bmp, Ppm, Hdr };

void write_picture(const fs::path& file, Format format, int w, int h) {
  const std::vector<unsigned char> rgb = halves(w, h);
  const std::string name = file.string();
  switch (format) {
    case Format::Png:
      stbi_write_png(name.c_str(), w, h, 3, rgb.data(), w * 3);
      break;
    case Format::Tga:
    case Format::TgaRle:
      stbi_write_tga_with_rle = format == Format::TgaRle;
      stbi_write_tga(name.c_str(), w, h, 3, rgb.data());
      stbi_write_tga_with_rle = 1;
      break;
    case Format::Bmp:
      stbi_write_bmp(name.c_str(), w, h, 3, rgb.data());
      break;
    case Format::Ppm: {
      std::ofstream out(file, std::ios::binary);
      out << "P6\n" << w << " " << h << "\n255\n";
      out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<long>(rgb.size()));
      break;
    }
    case Format::Hdr: {
      std::vector<float> f(rgb.begin(), rgb.end());
      for (float& v : f) v /= 255.0f;
      stbi_write_hdr(name.c_str(), w, h, 3, f.data());
      break;
    }
  }
}

// Records what a preview sends, and answers what the test says the terminal can do.
class RecordingTerminal : public screen::PictureTerminal {
 public:
  Graphics graphics;
  int grow_rows = 0;  // the terminal grows by this after each question, as if resized
  std::string sent;
  int asked = 0;
  Graphics ask() override {
    ++asked;
    const Graphics g = graphics;
    graphics.rows += grow_rows;
    return g;
  }
  void write(std::string_view bytes) override { sent += bytes; }
};

class ToolsPreview : public PanelFixture {
 protected:
  ToolsPreview() { session.pictures = &terminal; }

  trace::TraceRecord traced(std::string scene, std::string picture) {
    trace::TraceRecord r;
    r.scene = std::move(scene);
    r.ending = trace::Ending::Exited;
    r.exit_status = 0;
    r.output_file = std::move(picture);
    // The trace wrote what is there now.
    r.output_after = trace::file_identity(r.output_file);
    r.output_exists = r.output_written = r.output_after.exists;
    return r;
  }

  RecordingTerminal terminal;
};

// ---- Decoding

TEST_F(ToolsPreview, DecodesEveryFormatTheTracerWrites) {
  const struct {
    const char* name;
    Format format;
  } cases[] = {{"p.png", Format::Png}, {"p.tga", Format::Tga}, {"rle.tga", Format::TgaRle},
               {"p.bmp", Format::Bmp}, {"p.ppm", Format::Ppm}, {"p.hdr", Format::Hdr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_picture(dir / c.name, c.format, 640, 480);
    std::string error;
    const std::optional<tools::Picture> p = tools::decode_picture(dir / c.name, &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->width, 640);
    EXPECT_EQ(p->height, 480);
    ASSERT_EQ(p->rgba.size(), 640u * 480 * 4);
    const auto at = [&](int x, int y) {
      return &p->rgba[(static_cast<std::size_t>(y) * 640 + x) * 4];
    };
    EXPECT_GE(at(10, 470)[0], 250);  // red on the left, whichever way up the file is stored
    EXPECT_LE(at(10, 470)[2], 5);
    EXPECT_GE(at(630, 10)[2], 250);  // blue on the right
    EXPECT_EQ(at(630, 10)[3], 255);
  }
}

TEST_F(ToolsPreview, PicturesThatCannotBeShownAreNamedWithTheReason) {
  write_picture(dir / "whole.png", Format::Png, 32, 32);
  const std::string png = read("whole.png");
  write("empty.png", "");
  write("text.png", "no picture at all\n");
  write("half.png", png.substr(0, png.size() / 2));
  write("deep.exr", std::string("\x76\x2f\x31\x01", 4) + std::string(60, '\0'));
  fs::create_directory(dir / "folder.png");
  const struct {
    const char* name;
    const char* says;
  } cases[] = {
      {"gone.png", "gone.png does not exist"},        {"empty.png", "empty.png cannot be shown"},
      {"text.png", "text.png cannot be shown"},       {"half.png", "half.png cannot be shown"},
      {"deep.exr", "deep.exr is an OpenEXR picture"}, {"folder.png", "folder.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(tools::decode_picture(c.name, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// The picture libraries opened under other names, as on a system where the program's own
// are missing or are not what they should be: the user is told why, in the words of the
// loader, and nothing else changes.
TEST_F(ToolsPreview, PictureLibrariesThatCannotBeLoadedAreNamed) {
  write_picture(dir / "p.png", Format::Png, 32, 16);
  const tools::PictureLibraryNames own;
  const struct {
    const char* what;
    tools::PictureLibraryNames names;
    const char* says;  // nullptr: the picture is decoded
  } cases[] = {
      {"both found", own, nullptr},
      {"no chafa",
       {"libchafa-absent.so.0", own.stb},
       "p.png cannot be shown:\r\nlibchafa-absent.so.0: cannot open shared object file"},
      {"no stb",
       {own.chafa, "libstb-absent.so.0"},
       "p.png cannot be shown:\r\nlibstb-absent.so.0: cannot open shared object file"},
      {"chafa is another library",
       {"libc.so.6", own.stb},
       "p.png cannot be shown:\r\nthe picture libraries lack a function the preview uses."},
      {"stb is another library",
       {own.chafa, "libm.so.6"},
       "p.png cannot be shown:\r\nthe picture libraries lack a function the preview uses."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const std::optional<tools::Picture> p = tools::decode_picture_opening(c.names, "p.png", &error);
    if (!c.says) {
      ASSERT_TRUE(p) << error;
      EXPECT_EQ(p->width, 32);
      EXPECT_EQ(p->height, 16);
      continue;
    }
    EXPECT_FALSE(p);
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
  }
  // The program's own libraries are untouched by the failed attempts.
  std::string error;
  EXPECT_TRUE(tools::decode_picture("p.png", &error)) << error;
}

// ---- Pictures from outside

std::string bytes_of(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}
std::string le16(int v) { return bytes_of({v & 0xff, (v >> 8) & 0xff}); }
std::string le32(std::uint32_t v) {
  return bytes_of({static_cast<int>(v & 0xff), static_cast<int>((v >> 8) & 0xff),
                   static_cast<int>((v >> 16) & 0xff), static_cast<int>(v >> 24)});
}
std::string be32(std::uint32_t v) {
  return bytes_of({static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xff),
                   static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff)});
}

// Headers that claim a picture of w x h pixels, with nothing after them.
std::string tga_header(int w, int h) {
  std::string t(18, '\0');
  t[2] = 2;
  t.replace(12, 2, le16(w));
  t.replace(14, 2, le16(h));
  t[16] = 24;
  return t;
}
std::string bmp_header(std::uint32_t w, std::uint32_t h) {
  return "BM" + le32(54 + 3) + le32(0) + le32(54) + le32(40) + le32(w) + le32(h) + le16(1) +
         le16(24) + std::string(24, '\0');
}
std::string png_header(std::uint32_t w, std::uint32_t h) {
  return "\x89PNG\r\n\x1a\n" + be32(13) + "IHDR" + be32(w) + be32(h) + bytes_of({8, 2, 0, 0, 0}) +
         be32(0);
}
const std::string kHdrStart = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";

// The most memory the process has held at once since reset_peak().
long peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}
long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The fault: the panel decoded pictures itself and without limits, so an 18-byte header that
// claims 23000 x 23000 pixels took it to gigabytes, a Radiance picture cut inside its first
// run-length scanline spun the decoder for ever, and a FIFO held it. Each hostile picture
// must now end in a sentence for an ADVICE box, and the panel's own memory stay as it was.
TEST_F(ToolsPreview, HostilePicturesEndInAReasonWithThePanelsMemoryUnchanged) {
  // 81 bytes: a resolution of 64 x 2, the marker of a run-length scanline, two short runs,
  // then the end of the file.
  std::string cut_hdr = kHdrStart + "-Y 2 +X 64\n" + bytes_of({2, 2, 0, 64});
  while (cut_hdr.size() < 81) cut_hdr += bytes_of({0x82, 0x10});
  cut_hdr.resize(81);
  const struct {
    const char* name;
    std::string bytes;
    std::string says;
  } cases[] = {
      {"big.tga", tga_header(23000, 23000), "23000 x 23000 pixels"},
      {"tga_by_content.png", tga_header(23000, 23000), "23000 x 23000 pixels"},
      {"big.ppm", "P6\n23000 23000\n255\n", "23000 x 23000 pixels"},
      {"digits.ppm", "P6\n99999999999999999999 2\n255\n", "2147483647 x 2 pixels"},
      {"big.bmp", bmp_header(23000, 23000), "23000 x 23000 pixels"},
      {"int_min.bmp", bmp_header(1, 0x80000000u), "1 x 2147483647 pixels"},
      {"big.png", png_header(23000, 23000), "23000 x 23000 pixels"},
      {"huge.png", png_header(0xffffffffu, 1), "2147483647 x 1 pixels"},
      {"big.hdr", kHdrStart + "-Y 23000 +X 23000\n", "23000 x 23000 pixels"},
      // A format only the decoder knows: its own header check, in the child, refuses it.
      {"big.gif", "GIF89a" + le16(60000) + le16(60000) + bytes_of({0xf7, 0, 0}),
       "60000 x 60000 pixels"},
      {"cut.hdr", cut_hdr, "cannot be shown: decoding it took"},
      {"empty.png", "", "empty.png cannot be shown:"},
      {"zero.bmp", bmp_header(0, 5), "its header gives it no pixels"},
  };
  for (const auto& c : cases) write(c.name, c.bytes);
  ASSERT_EQ(read("cut.hdr").size(), 81u);
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0644), 0);
  std::vector<std::pair<std::string, std::string>> table;
  for (const auto& c : cases) table.emplace_back(c.name, c.says);
  table.emplace_back("pipe.png", "Is a named pipe");

  tools::decode_picture("nothing.png", nullptr);  // the libraries are loaded before measuring
  reset_peak();
  const long before = resident_kib();
  for (const auto& [name, says] : table) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(tools::decode_picture(name, &error));
    EXPECT_NE(error.find(says), std::string::npos) << error;
  }
  EXPECT_LT(peak_kib() - before, 32 * 1024) << "no picture's pixels came into the panel";
}

TEST_F(ToolsPreview, TheLimitAndItsReasonAreInTheAdvice) {
  write("big.ppm", "P6\n8001 8000\n255\n");
  std::string error;
  ASSERT_FALSE(tools::decode_picture("big.ppm", &error));
  EXPECT_EQ(error,
            "big.ppm cannot be shown: it claims\r\n8001 x 8000 pixels. The preview takes at most "
            "64\r\nmillion pixels (8000 x 8000), twice an 8K frame: decoding\r\nmore would take "
            "gigabytes of memory.");
  EXPECT_TRUE(tools::fits_the_preview(8000, 8000));
  EXPECT_FALSE(tools::fits_the_preview(8001, 8000));
  EXPECT_FALSE(tools::fits_the_preview(INT_MAX, INT_MAX)) << "no overflow";
}

// The fault: an end signal was only a flag the input loop read, so while the decoder spun
// the panel could not be ended. The wait for the child gives up as soon as it is told to.
TEST_F(ToolsPreview, AnEndRequestStopsAnEndlessDecodeAtOnce) {
  std::string cut_hdr = kHdrStart + "-Y 2 +X 64\n" + bytes_of({2, 2, 0, 64, 0x82, 0x10});
  write("cut.hdr", cut_hdr);
  int asked = 0;
  std::string error;
  EXPECT_FALSE(tools::decode_picture("cut.hdr", &error, [&] { return ++asked > 3; }));
  EXPECT_EQ(error, "cut.hdr was not shown: the program was asked to end.");
  EXPECT_EQ(asked, 4);
}

// A picture larger than any terminal shows comes back sampled down, with its own size kept
// for the footer.
TEST_F(ToolsPreview, ALargePictureComesBackSampledDownWithItsSize) {
  write_picture(dir / "wide.png", Format::Png, 5000, 100);
  std::string error;
  const std::optional<tools::Picture> p = tools::decode_picture("wide.png", &error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->file_width, 5000);
  EXPECT_EQ(p->file_height, 100);
  EXPECT_EQ(p->width, tools::kMaxSide);
  EXPECT_EQ(p->height, 100 * tools::kMaxSide / 5000);
  EXPECT_GE(p->rgba[0], 250) << "red on the left";
  EXPECT_GE(p->rgba[(static_cast<std::size_t>(p->width) - 1) * 4 + 2], 250) << "blue on the right";
}

TEST(TracePictureSize, EveryHeaderValueIsReadWithoutOverflow) {
  const struct {
    const char* what;
    std::string head;
    std::string name;
    std::optional<trace::PictureSize> size;
  } cases[] = {
      {"bmp_top_down", bmp_header(32, static_cast<std::uint32_t>(-24)), "a.bmp",
       trace::PictureSize{32, 24}},
      {"bmp_int_min", bmp_header(1, 0x80000000u), "a.bmp", trace::PictureSize{1, INT_MAX}},
      {"bmp_negative_width", bmp_header(0xffffffffu, 1), "a.bmp", trace::PictureSize{1, 1}},
      {"png_beyond_int", png_header(0x80000000u, 0xffffffffu), "a.png",
       trace::PictureSize{INT_MAX, INT_MAX}},
      {"ppm_long_digits", "P6 123456789012 7 255 ", "a.ppm", trace::PictureSize{INT_MAX, 7}},
      {"hdr", kHdrStart + "-Y 480 +X 640\n", "a.hdr", trace::PictureSize{640, 480}},
      {"hdr_axes_swapped", kHdrStart + "+X 640 -Y 480\n", "a.hdr", trace::PictureSize{640, 480}},
      {"hdr_no_resolution", kHdrStart, "a.hdr", std::nullopt},
      {"tga_by_name", tga_header(640, 480), "a.tga", trace::PictureSize{640, 480}},
      {"tga_not_by_name", tga_header(640, 480), "a.png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(trace::picture_size_of(c.head, c.name), c.size);
  }
  EXPECT_EQ(trace::picture_size_of(tga_header(640, 480), "a.png", true),
            (trace::PictureSize{640, 480}));
}

// ---- Drawing

TEST_F(ToolsPreview, DrawsInTheTerminalsBestWay) {
  write_picture(dir / "p.png", Format::Png, 640, 480);
  const tools::Picture p = *tools::decode_picture("p.png", nullptr);
  const struct {
    const char* what;
    Graphics g;
    std::vector<std::string> holds;
    std::string never;
  } cases[] = {
      {"symbols_256", {PixelMode::Symbols, ColourDepth::Colours256}, {"\x1b[", "8;5;"}, "8;2;"},
      {"symbols_true",
       {PixelMode::Symbols, ColourDepth::TrueColour},
       {"8;2;255;0;0", "8;2;0;0;255"},
       "8;5;"},
      {"symbols_16", {PixelMode::Symbols, ColourDepth::Colours16}, {"\x1b["}, "8;5;"},
      {"ascii", {PixelMode::Symbols, ColourDepth::Colours256, false}, {"\x1b["}, "\xe2"},
      {"sixels", {PixelMode::Sixels, ColourDepth::TrueColour}, {"\x1bP", "q", "\x1b\\"}, "\x1b_G"},
      {"kitty", {PixelMode::Kitty, ColourDepth::TrueColour}, {"\x1b_G"}, "\x1bP"},
      {"iterm2", {PixelMode::Iterm2, ColourDepth::TrueColour}, {"\x1b]1337;File="}, "\x1b_G"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = tools::draw_picture(p, c.g, 80, 24);
    for (const std::string& h : c.holds) EXPECT_NE(out.find(h), std::string::npos) << h;
    EXPECT_EQ(out.find(c.never), std::string::npos) << c.never;
  }
}

// A base64 text as bytes (kitty's payload).
std::string from_base64(std::string_view text) {
  std::string out;
  int bits = 0, value = 0;
  for (char ch : text) {
    const std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t v = alphabet.find(ch);
    if (v == std::string_view::npos) break;
    value = value << 6 | static_cast<int>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xff);
    }
  }
  return out;
}

// The fault: the picture took its colours from the text's colour depth, so under TERM=xterm
// (8 colours) a sixel picture's blue sky came out grey, though sixels carry their own
// palette and kitty its own pixels.
TEST_F(ToolsPreview, GraphicsCarryThePicturesOwnColoursWhateverTheTextsDepth) {
  const int w = 64, h = 48;
  std::vector<unsigned char> sky;
  for (int i = 0; i < w * h; ++i) sky.insert(sky.end(), {102, 153, 204});
  stbi_write_png((dir / "sky.png").c_str(), w, h, 3, sky.data(), w * 3);
  const tools::Picture p = *tools::decode_picture("sky.png", nullptr);
  for (ColourDepth depth : {ColourDepth::Colours16, ColourDepth::Colours256}) {
    SCOPED_TRACE(static_cast<int>(depth));
    const std::string sixels = tools::draw_picture(p, {PixelMode::Sixels, depth}, 80, 24);
    EXPECT_NE(sixels.find(";2;40;60;80"), std::string::npos) << "the sky's own colour, in percent";
    const std::string kitty = tools::draw_picture(p, {PixelMode::Kitty, depth}, 80, 24);
    const std::size_t data = kitty.find(';');
    ASSERT_NE(data, std::string::npos);
    const std::string pixels = from_base64(std::string_view(kitty).substr(data + 1, 64));
    ASSERT_GE(pixels.size(), 3u);
    EXPECT_EQ(bytes_of({102, 153, 204}), pixels.substr(0, 3))
        << "kitty gets the pixels as they are";
  }
  // Symbols in 16 colours cannot have it: the text's depth is theirs.
  const std::string symbols =
      tools::draw_picture(p, {PixelMode::Symbols, ColourDepth::Colours16}, 80, 24);
  EXPECT_EQ(symbols.find("8;2;"), std::string::npos);
}

TEST_F(ToolsPreview, SymbolsFillTheAreaWithTheProportionsKept) {
  write_picture(dir / "wide.png", Format::Png, 640, 480);
  write_picture(dir / "tall.png", Format::Png, 100, 400);
  const Graphics g{PixelMode::Symbols, ColourDepth::Colours256};
  const struct {
    const char* name;
    int rows;
  } cases[] = {{"wide.png", 24}, {"tall.png", 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = tools::draw_picture(*tools::decode_picture(c.name, nullptr), g, 80, 24);
    std::size_t breaks = 0;
    for (std::size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at + 1))
      ++breaks;
    EXPECT_EQ(breaks + 1, static_cast<std::size_t>(c.rows)) << "one row per terminal row";
  }
}

TEST(ScreenPictureTerminal, ReadsWhatTheTerminalAnswers) {
  const screen::TerminalEnv plain{"xterm-256color", "", "", true};
  const struct {
    const char* what;
    std::string answers;
    screen::TerminalEnv env;
    Graphics expected;
  } cases[] = {
      {"nothing", "", plain, {PixelMode::Symbols, ColourDepth::Colours256}},
      {"vt100", "\x1b[?1;2c", plain, {PixelMode::Symbols, ColourDepth::Colours256}},
      {"sixels", "\x1b[?62;4;22c", plain, {PixelMode::Sixels, ColourDepth::Colours256}},
      {"sixel_attribute_last",
       "\x1b[?64;1;2;6;9;15;4c",
       plain,
       {PixelMode::Sixels, ColourDepth::Colours256}},
      {"attribute_42_is_no_4",
       "\x1b[?62;42c",
       plain,
       {PixelMode::Symbols, ColourDepth::Colours256}},
      {"kitty",
       "\x1b_Gi=31;OK\x1b\\\x1b[?62;4c",
       {"xterm-kitty", "truecolor", "", true},
       {PixelMode::Kitty, ColourDepth::TrueColour}},
      {"iterm2",
       "\x1bP>|iTerm2 3.5.0\x1b\\\x1b[?62;4c",
       {"xterm-256color", "truecolor", "", true},
       {PixelMode::Iterm2, ColourDepth::TrueColour}},
      {"iterm2_by_name",
       "\x1b[?1;2c",
       {"xterm-256color", "", "iTerm.app", true},
       {PixelMode::Iterm2, ColourDepth::Colours256}},
      {"cell_size",
       "\x1b[6;20;10t\x1b[?1;2c",
       {"xterm", "24bit", "", true},
       {PixelMode::Symbols, ColourDepth::TrueColour, true, 80, 25, 10, 20}},
      {"linux_console",
       "\x1b[?6c",
       {"linux", "", "", false},
       {PixelMode::Symbols, ColourDepth::Colours16, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(screen::graphics_from(c.answers, c.env), c.expected);
    EXPECT_EQ(
        screen::answers_complete(c.answers),
        c.answers.find('c') != std::string::npos && c.answers.find("\x1b[?") != std::string::npos);
  }
}

// Inside tmux or GNU screen no kitty query goes out: tmux takes its APC string as the pane's
// new title (and the name stayed after EXIT), screen as its status line. The other queries,
// which end in the device attributes, go everywhere.
TEST(ScreenPictureTerminal, NoApcQueryWhereAMultiplexerWouldTakeItAsATitle) {
  const struct {
    screen::TerminalEnv env;
    bool kitty_query;
  } cases[] = {
      {{"xterm-256color", "", "", true, false}, true},
      {{"xterm-kitty", "truecolor", "", true, false}, true},
      {{"tmux-256color", "", "", true, true}, false},
      {{"screen.xterm-256color", "", "", true, true}, false},
      {{"xterm-256color", "", "", true, true}, false},  // $TMUX set, TERM overridden
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.term);
    const std::string_view q = screen::graphics_queries(c.env);
    EXPECT_EQ(q.find("\x1b_") != std::string_view::npos, c.kitty_query) << q;
    EXPECT_TRUE(q.ends_with("\x1b[c"));
    EXPECT_NE(q.find("\x1b[16t"), std::string_view::npos);
  }
}

// ---- Through the panel

TEST_F(ToolsPreview, F6OnThePanelShowsTheLastPictureUntilAKey) {
  write_picture(dir / "A.png", Format::Png, 64, 48);
  write_picture(dir / "B.png", Format::Png, 320, 240);
  session.last_run.records = {traced("A.POV", "A.png"), traced("B.POV", "B.png")};
  terminal.graphics = {PixelMode::Symbols, ColourDepth::Colours256};
  screen::Form& p = start();
  p.check("Vis_Chk").value = 1;
  backend.key(Key::F6).type("x");  // any key ends the preview
  play();
  EXPECT_EQ(backend.hand_overs(), 1);
  EXPECT_EQ(backend.key_waits(), 1);
  EXPECT_FALSE(backend.handed_over()) << "the terminal is back";
  EXPECT_EQ(terminal.asked, 1);
  EXPECT_TRUE(terminal.sent.starts_with("\x1b[?1049h")) << "a screen of its own";
  EXPECT_NE(terminal.sent.find("8;5;"), std::string::npos) << "a picture in 256 colours";
  EXPECT_NE(terminal.sent.find("\x1b[25;1HB.png  320x240  Press any key to return to the panel."),
            std::string::npos);
  EXPECT_TRUE(terminal.sent.ends_with("\x1b[?1049l"));
  EXPECT_EQ(ui.active(), &p);
  EXPECT_EQ(p.check("Vis_Chk").value, 1) << "the panel keeps its values";
  EXPECT_NE(backend.row_text(0).find("Orvalis 2.0"), std::string::npos);
  EXPECT_EQ(backend.beeps(), 0);
}

// The fault: the preview was drawn once, so after a change of the terminal's size it stood
// cut off or in a corner until the key.
TEST_F(ToolsPreview, APreviewIsDrawnAgainWhenTheTerminalChangesSize) {
  write_picture(dir / "A.png", Format::Png, 64, 48);
  session.last_run.records = {traced("A.POV", "A.png")};
  terminal.graphics = {PixelMode::Symbols, ColourDepth::Colours256};
  start();
  terminal.grow_rows = 15;
  backend.key(Key::F6).push(screen::Redraw{}).push(screen::Redraw{}).type("x");
  play();
  EXPECT_EQ(terminal.asked, 3) << "the terminal asked again after each change";
  EXPECT_NE(terminal.sent.find("\x1b[55;1HA.png  64x48"), std::string::npos) << "the new last row";
  EXPECT_EQ(backend.hand_overs(), 1) << "one preview all along";
  EXPECT_FALSE(backend.handed_over());
}

// The fault: the footer wrote the picture's name as it was, so a name holding an OSC set
// the window title. It is written through the one escaping of outside text.
TEST_F(ToolsPreview, TheFootersNameIsMadeSafe) {
  const std::string name = "A\x1b]0;owned\x07.png";
  write_picture(dir / name, Format::Png, 16, 16);
  session.last_run.records = {traced("A.POV", name)};
  start();
  backend.key(Key::F6).type("x");
  play();
  EXPECT_EQ(terminal.sent.find("\x1b]0;owned"), std::string::npos);
  EXPECT_NE(terminal.sent.find("A\\e]0;owned\\x07.png  16x16"), std::string::npos) << terminal.sent;
}

TEST_F(ToolsPreview, TheResultsFormPreviewsTheSelectedScene) {
  write_picture(dir / "A.png", Format::Png, 64, 48);
  write_picture(dir / "B.png", Format::Png, 320, 240);
  session.last_run.records = {traced("A.POV", "A.png"), traced("B.POV", "B.png")};
  terminal.graphics = {PixelMode::Kitty, ColourDepth::TrueColour};
  start();
  backend.key(Key::F5);
  play();
  ASSERT_EQ(ui.loaded("Results")->list("Scene_Lst").index(), 0);
  backend.key(Key::F6).key(Key::Esc);
  play();
  ASSERT_TRUE(ui.loaded("Results")) << "the key that ends the preview does nothing else";
  EXPECT_NE(terminal.sent.find("A.png  64x48"), std::string::npos);
  EXPECT_NE(terminal.sent.find("\x1b_Ga=d"), std::string::npos) << "kitty's image removed";
  terminal.sent.clear();
  const screen::Rect scenes = ui.loaded("Results")->list("Scene_Lst").rect();
  backend.click(scenes.row + 2, scenes.col + 4);
  click("Results", "Preview_Cmd");
  backend.key(Key::Enter);
  play();
  EXPECT_NE(terminal.sent.find("B.png  320x240"), std::string::npos);
  EXPECT_EQ(backend.hand_overs(), 2);
  EXPECT_EQ(ui.active(), ui.loaded("Results")) << "the form comes back as it was";
}

TEST_F(ToolsPreview, APictureThatCannotBeShownGivesAdvice) {
  write("BAD.png", "not a picture");
  write("DEEP.exr", std::string("\x76\x2f\x31\x01", 4) + std::string(60, '\0'));
  const struct {
    const char* what;
    std::vector<trace::TraceRecord> records;
    std::string says;
  } cases[] = {
      {"no_run", {}, "Nothing to show yet: no scene has been traced."},
      {"no_picture", {traced("A.POV", "")}, "This trace wrote no picture."},
      {"missing", {traced("A.POV", "A.png")}, "A.png was not written by this trace."},
      {"undecodable", {traced("A.POV", "BAD.png")}, "BAD.png cannot be shown:"},
      {"openexr", {traced("A.POV", "DEEP.exr")}, "DEEP.exr is an OpenEXR picture,"},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    const int beeps = backend.beeps();
    session.last_run.records = c.records;
    backend.key(Key::F6);
    expect_box({Key::Enter});
    play();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "ADVICE");
    EXPECT_EQ(boxes[0].rows.at(0), c.says);
    EXPECT_EQ(boxes[0].beeps_before, beeps + 1);
    EXPECT_EQ(backend.hand_overs(), 0) << "the panel stays on the screen";
    EXPECT_EQ(ui.active(), ui.loaded("Orvalis2"));
  }
}

// F6 shows a picture as a trace's only while it is the file that trace wrote. A scene that
// failed or was skipped, whose picture from an earlier run is on disk, gets an ADVICE naming
// that picture's time instead; so does a picture changed since. The fault this prevents: an
// old picture passed off as this run's.
TEST_F(ToolsPreview, APictureTheTraceDidNotWriteIsNotShownAsItsOwn) {
  const char* tz = std::getenv("TZ");
  const std::optional<std::string> saved_tz = tz ? std::optional<std::string>(tz) : std::nullopt;
  setenv("TZ", "UTC", 1);
  tzset();
  const timespec old_time[2] = {{981173106, 0}, {981173106, 0}};  // 2001-02-03 04:05:06 UTC
  write_picture(dir / "OLD.png", Format::Png, 8, 8);
  utimensat(AT_FDCWD, (dir / "OLD.png").c_str(), old_time, 0);
  trace::TraceRecord failed = traced("OLD.POV", "OLD.png");
  failed.exit_status = 1;
  failed.output_written = false;
  trace::TraceRecord skipped = failed;
  skipped.ending = trace::Ending::NotStarted;
  write_picture(dir / "NEW.png", Format::Png, 8, 8);
  const trace::TraceRecord changed = traced("NEW.POV", "NEW.png");
  write_picture(dir / "NEW.png", Format::Png, 16, 16);
  utimensat(AT_FDCWD, (dir / "NEW.png").c_str(), old_time, 0);
  write_picture(dir / "GONE.png", Format::Png, 8, 8);
  const trace::TraceRecord gone = traced("GONE.POV", "GONE.png");
  fs::remove(dir / "GONE.png");
  const struct {
    const char* what;
    trace::TraceRecord record;
    std::vector<std::string> rows;
  } cases[] = {
      {"failed, old picture",
       failed,
       {"OLD.png was not written by this trace.", "The file there is from 2001-02-03 04:05:06."}},
      {"skipped, old picture",
       skipped,
       {"OLD.png was not written by this trace.", "The file there is from 2001-02-03 04:05:06."}},
      {"changed since",
       changed,
       {"NEW.png has changed since this trace wrote it.",
        "The file there is from 2001-02-03 04:05:06."}},
      {"gone since", gone, {"GONE.png is gone since this trace."}},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    session.last_run.records = {c.record};
    backend.key(Key::F6);
    expect_box({Key::Enter});
    play();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "ADVICE");
    EXPECT_EQ(boxes[0].rows, c.rows);
    EXPECT_EQ(backend.hand_overs(), 0) << "nothing is drawn as this run's picture";
    EXPECT_TRUE(terminal.sent.empty());
  }
  if (saved_tz)
    setenv("TZ", saved_tz->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace orv::test
