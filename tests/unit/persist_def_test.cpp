/*
 * Checks POVRAY.DEF, which holds two directories, each written as "+l", the directory, one blank
 * and CR LF. compose_def makes these bytes from the text of two boxes, and parse_def takes the
 * first two items back, less their first two characters and trailing blanks. read_def adds the
 * file: nullopt when there is none, empty directories and a reason when it cannot be read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "persist/povray_def.h"
#include "unprivileged.h"

namespace orv::persist {
namespace {

namespace fs = std::filesystem;

struct ComposeCase {
  const char* include_box;
  const char* image_box;
  const char* bytes;
};

// Leading blanks go, trailing ones stay, and one more blank is always added: three after
// /usr/share/povray become four. A box of blanks alone counts as empty, and a comma is written
// without quotes.
TEST(PersistDefCompose, GivesExactBytes) {
  const ComposeCase cases[] = {
      {"", "", "+l \r\n+l \r\n"},
      {"C:\\POV\\INCLUDE", "C:\\POV\\SCENES", "+lC:\\POV\\INCLUDE \r\n+lC:\\POV\\SCENES \r\n"},
      {"   /usr/share/povray   ", "  /home/u", "+l/usr/share/povray    \r\n+l/home/u \r\n"},
      {"   ", "/a,b", "+l \r\n+l/a,b \r\n"},
      {"\t/x", "/y", "+l\t/x \r\n+l/y \r\n"},  // only blanks are leading blanks
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compose_def(c.include_box, c.image_box), c.bytes)
        << c.include_box << '|' << c.image_box;
  }
}

struct RoundTripCase {
  const char* include_box;
  const char* image_box;
  DefDirs dirs;
};

TEST(PersistDefRoundTrip, ReadsBackWhatWasWritten) {
  const RoundTripCase cases[] = {
      {"", "", {"", ""}},
      {"   /usr/share/povray   ",
       "   /home/u/my scenes   ",
       {"/usr/share/povray", "/home/u/my scenes"}},
      // The comma cuts the first directory; the rest of line 1 is the
      // second item, which loses its first two characters like any other.
      {"C:\\POV,INCLUDE", "C:\\POV\\SCENES", {"C:\\POV", "CLUDE"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_def(compose_def(c.include_box, c.image_box)), c.dirs) << c.include_box;
  }
}

struct ParseCase {
  const char* name;
  const char* bytes;
  DefDirs dirs;
};

// The first two characters are dropped whatever they are, and an item of two or fewer gives an
// empty directory. Quotes come off before that cut, so "+l/a,b" in quotes gives /a,b.
TEST(PersistDefParse, FilesNotMadeByTheWriter) {
  const ParseCase cases[] = {
      {"empty file", "", {"", ""}},
      {"one line", "+l/a \r\n", {"/a", ""}},
      {"short items", "+\r\nx", {"", ""}},
      {"two-character items", "+l\r\n+l\r\n", {"", ""}},
      {"other option letters", "XY/a\r\nZZ/b\r\n", {"/a", "/b"}},
      {"empty first line", "\r\n+l/b \r\n", {"", "/b"}},
      {"lines ended by LF", "+l/a \n+l/b \n", {"/a", "/b"}},
      {"quoted directory", "\"+l/a,b\"\r\n+l/c\r\n", {"/a,b", "/c"}},
      {"more than two lines", "+l/a\r\n+l/b\r\n+l/c\r\n", {"/a", "/b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_def(c.bytes), c.dirs) << c.name;
}

class PersistDefRead : public ::testing::Test {
 protected:
  // Static because it runs as the initializer of dir_, while the fixture is still being built.
  // file_ is made from dir_ and must stay declared after it.
  static fs::path make_dir() {
    std::string templ = (fs::temp_directory_path() / "orv-def-XXXXXX").string();
    const char* made = ::mkdtemp(templ.data());
    if (made == nullptr) throw std::runtime_error("cannot make a temporary directory");
    return made;
  }
  // The file stripped of all permissions can still be deleted, since that takes write permission
  // on the directory, not on the file.
  ~PersistDefRead() override { fs::remove_all(dir_); }

  fs::path dir_ = make_dir();
  fs::path file_ = dir_ / "POVRAY.DEF";
};

TEST_F(PersistDefRead, MissingFileChangesNothing) {
  // The old text must be gone after the call, so that a caller who checks the string does not
  // report an earlier failure.
  std::string error = "stale";
  EXPECT_EQ(read_def(file_, &error), std::nullopt);
  EXPECT_EQ(error, "");
  fs::create_directory(file_);  // a directory of that name is no file either
  EXPECT_EQ(read_def(file_, &error), std::nullopt);
  // The name has to be free before the dangling link can take it.
  fs::remove(file_);
  fs::create_symlink("gone", file_);
  EXPECT_EQ(read_def(file_, &error), std::nullopt);
}

TEST_F(PersistDefRead, ReadsTheFileAndLinksToIt) {
  std::ofstream(dir_ / "real", std::ios::binary) << compose_def("  /inc  ", "/pov");
  fs::create_symlink("real", file_);
  std::string error = "stale";
  EXPECT_EQ(read_def(file_, &error), (DefDirs{"/inc", "/pov"}));
  EXPECT_EQ(error, "");
}

TEST_F(PersistDefRead, UnreadableFileGivesEmptyDirectoriesAndTheReason) {
  if (!orv::test::run_here_or_unprivileged()) return;  // permissions do not stop root
  std::ofstream(file_, std::ios::binary) << compose_def("/inc", "/pov");
  // The file exists but even its owner cannot open it. The result then holds a value, two empty
  // directories, which a caller can tell from the nullopt of a missing file.
  fs::permissions(file_, fs::perms::none);
  std::string error;
  EXPECT_EQ(read_def(file_, &error), (DefDirs{"", ""}));
  EXPECT_EQ(error, "Cannot read " + file_.string() + ": Permission denied");
}

}  // namespace
}  // namespace orv::persist
