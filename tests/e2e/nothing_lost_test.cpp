// Nothing the user has is lost, tried on the real program run as an ordinary user (65534,
// through setpriv, when the tests run as root) in a folder that user owns: each of the
// three writers (SAVE FILE, " Write .CFG", "Write .DEF") against targets the user protected
// or shares (a read-only file, a read-only folder, another owner's file, a link to a
// read-only file, a hard link); a scene the editor could not read; edits left unsaved.
// Before, the rename of the safe write replaced a read-only file all the same, and the
// editor saved its empty box over a scene it had failed to read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "panel_e2e.h"
#include "pty_terminal.h"
#include "test_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr const char* kKept = "The file on disk is unchanged.";

// The program where the ordinary user may run it: as root, a copy in a folder anyone may
// enter (the build tree may lie under /root).
const std::string& runnable_program() {
  static TempDir dir;
  static const std::string program = [] {
    if (::geteuid() != 0) return std::string(ORVALIS2_BIN);
    const fs::path copy = dir.path() / "orvalis2";
    fs::copy_file(ORVALIS2_BIN, copy);
    fs::permissions(dir.path(), static_cast<fs::perms>(0755));
    fs::permissions(copy, static_cast<fs::perms>(0755));
    return copy.string();
  }();
  return program;
}

// The working folder: POVRAY.DEF naming its scenes folder, ORVALIS2.CFG and one scene, all
// the ordinary user's.
class UserFolder {
 public:
  UserFolder() : work_(fs::canonical(dir_.path()) / "work") {
    fs::permissions(dir_.path(), static_cast<fs::perms>(0755));
    fs::create_directories(work_ / "scenes");
    put("POVRAY.DEF", def());
    put("ORVALIS2.CFG", kOldCfg);
    put("scenes/SCENE.POV", kOldScene);
    for (const auto& e : fs::recursive_directory_iterator(work_)) own(e.path());
    own(work_);
  }
  ~UserFolder() {
    std::error_code ec;
    fs::permissions(work_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(work_ / "scenes", fs::perms::owner_all, fs::perm_options::add, ec);
  }
  const fs::path& work() const { return work_; }
  std::string def() const {
    return "+l" + work_.string() + "/scenes \r\n+l" + work_.string() + "/scenes \r\n";
  }
  void put(const std::string& name, const std::string& bytes) const {
    dir_.write("work/" + name, bytes);
  }
  std::string read(const std::string& name) const { return dir_.read("work/" + name); }
  static void own(const fs::path& p) {
    if (::geteuid() == 0) (void)::lchown(p.c_str(), kNobody, kNobody);
  }

  static inline const std::string kOldCfg = [] {
    std::string cfg;
    for (int i = 0; i < 14; ++i) cfg += " old\r\n";
    return cfg + "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n";
  }();
  static inline const std::string kOldScene = "sphere { 0, 1 }\r\n";

 private:
  TempDir dir_;
  fs::path work_;
};

std::unique_ptr<PtyTerminal> start(const UserFolder& f) {
  std::string program = runnable_program();
  std::vector<std::string> args;
  if (::geteuid() == 0) {
    args = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program};
    program = "/usr/bin/setpriv";
  }
  auto t = std::make_unique<PtyTerminal>(PtyTerminal::Options{
      .program = program, .args = args, .cwd = f.work(), .env = {{"HOME", f.work().string()}}});
  if (const ::testing::AssertionResult shown = panel_shown(*t); !shown) {
    ADD_FAILURE() << shown.message();
    return nullptr;
  }
  return t;
}

// The editor's places (the editor stands at the top left).
constexpr Pos kSaveFile = {3, 6};
constexpr Pos kReturn = {3, 67};
constexpr Pos kText = {7, 2};

// A click on a list entry, and the screen settled after it.
bool click_entry_settled(PtyTerminal& t, int left, const std::string& name) {
  return click_entry(t, left, name) && t.settle();
}

