// The library paths form through the real program: choose both directories with the mouse,
// write POVRAY.DEF, return, and read them on the panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "panel_e2e.h"
#include "pty_terminal.h"
#include "test_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// The directory list's cells on the screen: below the form's caption row, left of the frame.
constexpr int kListTop = 7, kListBottom = 18, kListLeft = 2, kListWidth = 27;
// The text cells of the two boxes: rows 8 (include) and 11 (image).
constexpr int kBoxLeft = 50;
constexpr int kBoxWidth = 27;

// The screen cell of a directory list entry, found by its name.
std::optional<Pos> list_entry(const PtyTerminal& t, const std::string& name) {
  for (int row = kListTop; row <= kListBottom; ++row) {
    const std::string text = t.text_at(row, kListLeft, kListWidth);
    const std::size_t at = text.find(name);
    if (at == std::string::npos) continue;
    const std::size_t end = text.find_last_not_of(' ');
    if (end + 1 == at + name.size()) return Pos{row, kListLeft + static_cast<int>(at)};
  }
  return std::nullopt;
}

// Double-clicks a directory list entry.
void open_entry(PtyTerminal& t, const std::string& name) {
  const std::optional<Pos> entry = list_entry(t, name);
  ASSERT_TRUE(entry) << name << "\n" << t.dump();
  t.double_click(entry->row, entry->col + 1);
}

// What a text box shows of a path: its beginning, as much as fits.
std::string box_start(const std::string& path) {
  std::string shown = path.substr(0, kBoxWidth);
  shown.resize(kBoxWidth, ' ');
  return shown;
}

std::string last_14(const std::string& dir) {
  return dir.size() <= 14 ? dir : dir.substr(dir.size() - 14);
}

TEST(DirpathE2e, BothDirectoriesChosenByMouseReachTheFileAndThePanel) {
  TempDir dir;
  fs::create_directory(dir.path() / "include");
  fs::create_directory(dir.path() / "scenes");
  const std::string cwd = fs::canonical(dir.path()).string();
  PtyTerminal t({.cwd = dir.path()});
  ASSERT_TRUE(panel_shown(t));

  t.click(3, 25);  // the SET button beside the library paths
  ASSERT_TRUE(t.wait_for_text("LIBRARY PATHS")) << t.dump();
  t.settle();

  // Include: open "include", whose own list has no scenes beside it.
  ASSERT_TRUE(click_text(t, "Include")) << t.dump();
  t.settle();
  open_entry(t, "include");
  ASSERT_TRUE(t.wait_for([&] { return !list_entry(t, "scenes"); })) << t.dump();
  // Image: up to the working directory, then down into scenes.
  ASSERT_TRUE(click_text(t, "Image")) << t.dump();
  t.settle();
  open_entry(t, fs::path(cwd).filename().string());
  ASSERT_TRUE(t.wait_for([&] { return list_entry(t, "scenes").has_value(); })) << t.dump();
  open_entry(t, "scenes");
  ASSERT_TRUE(t.wait_for([&] { return !list_entry(t, "include"); })) << t.dump();
  t.settle();
  EXPECT_EQ(t.text_at(8, kBoxLeft, kBoxWidth), box_start(cwd + "/include")) << t.dump();
  EXPECT_EQ(t.text_at(11, kBoxLeft, kBoxWidth), box_start(cwd + "/scenes")) << t.dump();

  ASSERT_TRUE(click_text(t, "Write .DEF")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("DEF File written!")) << t.dump();
  t.settle();
  t.key("Enter");
  ASSERT_TRUE(t.wait_for_no_text("DEF File written!")) << t.dump();
  EXPECT_EQ(dir.read("POVRAY.DEF"), "+l" + cwd + "/include \r\n+l" + cwd + "/scenes \r\n");

  ASSERT_TRUE(click_text(t, "Return to Control")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("<< LIBRARY PATHS >>")) << t.dump();
  t.settle();
  EXPECT_EQ(t.text_at(3, 6, 14), last_14(cwd + "/include")) << t.dump();
  EXPECT_EQ(t.text_at(4, 6, 14), last_14(cwd + "/scenes")) << t.dump();

  ASSERT_TRUE(click_text(t, "EXIT")) << t.dump();
  EXPECT_EQ(t.wait_exit(), 0) << t.dump();
}

}  // namespace
}  // namespace orv::test
