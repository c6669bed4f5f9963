// The animation setting: ANIMATE.CFG read back and its damage named, and the F8 form that
// shows and stores it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "panel_fixture.h"
#include "persist/animate_cfg.h"
#include "replaced.h"

namespace orv::test {
namespace {

using persist::AnimationSettings;
using screen::Key;

// Parses what was just composed. No field of s has its default value, so a key lost on the way out
// or back would leave a default behind and fail the comparison. The clocks also cover a minus sign
// and a number that starts with its point.
TEST(AnimationSettingsFile, WrittenSettingsReadBack) {
  const AnimationSettings s{.on = true,
                            .first_frame = 5,
                            .last_frame = 240,
                            .first_clock = "-2.5",
                            .last_clock = ".75",
                            .subset_first = "7",
                            .subset_last = "12",
                            .cyclic = true,
                            .rate = 25};
  std::string why;
  // A refused parse gives an empty optional, which never equals a value, so this line fails on a
  // refusal as well as on a wrong field, and why then tells which.
  EXPECT_EQ(persist::parse_animation(persist::compose_animation(s), &why), s) << why;
  // Both subset boxes are empty in the defaults, which is valid; only one of the two being empty
  // is damage.
  EXPECT_EQ(persist::parse_animation(persist::compose_animation({}), &why), AnimationSettings{})
      << why;
  // Pins the exact bytes: the order of the keys, CR LF after each value, and empty values kept as
  // lines. The line numbers expected in the damage cases below follow from this order.
  EXPECT_EQ(persist::compose_animation({}),
            "animate=off\r\nfirst_frame=1\r\nlast_frame=12\r\nfirst_clock=0\r\nlast_clock=1\r\n"
            "subset_first=\r\nsubset_last=\r\ncyclic=no\r\nrate=12\r\n");
  // LF alone ends a line too.
  std::string lf = persist::compose_animation(s);
  // Searches from the start again after each erase and stops once no CR is left.
  for (std::size_t at = lf.find('\r'); at != std::string::npos; at = lf.find('\r')) lf.erase(at, 1);
  EXPECT_EQ(persist::parse_animation(lf, &why), s) << why;
}

// Damages a valid file in one place per case, so that the message can only come from that change.
TEST(AnimationSettingsFile, EachDamageIsNamed) {
  // The subset 3 to 4 lies inside the default frames 1 to 12, so changing one end breaks one rule:
  // 2 as the last frame comes before 3, and 13 lies past 12.
  const std::string good =
      persist::compose_animation({.on = true, .subset_first = "3", .subset_last = "4"});
  auto with = [&](const std::string& from, const std::string& to) {
    return replaced(good, from, to);
  };
  struct Case {
    std::string bytes;
    const char* why;
  };
  const Case cases[] = {
      {with("animate=on", "animate=yes"), "line 1: animate must be on or off"},
      {with("first_frame=1", "first_frame=-1"), "line 2: The first frame must be a whole number"},
      {with("last_frame=12", "last_frame=1234567"), "line 3: The last frame must be"},
      {with("last_frame=12", "last_frame=twelve"), "The last frame must be"},
      {with("last_frame=12", "last_frame=1"), "The last frame must come after the first"},
      {with("first_clock=0", "first_clock=1e3"), "line 4: The first clock must be a decimal"},
      {with("last_clock=1", "last_clock=1 +I/etc/passwd"), "The last clock must be a decimal"},
      {with("last_clock=1", "last_clock="), "The last clock must be a decimal"},
      {with("last_clock=1", "last_clock=1."), "The last clock must be a decimal"},
      {with("last_clock=1", "last_clock=-"), "The last clock must be a decimal"},
      {with("last_clock=1", "last_clock=."), "The last clock must be a decimal"},
      {with("last_clock=1", "last_clock=1.2.3"), "The last clock must be a decimal"},
      {with("last_clock=1", "last_clock=--1"), "The last clock must be a decimal"},
      {with("last_clock=1", "last_clock=1234567890"), "The last clock must be a decimal"},
      {with("subset_first=3", "subset_first=x"), "The subset's first frame must be"},
      {with("subset_last=4", "subset_last="), "both its first and its last frame"},
      {with("subset_last=4", "subset_last=2"), "must not come before its first"},
      {with("subset_last=4", "subset_last=13"), "within frames 1 to 12"},
      {with("subset_first=3", "subset_first=0"), "within frames 1 to 12"},
      {with("cyclic=no", "cyclic=1"), "line 8: cyclic must be yes or no"},
      {with("rate=12", "rate=0"), "line 9: The rate must be a whole number"},
      {with("rate=12", "rate=61"), "The rate must be"},
      {with("rate=12", "speed=12"), "line 9: unknown key speed"},
      {with("rate=12", "cyclic=no"), "line 9: cyclic given twice"},
      {with("rate=12\r\n", ""), "no rate line"},
      {with("first_clock=0", "first_clock=0\x1b[2J"), "holds a control character"},
      {good + "garbage\r\n", "line 10: not key=value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string error;
    EXPECT_FALSE(persist::parse_animation(c.bytes, &error));
    // Looks for a part of the message, since a case may give the line number, the reason or both.
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

class AnimationForm : public PanelFixture {
 protected:
  // Starts the panel, presses F8 and returns the form that is then loaded. The reference is good
  // only while that form stays loaded; after closing it, fetch the form again. It throws because
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  screen::Form& open() {
    start();
    backend.key(Key::F8);
    play();
    screen::Form* f = ui.loaded("Animate");
    if (!f) throw std::runtime_error("F8 did not open the animation form");
    return *f;
  }
};

// Follows the settings from the controls to ANIMATE.CFG and back into a newly loaded form.
TEST_F(AnimationForm, ReturnStoresTheFileAndTheNextLoadShowsIt) {
  screen::Form& f = open();
  EXPECT_FALSE(ui.loaded("Orvalis2")->visible) << "the panel waits underneath";
  EXPECT_EQ(f.option("Still_Opt").value, 1);
  // The two options are set as a pair, one off and the other on, as the reopened form is later
  // expected to show them.
  f.option("Still_Opt").value = 0;
  f.option("Frames_Opt").value = 1;
  f.textbox("LastFr_Txt").set_text("24");
  f.textbox("SubFirst_Txt").set_text("3");
  f.textbox("SubLast_Txt").set_text("9");
  f.check("Cyc_Chk").value = 1;
  f.textbox("Rate_Txt").set_text("6");
  click("Animate", "RTC_Cmd");
  play();
  EXPECT_EQ(ui.loaded("Animate"), nullptr);
  EXPECT_EQ(ui.active(), ui.loaded("Orvalis2"));
  std::string why;
  const auto stored = persist::parse_animation(read("ANIMATE.CFG"), &why);
  ASSERT_TRUE(stored) << why;
  // The fields not named here keep their defaults, so this also checks that the untouched boxes,
  // the first frame and both clocks, were stored unchanged.
  EXPECT_EQ(*stored, (AnimationSettings{.on = true,
                                        .last_frame = 24,
                                        .subset_first = "3",
                                        .subset_last = "9",
                                        .cyclic = true,
                                        .rate = 6}));
  // The first form was unloaded above, so f must not be used from here on and the values are read
  // from a new one.
  backend.key(Key::F8);
  play();
  screen::Form& again = *ui.loaded("Animate");
  EXPECT_EQ(again.option("Frames_Opt").value, 1);
  EXPECT_EQ(again.textbox("LastFr_Txt").text(), "24");
  EXPECT_EQ(again.textbox("SubLast_Txt").text(), "9");
  EXPECT_EQ(again.check("Cyc_Chk").value, 1);
  EXPECT_EQ(again.textbox("Rate_Txt").text(), "6");
  EXPECT_EQ(backend.beeps(), 0);
}

TEST_F(AnimationForm, ABadValueIsRefusedAndTheFormStaysWithTheFocusOnIt) {
  struct Case {
    const char* box;
    const char* value;
    const char* says;
    bool focus_moves;  // a value wrong alone puts the focus on its box
  };
  // The last two values are wrong only beside another box: a last frame of 1 does not come after
  // the default first frame 1, and a subset start of 4 has no end. No focus is checked for those.
  const Case cases[] = {
      {"FirstClk_Txt", "zero", "The first clock must be a decimal number", true},
      {"Rate_Txt", "100", "The rate must be a whole number", true},
      {"LastFr_Txt", "1", "The last frame must come after the first.", false},
      {"SubFirst_Txt", "4", "A subset needs both its first and its last frame", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    screen::Form& f = open();
    f.textbox(c.box).set_text(c.value);
    click("Animate", "RTC_Cmd");
    // The probe is placed before Enter because it has to see the message while it is still up;
    // Enter then dismisses it.
    backend.probe([&] { EXPECT_TRUE(backend.shows(c.says)); });
    backend.key(Key::Enter);
    play();
    ASSERT_NE(ui.loaded("Animate"), nullptr) << "the form stays";
    if (c.focus_moves) {
      EXPECT_EQ(ui.loaded("Animate")->focus()->name(), c.box);
    }
    // Checked in each round, so a file written by an earlier case would show here too.
    EXPECT_FALSE(std::filesystem::exists(dir / "ANIMATE.CFG"));
    backend.key(Key::Esc);
    play();
    // open() starts the panel anew in the next round, so this round's panel is unloaded first.
    ui.unload("Orvalis2");
  }
}

TEST_F(AnimationForm, ADamagedFileIsAdvisedAndShowsOnePicturePerScene) {
  // The file says animate=on, so the form showing the still option below proves that the damaged
  // file's settings were dropped as a whole, not just the bad line.
  std::string damaged = persist::compose_animation({.on = true});
  // 13 is the length of "last_frame=12", so the whole entry is replaced and its CR LF stays.
  damaged.replace(damaged.find("last_frame=12"), 13, "last_frame=x");
  write("ANIMATE.CFG", damaged);
  start();
  backend.key(Key::F8);
  backend.probe([&] {
    EXPECT_TRUE(backend.shows("ADVICE"));
    EXPECT_TRUE(
        backend.shows("ANIMATE.CFG is damaged (line 3: The last frame must be a whole number"));
    EXPECT_TRUE(backend.shows("One picture per scene is traced until it is saved again."));
  });
  backend.key(Key::Enter);
  play();
  screen::Form& f = *ui.loaded("Animate");
  EXPECT_EQ(f.option("Still_Opt").value, 1);
  EXPECT_EQ(f.option("Frames_Opt").value, 0);
  // Esc leaves without storing: the damaged file stays as it was.
  backend.key(Key::Esc);
  play();
  EXPECT_EQ(ui.loaded("Animate"), nullptr);
  EXPECT_EQ(read("ANIMATE.CFG"), damaged);
  std::string why;
  // Unlike parse_animation, read_animation hands back settings even for a damaged file, here with
  // the animation off, and gives the reason through why.
  EXPECT_FALSE(persist::read_animation("ANIMATE.CFG", &why).on);
  EXPECT_NE(why.find("damaged"), std::string::npos);
}

TEST_F(AnimationForm, WithoutFfmpegTheVideoControlSaysItIsNotInstalled) {
  // A folder holding no ffmpeg is all of PATH.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Must come before open(), so that the form finds no ffmpeg when it fills in its caption.
  setenv("PATH", dir.c_str(), 1);
  // Puts PATH back when the test ends, also when open() throws, so that later tests in this
  // process do not run with the temporary folder as their PATH.
  struct Restore {
    std::string path;
    ~Restore() { setenv("PATH", path.c_str(), 1); }
  } restore{path};
  screen::Form& f = open();
  EXPECT_EQ(f.label("Video_Lbl").caption, "ffmpeg is not installed: no video can be made.");
  click("Animate", "Video_Cmd");
  backend.probe([&] {
    EXPECT_TRUE(backend.shows("ADVICE"));
    EXPECT_TRUE(backend.shows("ffmpeg is not installed: no video can be made."));
  });
  backend.key(Key::Enter);
  play();
  EXPECT_EQ(backend.beeps(), 1);
  // The refusal leaves the form open and active.
  EXPECT_EQ(ui.active(), ui.loaded("Animate"));

  // With one there (any executable of that name), the control says what it makes; with
  // nothing traced yet, the button says so.
  write("ffmpeg", "#!/bin/sh\nexit 0\n");
  // The file needs its execute permission to count as a program on PATH.
  std::filesystem::permissions(dir / "ffmpeg", std::filesystem::perms::owner_all);
  backend.key(Key::Esc);
  play();
  screen::Form& again = open();
  EXPECT_EQ(again.label("Video_Lbl").caption, "Makes NAME.mp4 of the last run's frames.");
  click("Animate", "Video_Cmd");
  // With ffmpeg found, the button gets as far as looking for a traced run, and the message changes
  // accordingly.
  backend.probe([&] { EXPECT_TRUE(backend.shows("No animation has been traced yet:")); });
  backend.key(Key::Enter);
  play();
}

TEST_F(AnimationForm, HelpOnF1) {
  open();
  backend.key(Key::F1);
  backend.probe([&] {
    EXPECT_TRUE(backend.shows("ANIMATION Help"));
    EXPECT_TRUE(backend.shows("Clock value gives way."));
  });
  backend.key(Key::Enter);
  play();
  // Closing the help returns to the form, not to the panel underneath.
  EXPECT_EQ(ui.active(), ui.loaded("Animate"));
}

}  // namespace
}  // namespace orv::test