// Opens SCENE.POV in the editor as a user does: the file list, Add, the work list, Edit.
// The caret ends at the start of the text.
::testing::AssertionResult open_editor(PtyTerminal& t, const std::string& name) {
  t.click(kSetPov.row, kSetPov.col);
  if (!t.wait_for_text("WORK FILES") || !t.settle())
    return ::testing::AssertionFailure() << "no work files form\n" << t.dump();
  if (!click_entry_settled(t, kFileListLeft, name))
    return ::testing::AssertionFailure() << "no " << name << " in the file list\n" << t.dump();
  t.click(kAdd.row, kAdd.col);
  t.settle();
  if (!click_entry_settled(t, kWorkListLeft, name))
    return ::testing::AssertionFailure() << "no " << name << " in the work list\n" << t.dump();
  t.click(kEdit.row, kEdit.col);
  if (!t.wait_for_text("SAVE FILE") || !t.settle())
    return ::testing::AssertionFailure() << "no editor\n" << t.dump();
  return ::testing::AssertionSuccess();
}

enum class Writer { Scene, Cfg, Def };
enum class Target { ReadOnlyFile, ReadOnlyFolder, OtherOwner, LinkToReadOnly, HardLink };

struct WriterCase {
  Writer writer;
  const char* name;
  const char* file;    // in the working folder
  const char* folder;  // the file's folder, "" for the working folder itself
  std::string (*written)(const UserFolder& f);  // what a write that works leaves
};
const WriterCase kWriters[] = {
    {Writer::Scene, "SaveFile", "scenes/SCENE.POV", "scenes",
     [](const UserFolder&) { return "X" + UserFolder::kOldScene; }},
    {Writer::Cfg, "WriteCfg", "ORVALIS2.CFG", "",
     [](const UserFolder&) {
       std::string cfg;  // the panel as it opens: each label one blank, no toggle checked
       for (int i = 0; i < 14; ++i) cfg += " \r\n";
       return cfg + "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n";
     }},
    {Writer::Def, "WriteDef", "POVRAY.DEF", "",
     [](const UserFolder&) { return std::string("+l \r\n+l \r\n"); }},
};

struct TargetCase {
  Target target;
  const char* name;
  const char* reason;  // on the row after the name; nullptr: the write works
};
const TargetCase kTargets[] = {
    {Target::ReadOnlyFile, "ReadOnlyFile", "Permission denied"},
    {Target::ReadOnlyFolder, "ReadOnlyFolder", "Permission denied: the folder "},
    {Target::OtherOwner, "OtherOwnersFile", "Permission denied"},
    {Target::LinkToReadOnly, "LinkToAReadOnlyFile", "Permission denied"},
    {Target::HardLink, "HardLink", nullptr},
};

void PrintTo(const WriterCase& w, std::ostream* out) { *out << w.name; }
void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

// Makes the writer's file into the target; answers the file whose bytes must stay (or
// change) and the other name of a hard link.
struct Made {
  fs::path real;
  fs::path other;
};
Made make_target(const UserFolder& f, const WriterCase& w, Target target) {
  const fs::path file = f.work() / w.file;
  const fs::path folder = f.work() / w.folder;
  switch (target) {
    case Target::ReadOnlyFile:
      fs::permissions(file, static_cast<fs::perms>(0444));
      return {file, {}};
    case Target::ReadOnlyFolder:
      fs::permissions(folder, static_cast<fs::perms>(0555));
      return {file, {}};
    case Target::OtherOwner:
      (void)::lchown(file.c_str(), 0, 0);
      fs::permissions(file, static_cast<fs::perms>(0644));
      return {file, {}};
    case Target::LinkToReadOnly: {
      const fs::path real = folder / ("REAL-" + file.filename().string());
      fs::rename(file, real);
      fs::permissions(real, static_cast<fs::perms>(0444));
      fs::create_symlink(real.filename(), file);
      UserFolder::own(file);
      return {real, {}};
    }
    case Target::HardLink: {
      const fs::path other = f.work() / ("OTHER-" + file.filename().string());
      fs::create_hard_link(file, other);
      return {file, other};
    }
  }
  return {file, {}};
}

