// The player on the headless panel: the frames this trace wrote, in order, each key, and
// the frames it leaves out.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <filesystem>
#include <regex>

#include "panel_fixture.h"
#include "screen/picture_terminal.h"
#include "tools/player.h"
#include "trace/frames.h"
#include "trace/picture_size.h"

namespace orv::test {
namespace {

using screen::Key;

class Terminal : public screen::PictureTerminal {
 public:
  std::string sent;
  screen::Graphics ask() override { return {}; }
  void write(std::string_view bytes) override { sent += bytes; }
};

// The frame numbers the footers name, in the order they were drawn.
std::vector<int> frames_drawn(const std::string& sent) {
  std::vector<int> numbers;
  static const std::regex footer("frame ([0-9]+) \\(");
  for (auto it = std::sregex_iterator(sent.begin(), sent.end(), footer);
       it != std::sregex_iterator(); ++it)
    numbers.push_back(std::stoi((*it)[1]));
  return numbers;
}

class ToolsPlayer : public PanelFixture {
 protected:
  ToolsPlayer() { session.pictures = &terminal; }

  // Five frames of 8x6, each of its own grey; frame 3 an older run's.
  trace::TraceRecord five_frames() {
    trace::TraceRecord r;
    r.scene = "spin.pov";
    r.ending = trace::Ending::Exited;
    r.exit_status = 1;
    r.frames = trace::plan_frames({.first_frame = 1, .last_frame = 5}, "spin.tga",
                                  trace::profile(trace::Dialect::PovRay3));
    for (trace::Frame& f : r.frames->frames) {
      std::vector<unsigned char> rgb(8 * 6 * 3, static_cast<unsigned char>(40 * f.number));
      stbi_write_tga(f.file.c_str(), 8, 6, 3, rgb.data());
      f.after = trace::file_identity(f.file);
      f.written = f.number != 3;
    }
    return r;
  }

  Terminal terminal;
};

TEST_F(ToolsPlayer, EachKeyMovesAmongTheFramesThisTraceWrote) {
  const trace::TraceRecord r = five_frames();
  start();
  for (Key k : {Key::Right, Key::Right, Key::Left, Key::End, Key::Home, Key::Left}) backend.key(k);
  backend.type(" ");  // plays again
  backend.key(Key::Esc);
  // Only keys come: no wait passes, so no frame is due by itself.
  tools::play_frames(session, r, 12);
  // Frame 3 is an older run's: never shown. Left and Right wrap round.
  EXPECT_EQ(frames_drawn(terminal.sent), (std::vector<int>{1, 2, 4, 2, 5, 1, 5, 5}));
  EXPECT_NE(terminal.sent.find("paused - Space: play"), std::string::npos);
  EXPECT_NE(terminal.sent.find("12 frames a second"), std::string::npos);
  EXPECT_EQ(terminal.sent.rfind("\x1b[?1049l"), terminal.sent.size() - 8) << "the screen is left";
  EXPECT_FALSE(backend.handed_over());
  EXPECT_EQ(backend.beeps(), 0);
}

TEST_F(ToolsPlayer, NoFrameOfItsOwnIsAdvised) {
  trace::TraceRecord r = five_frames();
  for (trace::Frame& f : r.frames->frames) f.written = false;
  start();
  backend.probe([&] {
    EXPECT_TRUE(backend.shows("ADVICE"));
    EXPECT_TRUE(backend.shows("spin.pov has no frame this trace wrote"));
  });
  backend.key(Key::Enter);
  tools::play_frames(session, r, 12);
  EXPECT_EQ(terminal.sent, "");
  EXPECT_EQ(backend.beeps(), 1);
}

TEST_F(ToolsPlayer, AFrameChangedSinceItsTraceIsLeftOut) {
  const trace::TraceRecord r = five_frames();
  // Another picture in its place: a size of its own, whatever the clock's resolution.
  std::vector<unsigned char> rgb(16 * 16 * 3, 7);
  stbi_write_tga_with_rle = 0;
  stbi_write_tga("spin2.tga", 16, 16, 3, rgb.data());
  stbi_write_tga_with_rle = 1;
  const std::vector<const trace::Frame*> frames = tools::playable_frames(r);
  std::vector<int> numbers;
  for (const trace::Frame* f : frames) numbers.push_back(f->number);
  EXPECT_EQ(numbers, (std::vector<int>{1, 4, 5}));
}

TEST(ToolsPlayerFooter, NamesTheFrameAndTheRateAndFitsTheRow) {
  trace::Frame f;
  f.number = 7;
  f.file = "spin07.tga";
  EXPECT_EQ(tools::player_footer(f, 6, 12, 12, false, 200),
            "spin07.tga  frame 7 (7 of 12)  12 frames a second  Space: pause  Left/Right  "
            "Home/End  Esc: back");
  EXPECT_EQ(tools::player_footer(f, 6, 12, 12, false, 80).size(), 79u);
  f.file = "spin\x1b[2J07.tga";
  EXPECT_EQ(tools::player_footer(f, 0, 1, 5, true, 200).find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace orv::test
