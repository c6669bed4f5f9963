/*
 * Checks that replace_file either swaps in the whole new content or fails with the old file, its
 * mode and its folder as they were, and covers file_exists and read_file as well. Tests work on
 * real files in a TempDir of their own. Failures that are hard to stage come from
 * set_io_hooks_for_testing, which puts a lambda in place of one system call before replace_file
 * runs. Hooks stay set after the call, so the fixture clears them in TearDown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "persist/atomic_file.h"
#include "unprivileged.h"

namespace orv::persist {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer. The pointer
    // it returns leads into templ, so the name is copied to path_ before templ goes out of scope.
    std::string templ = (fs::temp_directory_path() / "orv-persist-XXXXXX").string();
    const char* made = ::mkdtemp(templ.data());
    if (made == nullptr) throw std::runtime_error("cannot make a temporary directory");
    path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    // ReadOnlyDirectoryKeepsOldFile leaves the directory at 0555, and entries cannot be deleted
    // from a directory without write permission, so the owner's rights come back first. The
    // error_code overloads keep a failed cleanup from throwing out of the destructor.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void put(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Directory iteration has no fixed order, so the names go into a set. Comparing the whole set also
// shows a temporary file left behind, as an extra name.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// stat follows symbolic links, so a link gives the mode of its target. The mask drops the file
// type bits and keeps the permission, set-id and sticky bits.
mode_t mode_of(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0);
  return st.st_mode & 07777;
}

class PersistReplaceFile : public ::testing::Test {
 protected:
  // The write hooks capture a local counter by reference, so one left set after its test would use
  // a dead variable.
  void TearDown() override { set_io_hooks_for_testing({}); }

  // Runs a replacement that must fail and checks that it left the old file
  // and nothing else.
  void expect_failure_keeps_old(const std::string& reason) {
    std::string error;
    EXPECT_FALSE(replace_file(file_, "new bytes", &error));
    EXPECT_EQ(error, "Cannot write " + file_.string() + ": " + reason);
    EXPECT_EQ(slurp(file_), kOld);
    EXPECT_EQ(mode_of(file_), 0640u);
    EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"POVRAY.DEF"});
  }

  // The mode is set outright so that the umask of whoever runs the tests has no say in it. It also
  // differs from the 0600 that mkstemp gives a new file, so a mode that was not carried over shows
  // up.
  void SetUp() override {
    put(file_, kOld);
    fs::permissions(file_, static_cast<fs::perms>(0640));
  }

  // The s suffix keeps the bytes after the embedded zero; a plain literal turned into a string
  // would stop there.
  const std::string kOld = "+lold \r\n+l\0keep \r\n"s;
  // Must stay declared before file_, whose initializer calls dir_.path().
  TempDir dir_;
  fs::path file_ = dir_.path() / "POVRAY.DEF";
};

TEST_F(PersistReplaceFile, ReplacesContentKeepingPermissionBits) {
  // 0444 has no write bit at all: the file must still be replaced and come out read-only again.
  for (const mode_t mode : {0640u, 0600u, 0755u, 0444u}) {
    fs::permissions(file_, static_cast<fs::perms>(mode));
    // Success must leave the caller's error string alone, not clear it.
    std::string error = "untouched";
    // The mode in decimal makes each round's bytes differ (0640 gives 416, 0600 gives 384), so a
    // round that wrote nothing cannot pass on the bytes of the one before.
    const std::string bytes = "+l/new\0 \r\n"s + std::to_string(mode);
    ASSERT_TRUE(replace_file(file_, bytes, &error)) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(slurp(file_), bytes);
    EXPECT_EQ(mode_of(file_), mode);
  }
  EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"POVRAY.DEF"});
}

TEST_F(PersistReplaceFile, NewFileGetsDefaultModeLessUmask) {
  // 0666 less 027 is 0640. The umask belongs to the whole process, so it is put back before the
  // first ASSERT, which could leave the test early.
  const mode_t old_mask = ::umask(027);
  const fs::path fresh = dir_.path() / "ORVALIS2.CFG";
  const bool written = replace_file(fresh, "", nullptr);
  ::umask(old_mask);
  ASSERT_TRUE(written);
  EXPECT_EQ(slurp(fresh), "");
  EXPECT_EQ(mode_of(fresh), 0640u);
}

// Each round must change the file at the end of the link and leave the link itself with its text
// unresolved. Renaming a new file over the link's own name would turn the link into a regular file
// and leave the target old.
TEST_F(PersistReplaceFile, WritesThroughSymbolicLinksKeepingThem) {
  fs::create_directory(dir_.path() / "real");
  const fs::path target = dir_.path() / "real" / "DEFS";
  put(target, "old");
  fs::permissions(target, static_cast<fs::perms>(0600));
  struct Link {
    fs::path name;
    fs::path points_to;
  };
  const Link links[] = {
      {dir_.path() / "relative", "real/DEFS"},  // relative to the link's directory
      {dir_.path() / "absolute", target},
      {dir_.path() / "chain", "relative"},  // a link to a link
  };
  // The order of the links matters: "chain" points to "relative", which the first round creates.
  for (const Link& link : links) {
    fs::create_symlink(link.points_to, link.name);
    const std::string bytes = "via " + link.name.filename().string();
    std::string error;
    ASSERT_TRUE(replace_file(link.name, bytes, &error)) << error;
    EXPECT_TRUE(fs::is_symlink(link.name));
    EXPECT_EQ(fs::read_symlink(link.name), link.points_to);
    EXPECT_EQ(slurp(target), bytes);
    EXPECT_EQ(mode_of(target), 0600u);
  }
  // The target's folder is checked too, so a temporary file left next to the target would be seen.
  EXPECT_EQ(names_in(dir_.path() / "real"), std::set<std::string>{"DEFS"});
}

TEST_F(PersistReplaceFile, DanglingLinkCreatesTheFileItNames) {
  const fs::path link = dir_.path() / "link";
  // "made" does not exist yet and is relative to the link's directory, so that is where the new
  // file must appear.
  fs::create_symlink("made", link);
  ASSERT_TRUE(replace_file(link, "bytes", nullptr));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(dir_.path() / "made"), "bytes");
}

TEST_F(PersistReplaceFile, RefusesADirectoryLeavingItAsItWas) {
  const fs::path subdir = dir_.path() / "SCENES";
  fs::create_directory(subdir);
  put(subdir / "A.POV", "scene");
  std::string error;
  EXPECT_FALSE(replace_file(subdir, "bytes", &error));
  EXPECT_EQ(error, "Cannot write " + subdir.string() + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(subdir));
  EXPECT_EQ(names_in(subdir), std::set<std::string>{"A.POV"});
  EXPECT_EQ(slurp(subdir / "A.POV"), "scene");
  // The extra parentheses stop the macro from taking the comma inside the braces as the end of an
  // argument.
  EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"POVRAY.DEF", "SCENES"}));
}

TEST_F(PersistReplaceFile, MissingDirectoryIsReported) {
  std::string error;
  const fs::path nowhere = dir_.path() / "none" / "POVRAY.DEF";
  EXPECT_FALSE(replace_file(nowhere, "x", &error));
  EXPECT_EQ(error, "Cannot write " + nowhere.string() + ": No such file or directory");
}

// A leads to B and B back to A, so resolving the path never reaches a file. The call must give up
// with an error and leave both links in place.
TEST_F(PersistReplaceFile, LinkLoopIsReported) {
  fs::create_symlink("B", dir_.path() / "A");
  fs::create_symlink("A", dir_.path() / "B");
  std::string error;
  EXPECT_FALSE(replace_file(dir_.path() / "A", "x", &error));
  EXPECT_EQ(error,
            "Cannot write " + (dir_.path() / "A").string() + ": Too many levels of symbolic links");
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "A"));
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "B"));
}

// A file that may be written in a folder where no file can be made: the reason says which
// folder stops the write, since the file's own permissions do not.
TEST_F(PersistReplaceFile, InjectedCreateFailureKeepsOldFile) {
  set_io_hooks_for_testing({.mkstemp = [](char*) {
    errno = EACCES;
    return -1;
  }});
  expect_failure_keeps_old("Permission denied: the folder " + dir_.path().string() +
                           " is read-only");
  // Running out of descriptors has nothing to do with the folder, so this reason comes without the
  // remark about it.
  set_io_hooks_for_testing({.mkstemp = [](char*) {
    errno = EMFILE;
    return -1;
  }});
  expect_failure_keeps_old("Too many open files");
}

TEST_F(PersistReplaceFile, InjectedWriteFailureKeepsOldFile) {
  // The first write gets some bytes out, the second finds the disk full.
  int calls = 0;
  set_io_hooks_for_testing(
      {.write = [&calls](int fd, const void* data, std::size_t size) -> ssize_t {
        if (++calls > 1) {
          errno = ENOSPC;
          return -1;
        }
        // "new bytes" is nine bytes long: the first call writes "new" and the second fails. The
        // replacement thus stops with a partly written file, which must be neither put in place
        // nor left in the folder.
        return ::write(fd, data, size < 3 ? size : 3);
      }});
  expect_failure_keeps_old("No space left on device");
}

// A failed fsync must stop the replacement even though every write succeeded, since the new bytes
// may not have reached the disk.
TEST_F(PersistReplaceFile, InjectedSyncFailureKeepsOldFile) {
  set_io_hooks_for_testing({.fsync = [](int) {
    errno = EIO;
    return -1;
  }});
  expect_failure_keeps_old("Input/output error");
}

// By now the new bytes are complete under another name, which must be cleaned up. The same EACCES
// that names the folder when creating the file fails gives the bare reason here.
TEST_F(PersistReplaceFile, InjectedRenameFailureKeepsOldFile) {
  set_io_hooks_for_testing({.rename = [](const char*, const char*) {
    errno = EACCES;
    return -1;
  }});
  expect_failure_keeps_old("Permission denied");
}

// A write that returns 0 sets no errno, so replace_file has to supply the input/output error
// itself. Retrying as after a short write would never end.
TEST_F(PersistReplaceFile, WriteWithoutProgressFailsInsteadOfLooping) {
  set_io_hooks_for_testing({.write = [](int, const void*, std::size_t) -> ssize_t { return 0; }});
  expect_failure_keeps_old("Input/output error");
}

TEST_F(PersistReplaceFile, ShortWritesAndInterruptionsStillWriteEverything) {
  int calls = 0;
  set_io_hooks_for_testing({
      .write = [&calls](int fd, const void* data, std::size_t size) -> ssize_t {
        // Odd calls are interrupted before writing anything, and even calls write at most two
        // bytes, so the writer must both repeat a call and go on from where the last one stopped.
        if (++calls % 2 == 1) {
          errno = EINTR;
          return -1;
        }
        return ::write(fd, data, size < 2 ? size : 2);
      },
      .fsync =
          [first = true](int fd) mutable {
            // True on the first call only, so the first fsync is interrupted and the repeated one
            // reaches the real call. The lambda is mutable because it changes its own captured
            // flag.
            if (std::exchange(first, false)) {
              errno = EINTR;
              return -1;
            }
            return ::fsync(fd);
          },
  });
  // These are 46 bytes, so 23 chunks of two and 46 calls to the write hook.
  const std::string bytes = "+l/usr/share/povray-3.7/include \r\n+l/home/u \r\n";
  ASSERT_TRUE(replace_file(file_, bytes, nullptr));
  EXPECT_EQ(slurp(file_), bytes);
  // Each two-byte chunk took one interrupted call and one that wrote.
  EXPECT_EQ(calls, static_cast<int>(2 * ((bytes.size() + 1) / 2)));
}

TEST_F(PersistReplaceFile, ReadOnlyDirectoryKeepsOldFile) {
  if (!orv::test::run_here_or_unprivileged()) return;  // permissions do not stop root
  // With 0555 no new file can be made beside POVRAY.DEF, though its own 0640 still lets the owner
  // write it. The real refusal must read the same as the injected one above.
  fs::permissions(dir_.path(), static_cast<fs::perms>(0555));
  expect_failure_keeps_old("Permission denied: the folder " + dir_.path().string() +
                           " is read-only");
}

// file_exists() looks in the current directory, so these tests move there.
class PersistFileExists : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  // Runs before dir_ is destroyed, so the process is not left standing in a deleted directory.
  void TearDown() override { fs::current_path(old_cwd_); }

  TempDir dir_;
  fs::path old_cwd_;
};

// A link counts when it leads to a regular file. A name with a slash is refused even where the
// path does lead to one, as with sub/INNER.DEF and ./POVRAY.DEF.
TEST_F(PersistFileExists, FindsOnlyRegularFilesOfThatExactName) {
  put("POVRAY.DEF", "x");
  fs::create_directory("ORVALIS2.CFG");
  fs::create_symlink("POVRAY.DEF", "LINKED.DEF");
  fs::create_symlink("missing", "DANGLING.DEF");
  fs::create_directory("sub");
  put("sub/INNER.DEF", "x");
  const struct {
    const char* name;
    bool exists;
  } cases[] = {
      {"POVRAY.DEF", true},     {"povray.def", false},   {"POVRAY.DE", false},
      {"LINKED.DEF", true},     {"DANGLING.DEF", false}, {"ORVALIS2.CFG", false},
      {"sub/INNER.DEF", false}, {"./POVRAY.DEF", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(file_exists(c.name), c.exists) << c.name;
}

TEST(PersistReadFile, ReadsBytesOrSaysWhyNot) {
  TempDir dir;
  const fs::path file = dir.path() / "F";
  // The zero byte, the CR LF and the 0xff would expose any handling as text, and the long tail a
  // read that stops after one small buffer.
  const std::string bytes = "a\0b\r\n\xff"s + std::string(200000, 'z');
  put(file, bytes);
  std::string error;
  EXPECT_EQ(read_file(file, &error), bytes);

  EXPECT_EQ(read_file(dir.path() / "none", &error), std::nullopt);
  EXPECT_EQ(error, "Cannot read " + (dir.path() / "none").string() + ": No such file or directory");
  EXPECT_EQ(read_file(dir.path(), &error), std::nullopt);
  EXPECT_EQ(error, "Cannot read " + dir.path().string() + ": Is a directory");

  // A limit reads only the head; a FIFO is refused at once instead of waited on.
  EXPECT_EQ(read_file(file, &error, 5), bytes.substr(0, 5));
  const fs::path fifo = dir.path() / "PIPE";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_file(fifo, &error), std::nullopt);
  EXPECT_EQ(error, "Cannot read " + fifo.string() + ": Is a named pipe");
}

}  // namespace
}  // namespace orv::persist
