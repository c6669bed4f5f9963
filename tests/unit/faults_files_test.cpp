// The program's three file writers, POVRAY.DEF ("Write .DEF" on the library paths form),
// ORVALIS2.CFG (" Write .CFG" on the panel) and a scene file (the editor's SAVE FILE),
// driven through their forms against real file-system faults: a full disk (a small file
// system mounted for the test), a read-only folder, a name that is a directory; and the
// cases that must work: a name that is a symbolic link, a scene file changed on disk while
// the editor holds it. A failed write leaves the old file as it was, leaves no temporary
// file and tells the user why; the program goes on.
//
// The disk-full and read-only cases that an injected failure stands in for are tested with
// each form (forms_dirpath_test, shell_config_test, tools_editor_test); these use the real
// thing where the machine allows it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../soak/soak_support.h"
#include "panel_fixture.h"
#include "persist/atomic_file.h"
#include "shell/messages.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using screen::Key;

enum class Writer { Def, Cfg, Scene };

struct WriterInfo {
  const char* name;
  const char* file;  // relative to the working folder
  const char* form;  // the form that stays in front after the write
};
constexpr WriterInfo kWriters[] = {
    {"POVRAY.DEF", "POVRAY.DEF", "Dirpath"},
    {"ORVALIS2.CFG", "ORVALIS2.CFG", "Orvalis2"},
    {"scene file", "scenes/SCENE.POV", "Filexxx"},
};
const WriterInfo& info(Writer w) { return kWriters[static_cast<int>(w)]; }

const std::string kOldScene = "A\r\nB\r\n";
// The editor's text after "X" is typed at its start, as a save writes it.
const std::string kEditedScene = "X" + kOldScene;

std::string old_cfg() {
  std::string cfg;
  for (int i = 0; i < 14; ++i) cfg += " old" + std::to_string(i) + "\r\n";
  for (int i = 0; i < 6; ++i) cfg += "1\r\n";
  return cfg;
}

// A message box as the user saw it: the fixture's record of it, and the screen's rows.
struct BoxSeen : Box {
  std::string screen;
};

// Where the working folder lives for one case.
enum class Medium { Plain, SmallDisk, ReadOnly };

