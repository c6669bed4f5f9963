// Only this run's pictures are shown as this run's, through the real program in a terminal:
// a run of four scenes with the stand-in tracer, one done, one failed with an earlier
// picture on disk, two skipped at the pause (one with an earlier picture, one without),
// and what TRACE RESULTS and F6 make of each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "panel_e2e.h"
#include "pty_terminal.h"
#include "test_support.h"

namespace orv::test {
namespace {

constexpr Pos kErrorOn{11, 66};
// TRACE RESULTS: the scene list's first entry row, and the columns of its outcome and its
// picture.
constexpr int kFirstScene = 3, kOutcomeCol = 18, kOutcomeWidth = 27, kPictureCol = 54,
              kPictureWidth = 23;

class E2EPictures : public PanelE2E {
 protected:
  // ORVALIS2.CFG with the output type "t  Targa" and everything else empty or off.
  void write_targa_cfg() const {
    std::string text;
    for (int line = 1; line <= 14; ++line)
      text += (line == 2 ? " t  Targa" : "") + std::string("\r\n");
    for (int line = 15; line <= 20; ++line) text += "0\r\n";
    dir_.write("ORVALIS2.CFG", text);
  }

  // A file from an earlier run, last written 2001-02-03 04:05:06 UTC.
  void old_picture(const std::string& name) const {
    dir_.write(name, "an earlier run's picture");
    const timespec times[2] = {{981173106, 0}, {981173106, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (cwd_ + "/" + name).c_str(), times, 0), 0);
  }
};

// The faults this prevents: a failed or skipped scene listed with the picture an earlier run
// left, F6 showing that picture as this run's, and a skipped scene with no picture called
// missing.
TEST_F(E2EPictures, OnlyAPictureTheTraceWroteIsShownAsItsOwn) {
  for (const char* name : {"A.POV", "B.POV", "C.POV", "D.POV"})
    dir_.write(std::string("scenes/") + name, "//\n");
  dir_.write("plan/A.POV", "ORVALIS_STANDIN_TGA=A.tga\n");
  dir_.write("plan/B.POV", "ORVALIS_STANDIN_STATUS=1\n");
  old_picture("B.tga");
  old_picture("C.tga");
  write_targa_cfg();
  start_with_standin({{"ORVALIS_STANDIN_PLAN", cwd_ + "/plan"}, {"TZ", "UTC"}});
  choose_work_files({"A.POV", "B.POV", "C.POV", "D.POV"});
  t().click(kLoadCfg.row, kLoadCfg.col);
  ASSERT_TRUE(t().wait_for([&] { return t().text_at(15, 6, 15) == pad(" t  Targa", 15); }))
      << t().dump();
  t().click(kErrorOn.row, kErrorOn.col);
  ASSERT_TRUE(t().wait_for([&] { return t().text_at(11, 58, 3) == "[X]"; })) << t().dump();
  t().settle();

  // A is done; B fails; Esc at B's pause skips C and D.
  t().click(kRayTrace.row, kRayTrace.col);
  ASSERT_TRUE(t().wait_for_text("A.POV done (1 of 4)", 10s)) << t().dump();
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_text("B.POV: povray exit status 1 (2 of 4)", 10s)) << t().dump();
  t().key("Esc");
  ASSERT_TRUE(t().wait_for_text("F5 shows the tracer's messages.", 10s)) << t().dump();
  EXPECT_TRUE(t().find_text("3 of 4 traces did not succeed:")) << t().dump();
  t().key("Enter");
  ASSERT_TRUE(t().wait_for_no_text("F5 shows")) << t().dump();
  EXPECT_EQ(dir_.read("B.tga"), "an earlier run's picture");

  t().key("F5");
  ASSERT_TRUE(t().wait_for_text("TRACE RESULTS")) << t().dump();
  ASSERT_TRUE(t().settle()) << t().dump();
  const std::string old_time = "The file there is from 2001-02-03 04:05:06.";
  const struct {
    const char* scene;
    const char* outcome;
    const char* picture;
    std::vector<std::string> advice;  // the ADVICE rows F6 gives; empty: the picture shows
  } rows[] = {
      {"A.POV", "done", "A.tga", {}},
      {"B.POV",
       "povray exit status 1",
       "B.tga (not written)",
       {"B.tga was not written by this trace.", old_time}},
      {"C.POV",
       "not started",
       "C.tga (not written)",
       {"C.tga was not written by this trace.", old_time}},
      {"D.POV", "not started", "D.tga (not written)", {"D.tga was not written by this trace."}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& r = rows[i];
    SCOPED_TRACE(r.scene);
    const int row = kFirstScene + static_cast<int>(i);
    EXPECT_EQ(t().text_at(row, 3, 5), r.scene) << t().dump();
    EXPECT_EQ(t().text_at(row, kOutcomeCol, kOutcomeWidth), pad(r.outcome, kOutcomeWidth))
        << t().dump();
    EXPECT_EQ(t().text_at(row, kPictureCol, kPictureWidth), pad(r.picture, kPictureWidth))
        << t().dump();

    t().click(row, 5);
    ASSERT_TRUE(t().wait_for_text(std::string("Messages of ") + r.scene)) << t().dump();
    t().settle();
    t().key("F6");
    if (r.advice.empty()) {
      ASSERT_TRUE(t().wait_for_text("Press any key to return to the panel.")) << t().dump();
      EXPECT_TRUE(t().find_text("A.tga  2x2")) << t().dump();
      t().settle();
      t().type("x");
    } else {
      ASSERT_TRUE(t().wait_for_text("ADVICE")) << t().dump();
      t().settle();
      const std::optional<Pos> first = t().find_text(r.advice[0]);
      ASSERT_TRUE(first) << t().dump();
      if (r.advice.size() > 1) {
        EXPECT_EQ(t().text_at(first->row + 1, first->col, static_cast<int>(r.advice[1].size())),
                  r.advice[1])
            << t().dump();
      } else {
        EXPECT_FALSE(t().find_text("The file there")) << t().dump();
      }
      t().key("Enter");
      ASSERT_TRUE(t().wait_for_no_text("ADVICE")) << t().dump();
    }
    ASSERT_TRUE(t().wait_for_text("TRACE RESULTS")) << t().dump();
    ASSERT_TRUE(t().settle()) << t().dump();
  }
}

}  // namespace
}  // namespace orv::test
