/*
 * Checks the settings format that compose_cfg writes and parse_cfg reads: fourteen captions, then
 * six toggles as 1 or 0, one to a line ended by CR LF. Items are known only by their position, so
 * the tests dwell on what moves them, above all commas and quotes. They work on strings in memory,
 * except the last, which asks read_cfg for a file that is not there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persist/orvalis_cfg.h"

namespace orv::persist {
namespace {

// Captions carry a leading blank, which compose_cfg writes out and parse_cfg drops.
const CfgCaptions kPanelCaptions = {
    " 1  VGA 320x200", " t  Targa", " 0  Default", " 640", " 480", " On", " Off", " 3", " 30",
    " 9  Full",        " 25",       " 0.1",        " 0.9", " 1.0",
};
const CfgToggles kPanelToggles = {true, false, true, false, false, true};

TEST(PersistCfgCompose, PanelWithValues) {
  EXPECT_EQ(compose_cfg(kPanelCaptions, kPanelToggles),
            " 1  VGA 320x200\r\n t  Targa\r\n 0  Default\r\n 640\r\n 480\r\n On\r\n Off\r\n"
            " 3\r\n 30\r\n 9  Full\r\n 25\r\n 0.1\r\n 0.9\r\n 1.0\r\n"
            "1\r\n0\r\n1\r\n0\r\n0\r\n1\r\n");
}

TEST(PersistCfgCompose, EmptyCaptionsGiveFourteenEmptyLines) {
  std::string expected;
  for (int i = 0; i < 14; ++i) expected += "\r\n";
  for (int i = 0; i < 6; ++i) expected += "0\r\n";
  EXPECT_EQ(compose_cfg(CfgCaptions{}, CfgToggles{}), expected);
}

// The quotes open after the leading blanks and take in the trailing ones: three blanks and "a, b
// " keep the three blanks outside. Without a comma nothing is quoted.
TEST(PersistCfgCompose, CaptionWithCommaIsQuoted) {
  const struct {
    const char* caption;
    const char* line;
  } cases[] = {
      {" 1,5", " \"1,5\""},   {"1,5", "\"1,5\""}, {"   a, b  ", "   \"a, b  \""}, {",", "\",\""},
      {" a\"b,c", " a\"b,c"},  // a quote cannot be quoted: written as it stands
      {" 1.5", " 1.5"},       {" ", " "},
  };
  for (const auto& c : cases) {
    CfgCaptions captions;
    captions[13] = c.caption;
    const std::string bytes = compose_cfg(captions, CfgToggles{});
    const std::string line_14 = bytes.substr(13 * 2, bytes.find("\r\n", 13 * 2) - 13 * 2);
    EXPECT_EQ(line_14, c.line) << c.caption;
  }
}

TEST(PersistCfgRoundTrip, LoadAfterSaveGivesTheSameValues) {
  CfgCaptions captions = kPanelCaptions;
  captions[1] = " ";        // a caption of only the blank comes back empty
  captions[4] = " 480   ";  // trailing blanks are dropped
  captions[13] = " 1,5";    // kept whole by the quotes; nothing shifts
  captions[12] = "";
  const CfgValues values = parse_cfg(compose_cfg(captions, kPanelToggles));
  ASSERT_EQ(values.items.size(), kCfgItemCount);
  const std::vector<std::string> expected_captions = {
      "1  VGA 320x200", "",   "0  Default", "640", "480", "On", "Off", "3", "30",
      "9  Full",        "25", "0.1",        "",    "1,5",
  };
  for (std::size_t i = 0; i < kCfgCaptionCount; ++i)
    EXPECT_EQ(values.caption(i), expected_captions[i]) << i;
  for (std::size_t i = 0; i < kCfgToggleCount; ++i)
    EXPECT_EQ(values.toggle(i), kPanelToggles[i]) << i;
}

TEST(PersistCfgParse, UnquotedCommaShiftsLaterItems) {
  // A file holding the comma value unquoted, as a hand-made file might.
  std::string bytes;
  for (int i = 0; i < 13; ++i) bytes += " x\r\n";
  // The thirteen lines above are items 0 to 12. The comma splits this one into items 13 and 14, so
  // the first toggle reads "5" and the toggles in the file start at item 15. That makes 21 items,
  // and the last falls past the limit of twenty.
  bytes += " 1,5\r\n1\r\n1\r\n0\r\n0\r\n1\r\n1\r\n";
  const CfgValues values = parse_cfg(bytes);
  ASSERT_EQ(values.items.size(), kCfgItemCount);
  EXPECT_EQ(values.caption(13), "1");
  EXPECT_EQ(values.items[14], "5");
  EXPECT_EQ(values.toggle(0), std::nullopt);  // "5" leaves Vis_Chk alone
  EXPECT_EQ(values.toggle(1), true);          // each toggle takes the line above its own
  EXPECT_EQ(values.toggle(3), false);
  EXPECT_EQ(values.toggle(5), true);  // from line 19; line 20 is not read
}

// The last line counts without a line end, and an empty line is an item of its own. An item that
// is there but empty gives "", while one past the end gives nullopt.
TEST(PersistCfgParse, ShortFileGivesOnlyWhatItHolds) {
  const CfgValues values = parse_cfg(" a\r\n\r\n b");
  EXPECT_EQ(values.items, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(values.caption(2), "b");
  EXPECT_EQ(values.caption(3), std::nullopt);
  EXPECT_EQ(values.toggle(0), std::nullopt);
  EXPECT_TRUE(parse_cfg("").items.empty());
  EXPECT_EQ(values.caption(14), std::nullopt);  // no caption past the fourteenth
  EXPECT_EQ(values.toggle(6), std::nullopt);
}

TEST(PersistCfgParse, ReadsAtMostTwentyItems) {
  std::string bytes;
  for (int i = 0; i < 25; ++i) bytes += "1\r\n";
  EXPECT_EQ(parse_cfg(bytes).items.size(), kCfgItemCount);
}

// The text must match exactly: "01" and "1 " decide nothing. The third state, nullopt, is kept
// apart from false so that a damaged item does not read as off.
TEST(PersistCfgToggle, OnlyOneAndZeroDecide) {
  const struct {
    const char* item;
    std::optional<bool> state;
  } cases[] = {
      {"1", true},          {"0", false},        {"", std::nullopt},   {"01", std::nullopt},
      {"1 ", std::nullopt}, {"5", std::nullopt}, {"On", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(toggle_item(c.item), c.state) << c.item;
}

// A missing file is an error with a reason here, whereas read_def passes over it with an empty
// error.
TEST(PersistCfgRead, MissingFileIsReported) {
  std::string error;
  EXPECT_EQ(read_cfg("/nonexistent-dir/ORVALIS2.CFG", &error), std::nullopt);
  EXPECT_EQ(error, "Cannot read /nonexistent-dir/ORVALIS2.CFG: No such file or directory");
}

}  // namespace
}  // namespace orv::persist
