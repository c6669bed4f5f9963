// replace_file() against the file system's own protection, run as an ordinary user (a
// forked child that has given up root, or the test itself when it is not root): a file the
// user could not write in place is never replaced, though the folder would allow the
// rename; a writable file in a read-only folder is refused and the folder named; the
// replacement keeps the old file's owner, group and mode.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "persist/atomic_file.h"

namespace orv::persist {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void put(const fs::path& file, const std::string& bytes, mode_t mode) {
  std::ofstream(file, std::ios::binary) << bytes;
  fs::permissions(file, static_cast<fs::perms>(mode));
}

struct stat stat_of(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) throw std::runtime_error("no " + file.string());
  return st;
}

// What one replacement said: whether it wrote, and its message.
struct Outcome {
  bool written = false;
  std::string error;
};

// Runs replace_file() as the ordinary user 65534 (group 65534, and the supplementary
// groups given): in a child that drops root, or here when the test already runs as an
// ordinary user (whose ids the folder then has).
Outcome replace_as_ordinary_user(const fs::path& target, const std::string& bytes,
                                 const std::vector<gid_t>& groups = {}) {
  if (::geteuid() != 0) {
    Outcome out;
    out.written = replace_file(target, bytes, &out.error);
    return out;
  }
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::setgroups(groups.size(), groups.data()) != 0 ||
        ::setresgid(kNogroup, kNogroup, kNogroup) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
      ::_exit(3);
    std::string error;
    const bool written = replace_file(target, bytes, &error);
    const ssize_t sent = ::write(pipe_fds[1], error.data(), error.size());
    ::_exit(sent == static_cast<ssize_t>(error.size()) && written ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  Outcome out;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    out.error.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
    throw std::runtime_error("the child could not become an ordinary user");
  out.written = WEXITSTATUS(status) == 0;
  return out;
}

// A folder the ordinary user owns, under a parent anyone may enter.
class UserFolder {
 public:
  UserFolder() {
    std::string templ = (fs::temp_directory_path() / "orv-perm-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = templ;
    fs::permissions(path_, static_cast<fs::perms>(0755));
  }
  ~UserFolder() {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(path_, ec))
      if (e.is_directory() && !e.is_symlink())
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Gives the entry to the ordinary user (when running as root; otherwise it is ours).
  void own(const fs::path& p) const {
    if (::geteuid() == 0 && ::lchown(p.c_str(), kNobody, kNogroup) != 0)
      throw std::runtime_error("cannot give " + p.string() + " away");
  }

 private:
  fs::path path_;
};

const std::string kOld = "+lold \r\n+lkeep \r\n";
const std::string kNew = "+lnew \r\n+l \r\n";

struct Case {
  const char* name;
  // Sets the target up in a writable folder `dir` owned by the user: returns the name to
  // write and the file whose bytes must be checked.
  std::function<fs::path(const UserFolder& f, const fs::path& dir)> make;
  bool written;
  std::string reason;  // after "Cannot write NAME: "; "" when written
  bool needs_root = false;
};

TEST(PersistPermissions, AFileTheUserCouldNotWriteIsNeverReplaced) {
  const Case cases[] = {
      {"read-only file",
       [](const UserFolder& f, const fs::path& d) {
         put(d / "F", kOld, 0444);
         f.own(d / "F");
         return d / "F";
       },
       false, "Permission denied"},
      {"read-only folder, writable file",
       [](const UserFolder& f, const fs::path& d) {
         put(d / "F", kOld, 0644);
         f.own(d / "F");
         fs::permissions(d, static_cast<fs::perms>(0555));
         return d / "F";
       },
       false, "Permission denied: the folder {dir} is read-only"},
      {"another owner's file, not writable by others",
       [](const UserFolder&, const fs::path& d) {
         put(d / "F", kOld, 0644);  // stays root's
         return d / "F";
       },
       false, "Permission denied", true},
      {"link to a read-only file",
       [](const UserFolder& f, const fs::path& d) {
         put(d / "REAL", kOld, 0444);
         f.own(d / "REAL");
         fs::create_symlink("REAL", d / "F");
         f.own(d / "F");
         return d / "F";
       },
       false, "Permission denied"},
      {"writable file with a second hard link",
       [](const UserFolder& f, const fs::path& d) {
         put(d / "F", kOld, 0640);
         f.own(d / "F");
         fs::create_hard_link(d / "F", d / "OTHER");
         return d / "F";
       },
       true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) {
      std::cout << "[ skipped  ] " << c.name << ": only root can make a file of another owner\n";
      continue;
    }
    UserFolder folder;
    const fs::path dir = folder.path() / "work";
    fs::create_directory(dir);
    folder.own(dir);
    const fs::path target = c.make(folder, dir);
    const fs::path real = fs::canonical(target);
    const struct stat before = stat_of(real);
    const bool link = fs::is_symlink(target);

    const Outcome out = replace_as_ordinary_user(target, kNew);

    EXPECT_EQ(out.written, c.written) << out.error;
    std::string reason = c.reason;
    if (const auto at = reason.find("{dir}"); at != std::string::npos)
      reason.replace(at, 5, dir.string());
    EXPECT_EQ(out.error, c.written ? "" : "Cannot write " + target.string() + ": " + reason);
    const fs::path now = fs::canonical(target);
    EXPECT_EQ(slurp(now), c.written ? kNew : kOld);
    const struct stat after = stat_of(now);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(fs::is_symlink(target), link) << "a link stays a link";
    if (fs::exists(dir / "OTHER")) {
      // The replacement stands under the name written; the other name keeps the old bytes.
      EXPECT_EQ(slurp(dir / "OTHER"), kOld);
    }
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_FALSE(e.path().filename().string().starts_with(".")) << "left behind: " << e.path();
  }
}

// Root may write any file, as with any editor: a read-only file of another user is
// replaced, keeping its owner, group and mode, where before the replacement became root's.
TEST(PersistPermissions, RootKeepsTheOwnerGroupAndModeOfAnotherUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can write a file of another owner";
  UserFolder folder;
  const fs::path file = folder.path() / "F";
  for (const mode_t mode : {0444u, 0640u, 02755u}) {
    put(file, kOld, 0644);
    folder.own(file);  // before the mode: a change of owner clears the set-id bits
    fs::permissions(file, static_cast<fs::perms>(mode));
    std::string error;
    ASSERT_TRUE(replace_file(file, kNew, &error)) << error;
    const struct stat st = stat_of(file);
    EXPECT_EQ(slurp(file), kNew);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNogroup);
    EXPECT_EQ(st.st_mode & 07777, mode) << "the set-group-id bit survives the change of owner";
  }
}

// A file shared by a group (root:4242 0664) saved by another member of that group stays
// in the group, where setting owner and group in one call lost both (the owner cannot be
// kept by an ordinary user) and left the file nobody:nogroup, locking the other members
// out. A writer outside the group cannot give the file that group: it becomes its own.
TEST(PersistPermissions, AMemberOfTheFilesGroupKeepsTheGroupThoughNotTheOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another owner and group";
  constexpr gid_t kShared = 4242;
  const struct {
    const char* what;
    std::vector<gid_t> groups;
    gid_t gid_after;
  } cases[] = {
      {"member", {kShared}, kShared},
      {"member_of_several", {100, kShared}, kShared},
      {"not_a_member", {}, kNogroup},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UserFolder folder;
    folder.own(folder.path());
    const fs::path file = folder.path() / "SHARED.POV";
    put(file, kOld, 0664);
    ASSERT_EQ(::chown(file.c_str(), 0, kShared), 0);
    fs::permissions(file, static_cast<fs::perms>(0664));
    // Group write lets the member write the file; for the others it is world-writable too.
    if (c.groups.empty()) fs::permissions(file, static_cast<fs::perms>(0666));
    const mode_t mode = c.groups.empty() ? 0666 : 0664;
    const Outcome out = replace_as_ordinary_user(file, kNew, c.groups);
    ASSERT_TRUE(out.written) << out.error;
    const struct stat st = stat_of(file);
    EXPECT_EQ(slurp(file), kNew);
    EXPECT_EQ(st.st_uid, kNobody) << "the owner cannot be kept by an ordinary user";
    EXPECT_EQ(st.st_gid, c.gid_after);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

// The settings files are read up to 64 KiB; a larger one is refused with its reason, not
// read whole at every panel load.
TEST(PersistSettingsFile, AFileOverTheLimitIsRefused) {
  UserFolder folder;
  const fs::path file = folder.path() / "POVRAY.DEF";
  const struct {
    std::size_t size;
    bool read;
  } cases[] = {{0, true},
               {kSettingsFileLimit, true},
               {kSettingsFileLimit + 1, false},
               {10 * kSettingsFileLimit, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    put(file, std::string(c.size, 'x'), 0644);
    std::string error;
    const auto bytes = read_settings_file(file, &error);
    EXPECT_EQ(bytes.has_value(), c.read);
    EXPECT_EQ(error,
              c.read ? "" : "Cannot read " + file.string() + ": File too large (more than 64 KiB)");
    if (bytes) {
      EXPECT_EQ(bytes->size(), c.size);
    }
  }
}

// What a name that is no regular file is called in a message.
TEST(PersistSettingsFile, ANameThatIsNoRegularFileIsToldAsWhatItIs) {
  UserFolder folder;
  const fs::path d = folder.path();
  fs::create_directory(d / "DIR");
  ASSERT_EQ(::mkfifo((d / "PIPE").c_str(), 0600), 0);
  const struct {
    fs::path name;
    const char* reason;
  } cases[] = {
      {d / "DIR", "Is a directory"}, {d / "PIPE", "Is a named pipe"}, {"/dev/null", "Is a device"}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(read_settings_file(c.name, &error));
    EXPECT_EQ(error, "Cannot read " + c.name.string() + ": " + c.reason);
    EXPECT_FALSE(replace_file(c.name, "x", &error));
    EXPECT_EQ(error, "Cannot write " + c.name.string() + ": " + c.reason);
  }
  EXPECT_TRUE(fs::is_directory(d / "DIR"));
  EXPECT_TRUE(fs::is_fifo(d / "PIPE"));
}

}  // namespace
}  // namespace orv::persist
