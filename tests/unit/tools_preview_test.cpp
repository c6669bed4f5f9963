// The preview: pictures in the formats the tracer writes, decoded and drawn in each way a
// terminal may offer, shown through the panel's F6 and the results form's with a stand-in
// terminal that records what it was sent, and the advice for pictures that cannot be shown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "panel_fixture.h"
#include "screen/picture_terminal.h"
#include "tools/picture.h"
#include "trace/picture.h"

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
  std::string sent;
  int asked = 0;
  Graphics ask() override {
    ++asked;
    return graphics;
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