// Presses the writer's button; for the panel's files says OK to the overwrite question.
::testing::AssertionResult press_write(PtyTerminal& t, Writer w) {
  switch (w) {
    case Writer::Scene:
      t.click(kText.row, kText.col);
      t.settle();
      t.type("X");
      t.settle();
      t.click(kSaveFile.row, kSaveFile.col);
      t.settle();
      return ::testing::AssertionSuccess();
    case Writer::Cfg:
      if (!click_text(t, "Write .CFG")) return ::testing::AssertionFailure() << t.dump();
      break;
    case Writer::Def:
      t.click(3, 25);  // LIBRARY PATHS: SET
      if (!t.wait_for_text("Write .DEF") || !t.settle() || !click_text(t, "Write .DEF"))
        return ::testing::AssertionFailure() << "no library paths form\n" << t.dump();
      break;
  }
  if (!t.wait_for_text("File already exists! Overwrite?"))
    return ::testing::AssertionFailure() << "no overwrite question\n" << t.dump();
  t.key("Tab");
  t.key("Enter");
  t.settle();
  return ::testing::AssertionSuccess();
}

class NothingLost : public ::testing::TestWithParam<std::tuple<WriterCase, TargetCase>> {};

TEST_P(NothingLost, AProtectedOrSharedFileIsNeverDamaged) {
  const auto& [w, c] = GetParam();
  if (c.target == Target::OtherOwner && ::geteuid() != 0)
    GTEST_SKIP() << "only root can give a file to another owner";
  UserFolder f;
  const Made made = make_target(f, w, c.target);
  const std::string old = f.read(fs::relative(made.real, f.work()));
  struct stat before {};
  ASSERT_EQ(::stat(made.real.c_str(), &before), 0);
  auto t = start(f);
  ASSERT_TRUE(t);
  if (w.writer == Writer::Scene) {
    ASSERT_TRUE(open_editor(*t, "SCENE.POV"));
  }
  const int bells = t->bells();

  ASSERT_TRUE(press_write(*t, w.writer));

  const std::string name = w.writer == Writer::Scene ? "SCENE.POV:" : std::string(w.file) + ":";
  if (c.reason) {
    ASSERT_TRUE(t->wait_for_text(kKept)) << t->dump();
    EXPECT_TRUE(t->find_text("WARNING")) << t->dump();
    EXPECT_TRUE(t->find_text("Cannot write ")) << t->dump();
    EXPECT_TRUE(t->find_text(name)) << t->dump();
    EXPECT_TRUE(t->find_text(c.reason)) << t->dump();
    if (c.target == Target::ReadOnlyFolder) {
      EXPECT_TRUE(t->find_text("read-only")) << t->dump();
    }
    EXPECT_GT(t->bells(), bells) << "the warning beeps";
    EXPECT_EQ(f.read(fs::relative(made.real, f.work())), old);
  } else {
    if (w.writer != Writer::Scene) {
      EXPECT_TRUE(
          t->wait_for_text(w.writer == Writer::Cfg ? "CFG File written!" : "DEF File written!"))
          << t->dump();
    } else {
      ASSERT_TRUE(t->wait_for([&] { return f.read(w.file) != old; })) << t->dump();
    }
    EXPECT_EQ(f.read(w.file), w.written(f));
    EXPECT_EQ(f.read(fs::relative(made.other, f.work())), old) << "the other name keeps its bytes";
  }
  struct stat after {};
  ASSERT_EQ(::stat(made.real.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  if (c.target == Target::LinkToReadOnly) {
    EXPECT_TRUE(fs::is_symlink(f.work() / w.file));
  }
  // The program goes on: the box closes and the program still answers.
  t->key("Enter");
  t->settle();
  EXPECT_TRUE(t->alive());
  EXPECT_FALSE(t->find_text("WARNING")) << t->dump();
}

INSTANTIATE_TEST_SUITE_P(EachWriterAndTarget, NothingLost,
                         ::testing::Combine(::testing::ValuesIn(kWriters),
                                            ::testing::ValuesIn(kTargets)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// A scene the ordinary user may write but not read: the editor says it could not read it,
// and the save over it asks first. Cancel (first) leaves it; OK replaces it, keeping its
// mode. Before, the empty box went over the scene without a word.
TEST(NothingLostEditor, AnUnreadSceneIsReplacedOnlyWhenConfirmed) {
  if (::geteuid() == 0 && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv";
  UserFolder f;
  const fs::path scene = f.work() / "scenes/SCENE.POV";
  fs::permissions(scene, static_cast<fs::perms>(0200));
  auto t = start(f);
  ASSERT_TRUE(t);
  ASSERT_TRUE(open_editor(*t, "SCENE.POV") || t->find_text("Permission denied")) << t->dump();
  ASSERT_TRUE(t->wait_for_text("Permission denied")) << t->dump();
  t->key("Enter");
  ASSERT_TRUE(t->wait_for_no_text("Permission denied")) << t->dump();
  t->settle();
  t->click(kText.row, kText.col);
  t->type("X");
  t->settle();

  t->click(kSaveFile.row, kSaveFile.col);
  ASSERT_TRUE(t->wait_for_text("File could not be read! Overwrite?")) << t->dump();
  t->key("Enter");  // Cancel holds the focus
  ASSERT_TRUE(t->wait_for_no_text("Overwrite?")) << t->dump();
  t->settle();
  EXPECT_EQ(f.read("scenes/SCENE.POV"), UserFolder::kOldScene);

  t->click(kSaveFile.row, kSaveFile.col);
  ASSERT_TRUE(t->wait_for_text("File could not be read! Overwrite?")) << t->dump();
  t->key("Tab");
  t->key("Enter");
  ASSERT_TRUE(t->wait_for([&] { return f.read("scenes/SCENE.POV") == "X\r\n"; })) << t->dump();
  struct stat st {};
  ASSERT_EQ(::stat(scene.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0200u);
  EXPECT_EQ(st.st_uid, ::geteuid() == 0 ? kNobody : ::geteuid());
}

// Edits left unsaved: "Return to Control" asks first; Cancel keeps the editor and its text,
// OK goes back to the panel with the file as it was.
TEST(NothingLostEditor, UnsavedEditsAreKeptUnlessTheUserDiscardsThem) {
  UserFolder f;
  auto t = start(f);
  ASSERT_TRUE(t);
  ASSERT_TRUE(open_editor(*t, "SCENE.POV"));
  t->click(kText.row, kText.col);
  t->type("X");
  t->settle();
  t->click(kReturn.row, kReturn.col);
  ASSERT_TRUE(t->wait_for_text("Changes not saved! Discard?")) << t->dump();
  t->key("Enter");
  ASSERT_TRUE(t->wait_for_no_text("Discard?")) << t->dump();
  EXPECT_TRUE(shows_at(*t, kText.row, kText.col, "Xsphere")) << t->dump();
  t->click(kReturn.row, kReturn.col);
  ASSERT_TRUE(t->wait_for_text("Changes not saved! Discard?")) << t->dump();
  t->key("Tab");
  t->key("Enter");
  ASSERT_TRUE(t->wait_for_text("Orvalis 2.0")) << t->dump();
  EXPECT_EQ(f.read("scenes/SCENE.POV"), UserFolder::kOldScene);
}

// The box holds no more than the editor loads back: at the limit typing beeps and stops, so
// the file saved loads whole. Before, the box took 65,535 characters and the editor wrote
// files it could not load again.
TEST(NothingLostEditor, TypingStopsWhereTheFileWouldNoLongerLoadWhole) {
  UserFolder f;
  const std::string full(31995, 'a');  // with the CR LF a save adds, one short of 31998
  f.put("scenes/SCENE.POV", full + "\r\n");
  UserFolder::own(f.work() / "scenes/SCENE.POV");
  auto t = start(f);
  ASSERT_TRUE(t);
  ASSERT_TRUE(open_editor(*t, "SCENE.POV"));
  t->click(kText.row, kText.col);
  t->key("C-End");
  t->settle();
  const int bells = t->bells();
  t->type("bc");
  t->settle();
  EXPECT_EQ(t->bells(), bells + 1) << "the second character beeps";
  t->click(kSaveFile.row, kSaveFile.col);
  ASSERT_TRUE(t->wait_for([&] { return f.read("scenes/SCENE.POV").size() == 31998; })) << t->dump();
  EXPECT_EQ(f.read("scenes/SCENE.POV"), full + "b\r\n");
}

}  // namespace
}  // namespace orv::test
