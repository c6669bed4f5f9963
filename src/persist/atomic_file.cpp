#include "persist/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/descriptor.h"

namespace orv::persist {

namespace fs = std::filesystem;

namespace {

IoHooksForTesting& hooks() {
  static IoHooksForTesting installed;
  return installed;
}

int sys_mkstemp(char* name_template) {
  if (hooks().mkstemp) return hooks().mkstemp(name_template);
  return ::mkostemp(name_template, O_CLOEXEC);
}
ssize_t sys_write(int fd, const void* data, std::size_t size) {
  return hooks().write ? hooks().write(fd, data, size) : ::write(fd, data, size);
}
int sys_fsync(int fd) { return hooks().fsync ? hooks().fsync(fd) : ::fsync(fd); }
int sys_rename(const char* from, const char* to) {
  return hooks().rename ? hooks().rename(from, to) : ::rename(from, to);
}

std::string reason(int err) { return std::strerror(err); }

// Follows a chain of symbolic links to the file that is really to be
// written; a relative link is taken relative to the directory of the link.
// The result is the first name that is not a link (it may not exist yet).
std::optional<fs::path> resolve_links(const fs::path& name, std::string& why) {
  constexpr int kMaxHops = 40;  // as the kernel's own limit, against loops
  fs::path path = name;
  for (int hop = 0; hop < kMaxHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      why = reason(errno);
      return std::nullopt;
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const fs::path link = fs::read_symlink(path, ec);
    if (ec) {
      why = reason(ec.value());
      return std::nullopt;
    }
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  why = reason(ELOOP);
  return std::nullopt;
}

mode_t mode_for_new_file() {
  const mode_t mask = ::umask(0);  // the only way to read the umask
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string kind_of_non_regular(mode_t mode) {
  if (S_ISDIR(mode)) return reason(EISDIR);
  if (S_ISFIFO(mode)) return "Is a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "Is a device";
  if (S_ISSOCK(mode)) return "Is a socket";
  return "Not a regular file";
}

namespace {

// What the replacement takes over from the file it replaces: its permission bits, and its
// owner and group where the process may set them. A new file gets the default bits and the
// process's own owner.
struct OldFile {
  mode_t mode = 0;
  bool exists = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

// Refuses directories and other non-regular files, which renaming over would destroy or
// fail on, and a file the process could not have written in place: the rename needs only
// the folder's permission, so without this test a file made read-only would be replaced
// all the same and lose its protection. access() with the effective ids answers as an
// open for writing would: root may write any file, as with any editor.
std::optional<OldFile> old_file(const fs::path& file, std::string& why) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return OldFile{mode_for_new_file()};
    why = reason(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    why = kind_of_non_regular(st.st_mode);
    return std::nullopt;
  }
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
    why = reason(errno);
    return std::nullopt;
  }
  return OldFile{st.st_mode & 07777, true, st.st_uid, st.st_gid};
}

// Flushes a directory so a rename in it survives a crash. Some file systems
// cannot sync a directory; the rename is done by then, so this is not a
// failure to report.
void sync_directory(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  while (sys_fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

// The temporary file a replacement is written to. Unless it has been renamed
// over the target, it is closed and removed when this object goes, whatever
// step failed.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlink(name_.c_str());
  }

  // Each step answers 0 or the errno value of its failure.
  int create(const fs::path& final_name);
  int write_all(std::string_view bytes);
  int finish(const OldFile& old);
  int rename_to(const fs::path& final_name);

 private:
  std::string name_;
  int fd_ = -1;
};

// A hidden name in the target's directory, so the rename stays inside one
// file system and the file lists (which leave out dot names) never show it.
int TempFile::create(const fs::path& final_name) {
  const fs::path dir = final_name.parent_path();
  // Appended piece by piece: GCC 12 at -O2 warns falsely (-Wrestrict) on "." + name.
  std::string base = ".";
  base += final_name.filename().string();
  base += ".XXXXXX";
  std::string name = dir.empty() ? base : (dir / base).string();
  fd_ = sys_mkstemp(name.data());  // fills in the X's in place
  if (fd_ < 0) return errno;
  name_ = std::move(name);
  return 0;
}

int TempFile::write_all(std::string_view bytes) { return base::write_all(fd_, bytes, sys_write); }

int TempFile::finish(const OldFile& old) {
  // The owner first: a change of owner may clear the set-id bits the mode then restores.
  // Only root may give the file another owner; the others write a file of their own, as
  // the old file could not be kept theirs anyway. The group is kept apart from the owner:
  // the owner of a file may give it any group it belongs to, so a member of the old file's
  // group keeps the file in that group and the other members keep their access to it.
  if (old.exists && ::fchown(fd_, old.uid, old.gid) != 0 &&
      ::fchown(fd_, static_cast<uid_t>(-1), old.gid) != 0) {
  }
  if (::fchmod(fd_, old.mode) != 0) return errno;
  while (sys_fsync(fd_) != 0) {
    if (errno != EINTR) return errno;
  }
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

int TempFile::rename_to(const fs::path& final_name) {
  if (sys_rename(name_.c_str(), final_name.c_str()) != 0) return errno;
  name_.clear();
  return 0;
}

// The file itself may be written but no new file can be made beside it, so it cannot be
// replaced safely; the user learns which folder stops the write.
std::string read_only_folder(const fs::path& file, int err) {
  std::error_code ec;
  const fs::path dir = fs::absolute(file, ec).parent_path();
  return reason(err) + ": the folder " + dir.string() + " is read-only";
}

bool fail(const fs::path& target, const std::string& why, std::string* error) {
  if (error) *error = "Cannot write " + target.string() + ": " + why;
  return false;
}

}  // namespace

bool replace_file(const fs::path& target, std::string_view bytes, std::string* error) {
  std::string why;
  const auto final_name = resolve_links(target, why);
  if (!final_name) return fail(target, why, error);
  const auto old = old_file(*final_name, why);
  if (!old) return fail(target, why, error);

  TempFile temp;
  int err = temp.create(*final_name);
  if (err != 0 && old->exists && (err == EACCES || err == EPERM))
    return fail(target, read_only_folder(*final_name, err), error);
  if (err == 0) err = temp.write_all(bytes);
  if (err == 0) err = temp.finish(*old);
  if (err == 0) err = temp.rename_to(*final_name);
  if (err != 0) return fail(target, reason(err), error);

  const fs::path dir = final_name->parent_path();
  sync_directory(dir.empty() ? fs::path(".") : dir);
  return true;
}

bool file_exists(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return false;
  struct stat st {};
  const std::string path(name);
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

void read_fail(const fs::path& file, int err, std::string* error) {
  if (error) *error = "Cannot read " + file.string() + ": " + reason(err);
}

// Reads up to `limit` bytes from an open descriptor straight into out, the first read sized
// for the file's length (`expected`), later ones growing: no buffer on the stack, whose
// pages would stay resident. Answers 0 or the errno value.
int read_up_to(int fd, std::size_t limit, std::size_t expected, std::string& out) {
  std::size_t chunk = std::max<std::size_t>(expected + 1, 4096);
  while (out.size() < limit) {
    const std::size_t have = out.size();
    const std::size_t want = std::min(chunk, limit - have);
    out.resize(have + want);
    const ssize_t got = ::read(fd, out.data() + have, want);
    out.resize(have + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    chunk = std::min<std::size_t>(std::max(chunk, out.size()), 1u << 20);
  }
  return 0;
}

}  // namespace

std::optional<std::string> read_file(const fs::path& file, std::string* error, std::size_t limit) {
  // O_NONBLOCK keeps a FIFO or a device from holding the program at the open.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    read_fail(file, errno, error);
    return std::nullopt;
  }
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : 0;
  if (err == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (error) *error = "Cannot read " + file.string() + ": " + kind_of_non_regular(st.st_mode);
    return std::nullopt;
  }
  std::string content;
  if (err == 0)
    err = read_up_to(fd, limit, static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), content);
  ::close(fd);
  if (err != 0) {
    read_fail(file, err, error);
    return std::nullopt;
  }
  return content;
}

std::optional<std::string> read_settings_file(const fs::path& file, std::string* error) {
  std::optional<std::string> bytes = read_file(file, error, kSettingsFileLimit + 1);
  if (bytes && bytes->size() > kSettingsFileLimit) {
    if (error)
      *error = "Cannot read " + file.string() + ": " + reason(EFBIG) + " (more than " +
               std::to_string(kSettingsFileLimit / 1024) + " KiB)";
    return std::nullopt;
  }
  return bytes;
}

void set_io_hooks_for_testing(IoHooksForTesting hooks_to_use) { hooks() = std::move(hooks_to_use); }

bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace orv::persist