// Sets the folder up on the medium asked for: a 64 KiB file system filled to the last
// block, or a read-only view of the folder (a read-only mount, which stops root too, or
// without mounts the folder's write permission, which does not). What cannot be had on
// this machine is said in skip (the case is skipped) or note (a stand-in is used).
class Folder {
 public:
  Folder(fs::path dir, Medium medium) : dir_(std::move(dir)), medium_(medium) {
    if (medium_ != Medium::SmallDisk) return;
    if (::mount("orvalis-small", dir_.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
      skip = std::string("cannot mount a small file system here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    fs::current_path(dir_);  // into the new file system
  }
  ~Folder() {
    persist::set_io_hooks_for_testing({});
    std::error_code ec;
    if (chmodded_) {
      fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
      fs::permissions(dir_ / "scenes", fs::perms::owner_all, fs::perm_options::add, ec);
    }
    if (mounted_) {
      fs::current_path(dir_.parent_path(), ec);
      ::umount2(dir_.c_str(), MNT_DETACH);
      fs::current_path(dir_, ec);
    }
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Once the files are in place: fill the disk, or take away the right to write.
  void seal() {
    if (medium_ == Medium::SmallDisk && mounted_) fill();
    if (medium_ == Medium::ReadOnly) make_read_only();
  }
  // What the failure is called, as strerror says it.
  std::string reason() const {
    switch (medium_) {
      case Medium::SmallDisk:
        return "No space left on device";
      case Medium::ReadOnly:
        return mounted_ ? "Read-only file system" : "Permission denied";
      default:
        return {};
    }
  }

  std::string skip, note;

 private:
  void fill() {
    const int fd = ::open((dir_ / "FILLER").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, 'f');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
  }
  void make_read_only() {
    if (::geteuid() != 0) {
      fs::permissions(dir_, static_cast<fs::perms>(0555));
      fs::permissions(dir_ / "scenes", static_cast<fs::perms>(0555));
      chmodded_ = true;
      return;
    }
    if (::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) == 0) {
      if (::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
        mounted_ = true;
        fs::current_path(dir_);
        return;
      }
      ::umount2(dir_.c_str(), MNT_DETACH);
    }
    // Root writes anywhere and this machine allows no mount: the temporary file cannot be
    // made, as in a folder without write permission.
    note =
        "running as root without mounts: the read-only folder is simulated by a "
        "failing mkstemp (EACCES)";
    persist::set_io_hooks_for_testing({.mkstemp = [](char*) {
      errno = EACCES;
      return -1;
    }});
  }

  fs::path dir_;
  Medium medium_;
  bool mounted_ = false;
  bool chmodded_ = false;
};

// One program and its working folder, fresh for each case.
class Program : public PanelFixture {
 public:
  void TestBody() override {}
  using PanelFixture::backend;
  using PanelFixture::dir;
  using PanelFixture::read;
  using PanelFixture::ui;
  using PanelFixture::write;

  fs::path folder() const { return fs::weakly_canonical(dir); }
  // The scene directory is a full path, as the directory list gives it.
  std::string def_bytes() const {
    return "+l" + folder().string() + "/include \r\n+l" + folder().string() + "/scenes \r\n";
  }
  void put_files() {
    write("POVRAY.DEF", def_bytes());
    write("ORVALIS2.CFG", old_cfg());
    write("scenes/SCENE.POV", kOldScene);
    write("include/COLORS.INC", "");
  }

  // Brings up the writer's form ready to write: a directory typed on the library paths
  // form, the panel as it loads, or the scene open in the editor with "X" typed at its
  // start (and renamed when asked).
  void open(Writer w, const std::string& rename_to = "") {
    start();
    if (w == Writer::Def) {
      click("Orvalis2", "SetPath_Cmd");
      play();
      click("Dirpath", "InDir_Sel_Txt");
      backend.type("/new/inc");
    } else if (w == Writer::Scene) {
      click("Orvalis2", "SetPov_Cmd");
      play();
      const screen::Rect line = where("Filepath", "File_Cmb");
      backend.click(line.row, line.col + 1);  // the work list's edit line
      backend.type("SCENE.POV");
      click("Filepath", "Fil_Ed_Cmd");
      play();
      ASSERT_NE(ui.loaded("Filexxx"), nullptr) << "the editor did not open";
      const screen::Rect text = where("Filexxx", "Text1");
      backend.click(text.row + 1, text.col + 1);
      backend.type("X");
      if (!rename_to.empty()) {
        click("Filexxx", "Command6");
        backend.type(rename_to).key(Key::Enter);
      }
    }
    play();
  }

  // Presses the writer's button, says OK to the overwrite question when one comes, looks at
  // every box and closes it. The boxes seen, in order.
  std::vector<BoxSeen> press_write(Writer w, bool asks_first) {
    static const char* const buttons[][2] = {
        {"Dirpath", "WriteDef_Cmd"}, {"Orvalis2", "WrCfg_Lbl"}, {"Filexxx", "Command7"}};
    const auto& [form, button] = buttons[static_cast<int>(w)];
    click(form, button);
    std::vector<BoxSeen> seen;
    if (asks_first) look(seen, {Key::Tab, Key::Enter});
    look(seen, {Key::Esc});  // which closes an OK box, and does nothing in a form
    play();
    return seen;
  }

 private:
  // Unlike the fixture's expect_box, finds nothing when no box is open: a save that works
  // opens none.
  void look(std::vector<BoxSeen>& seen, std::vector<Key> answer) {
    backend.probe([this, &seen] {
      const screen::Form* box = ui.active();
      if (!box || !box->modal) return;
      BoxSeen one;
      one.title = box->caption;
      one.beeps_before = backend.beeps();
      for (int i = 1; box->find("Row" + std::to_string(i)); ++i)
        one.rows.push_back(box->label("Row" + std::to_string(i)).caption);
      for (int r = 0; r < screen::kRows; ++r) one.screen += backend.row_text(r) + "\n";
      seen.push_back(one);
    });
    for (Key k : answer) backend.key(k);
  }
};

// Every entry under a folder, with each file's bytes ("<dir>" for a directory, "-> x" for a
// link), to compare a folder before and after.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    if (e.is_symlink())
      out[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      out[name] = "<dir>";
    else
      out[name] = persist::read_file(e.path(), nullptr).value_or("<unreadable>");
  }
  return out;
}

struct FailCase {
  Writer writer;
  const char* directory = nullptr;  // the target is a directory of this name
  const char* rename_to = nullptr;  // the editor's RENAME answer, to reach it
};

// Runs each write on the medium and checks it failed cleanly. Answers the reason the
// medium could not be had, empty when every case ran; a caller that dropped it would pass
// a case that never ran, so the compiler refuses that.
[[nodiscard]] std::string expect_clean_failures(Medium medium, const std::vector<FailCase>& cases) {
  for (const FailCase& c : cases) {
    SCOPED_TRACE(info(c.writer).name);
    Program p;
    Folder folder(p.dir, medium);
    if (!folder.skip.empty()) return folder.skip;
    p.put_files();
    if (c.directory) {
      fs::remove(c.directory);
      p.write(std::string(c.directory) + "/KEEP", "kept");
    }
    p.open(c.writer, c.rename_to ? c.rename_to : "");
    folder.seal();
    static bool noted = false;
    if (!folder.note.empty() && !std::exchange(noted, true))
      std::cout << "[ note     ] " << folder.note << "\n";
    const std::string reason = c.directory ? "Is a directory" : folder.reason();
    const auto before = contents(p.folder());
    const int beeps = p.backend.beeps();

    const bool asks = c.writer != Writer::Scene && fs::is_regular_file(info(c.writer).file);
    const std::vector<BoxSeen> boxes = p.press_write(c.writer, asks);

    EXPECT_EQ(boxes.size(), asks ? 2u : 1u);
    if (boxes.empty()) continue;
    const BoxSeen& warning = boxes.back();
    EXPECT_EQ(warning.title, shell::msg::kWarning);
    const std::string first = warning.rows.empty() ? "" : warning.rows[0];
    EXPECT_EQ(first.rfind("Cannot write ", 0), 0u) << first;
    std::string joined;
    for (const std::string& row : warning.rows) joined += (joined.empty() ? "" : " ") + row;
    EXPECT_NE(joined.find(": " + reason), std::string::npos) << joined;
    EXPECT_NE(warning.screen.find(reason), std::string::npos) << "the reason shows in the box\n"
                                                              << warning.screen;
    EXPECT_EQ(warning.beeps_before, p.backend.beeps()) << "the warning's beep came first";
    EXPECT_EQ(p.backend.beeps(), beeps + static_cast<int>(boxes.size()));
    // Nothing changed in the folder: the old file, the directory, no temporary file.
    EXPECT_EQ(contents(p.folder()), before);
    // The program goes on with the same form in front.
    const screen::Form* front = p.ui.active();
    EXPECT_EQ(front ? front->name() : "nothing", info(c.writer).form);
  }
  return {};
}

const std::vector<FailCase> kEveryWriter = {{Writer::Def}, {Writer::Cfg}, {Writer::Scene}};

TEST(FaultsFiles, AFullDiskKeepsTheOldFileAndSaysWhy) {
  const std::string skip = expect_clean_failures(Medium::SmallDisk, kEveryWriter);
  if (!skip.empty()) GTEST_SKIP() << skip;
}

TEST(FaultsFiles, AReadOnlyFolderKeepsTheOldFileAndSaysWhy) {
  const std::string skip = expect_clean_failures(Medium::ReadOnly, kEveryWriter);
  if (!skip.empty()) GTEST_SKIP() << skip;
}

// POVRAY.DEF as a directory is a case of forms_dirpath_test.
TEST(FaultsFiles, ANameThatIsADirectoryIsLeftAsItWas) {
  const std::string skip = expect_clean_failures(
      Medium::Plain, {{Writer::Cfg, "ORVALIS2.CFG"}, {Writer::Scene, "scenes/OLD", "old"}});
  if (!skip.empty()) GTEST_SKIP() << skip;
}

// A name that is a symbolic link: the file it points to gets the new bytes, the link stays,
// and nothing else appears.
TEST(FaultsFiles, WritingThroughALinkReplacesItsTargetAndKeepsTheLink) {
  struct Case {
    Writer writer;
    const char* link;
    const char* points_to;  // relative to the link's directory
    const char* written;    // the message of a write that worked, nullptr for none
  };
  const Case cases[] = {
      {Writer::Def, "POVRAY.DEF", "real/DEFAULTS", "DEF File written!"},
      {Writer::Cfg, "ORVALIS2.CFG", "real/PANEL", "CFG File written!"},
      {Writer::Scene, "scenes/SCENE.POV", "../real/SCENE", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(info(c.writer).name);
    Program p;
    p.put_files();
    const fs::path link = p.folder() / c.link;
    const fs::path target = (link.parent_path() / c.points_to).lexically_normal();
    fs::create_directories(target.parent_path());
    fs::rename(link, target);
    fs::create_symlink(c.points_to, link);
    const std::string old = p.read(fs::relative(target, p.folder()));
    p.open(c.writer);

    const std::vector<BoxSeen> boxes = p.press_write(c.writer, c.writer != Writer::Scene);

    ASSERT_EQ(boxes.size(), c.written ? 2u : 0u);
    if (c.written) {
      EXPECT_EQ(boxes.back().rows, std::vector<std::string>{c.written});
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), c.points_to);
    const std::string now = p.read(fs::relative(target, p.folder()));
    EXPECT_NE(now, old);
    const std::string expected[] = {"+l/new/inc \r\n+l \r\n", now, kEditedScene};
    EXPECT_EQ(now, expected[static_cast<int>(c.writer)]);
    if (c.writer == Writer::Cfg) {
      EXPECT_EQ(soak::cfg_problem(now), "");
    }
    EXPECT_EQ(soak::temporary_files_under(p.folder()), std::vector<fs::path>{});
  }
}

// Another program changed the scene file while the editor had it open. The save writes the
// editor's text whole: nothing of the other content is left, however it was changed.
TEST(FaultsFiles, ASceneChangedOnDiskIsReplacedWholeByTheEditorsText) {
  const std::string other = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "// written meanwhile by another program\r\n";
    return s;
  }();
  struct Case {
    const char* how;
    void (*change)(const fs::path& file, const std::string& other);
  };
  const Case cases[] = {
      {"replaced by a rename",
       [](const fs::path& f, const std::string& o) {
         std::ofstream(f.string() + ".new", std::ios::binary) << o;
         fs::rename(f.string() + ".new", f);
       }},
      {"rewritten in place",
       [](const fs::path& f, const std::string& o) {
         std::ofstream(f, std::ios::binary | std::ios::trunc) << o;
       }},
      {"deleted", [](const fs::path& f, const std::string&) { fs::remove(f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Program p;
    p.put_files();
    p.open(Writer::Scene);
    ASSERT_NE(p.ui.loaded("Filexxx"), nullptr);
    const fs::path file = p.folder() / "scenes/SCENE.POV";
    c.change(file, other);

    EXPECT_EQ(p.press_write(Writer::Scene, false).size(), 0u) << "a save that works says nothing";
    EXPECT_EQ(p.read("scenes/SCENE.POV"), kEditedScene);
    EXPECT_EQ(soak::temporary_files_under(p.folder()), std::vector<fs::path>{});
    EXPECT_EQ(p.ui.active()->name(), "Filexxx");
  }
}

}  // namespace
}  // namespace orv::test
