#include "persist/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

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

// The permission bits the replacement gets: those of the old file, or the
// default for a new one. Refuses directories and other non-regular files,
// which renaming over would destroy or fail on.
std::optional<mode_t> mode_for(const fs::path& file, std::string& why) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return mode_for_new_file();
    why = reason(errno);
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    why = reason(EISDIR);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "Not a regular file";
    return std::nullopt;
  }
  return st.st_mode & 07777;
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
  int finish(mode_t mode);
  int rename_to(const fs::path& final_name);

 private:
  std::string name_;
  int fd_ = -1;
};

// A hidden name in the target's directory, so the rename stays inside one
// file system and the file lists (which leave out dot names) never show it.
int TempFile::create(const fs::path& final_name) {
  const fs::path dir = final_name.parent_path();
  // Built by appending: GCC 12 warns (-Wrestrict) on `"." + std::string`.
  std::string base(1, '.');
  base += final_name.filename().string();
  base += ".XXXXXX";
  std::string name = dir.empty() ? base : (dir / base).string();
  fd_ = sys_mkstemp(name.data());  // fills in the X's in place
  if (fd_ < 0) return errno;
  name_ = std::move(name);
  return 0;
}

int TempFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t done = sys_write(fd_, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (done == 0) return EIO;  // no progress and no reason: never loop on it
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return 0;
}

int TempFile::finish(mode_t mode) {
  if (::fchmod(fd_, mode) != 0) return errno;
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

bool fail(const fs::path& target, const std::string& why, std::string* error) {
  if (error) *error = "Cannot write " + target.string() + ": " + why;
  return false;
}

}  // namespace

bool replace_file(const fs::path& target, std::string_view bytes, std::string* error) {
  std::string why;
  const auto final_name = resolve_links(target, why);
  if (!final_name) return fail(target, why, error);
  const auto mode = mode_for(*final_name, why);
  if (!mode) return fail(target, why, error);

  TempFile temp;
  int err = temp.create(*final_name);
  if (err == 0) err = temp.write_all(bytes);
  if (err == 0) err = temp.finish(*mode);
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

// errno of a failure, or kNotRegular.
constexpr int kNotRegular = -1;

void read_fail(const fs::path& file, int err, std::string* error) {
  if (error)
    *error = "Cannot read " + file.string() + ": " +
             (err == kNotRegular ? std::string("Not a regular file") : reason(err));
}

// Reads up to `limit` bytes from an open descriptor; answers 0 or the errno value.
int read_up_to(int fd, std::size_t limit, std::string& out) {
  char buffer[65536];
  while (out.size() < limit) {
    const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit - out.size()));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return 0;
}

}  // namespace

std::optional<std::string> read_file(const fs::path& file, std::string* error,
                                     std::size_t limit) {
  // O_NONBLOCK keeps a FIFO or a device from holding the program at the open.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    read_fail(file, errno, error);
    return std::nullopt;
  }
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : 0;
  if (err == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
  if (err == 0 && !S_ISREG(st.st_mode)) err = kNotRegular;
  std::string content;
  if (err == 0) err = read_up_to(fd, limit, content);
  ::close(fd);
  if (err != 0) {
    read_fail(file, err, error);
    return std::nullopt;
  }
  return content;
}

void set_io_hooks_for_testing(IoHooksForTesting hooks_to_use) { hooks() = std::move(hooks_to_use); }

bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace orv::persist
