/*
 * Opens, makes and reads files and folders by path, refusing what the user does not own. The file
 * readers go through open_own, which opens first and then judges the descriptor with fstat, so the
 * checks, the size and the bytes all concern the same open file. read_from then fetches bytes at
 * explicit offsets, up to the size fstat gave. The folder functions check or make the places where
 * such files are kept. Nothing is remembered between calls; the offset added_to_own_file works
 * from belongs to its caller.
 */
#include "persist/private_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/descriptor.h"
#include "persist/atomic_file.h"

namespace orv::persist {
namespace {

namespace fs = std::filesystem;

// Closes the descriptor when the scope ends, so each early return after an open releases it.
// Copying is deleted because two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string owner_text(uid_t uid) { return "uid " + std::to_string(uid); }

// Opens an existing file to read by the rule above, with its status.
int open_own(const std::string& path, struct stat& st, std::string* why) {
  // O_NONBLOCK lets the open of a FIFO return at once, so the type check below can refuse it.
  // O_NOFOLLOW concerns only the last name in the path; links among the folders before it are
  // still followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (why)
      *why =
          path + ": " + (errno == ELOOP ? std::string("is a symbolic link") : std::strerror(errno));
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    if (why)
      *why = path + ": " +
             (!S_ISREG(st.st_mode) ? kind_of_non_regular(st.st_mode)
                                   : "owned by another user (" + owner_text(st.st_uid) + ")");
    ::close(fd);
    // Set after close, which may change errno itself. read_own_file_once tells Missing from
    // Refused by this value.
    errno = EPERM;  // it is there, but not to be taken
    return -1;
  }
  return fd;
}

// Gives fewer than `count` bytes when the file ends early: asked for 100 bytes of a file since cut
// to 60, it returns 60. nullopt means a read failed, with the cause in errno.
std::optional<std::string> read_from(int fd, std::size_t from, std::size_t count) {
  std::string out(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, out.data() + got, count - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

// Why the folder (a real path) or one above it could be steered by another user; empty
// when none can.
std::string unsafe_path(const fs::path& real) {
  const uid_t me = ::geteuid();
  // Climbs from the folder to the root: /home/u/run, /home/u, /home, /. The root is its own
  // parent, which ends the loop after it too was checked.
  for (fs::path p = real;; p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
      return "the folder " + p.string() + " cannot be used: " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return p.string() + " is no folder";
    if (st.st_uid != me && st.st_uid != 0)
      return "the folder " + p.string() + " is owned by another user (" + owner_text(st.st_uid) +
             ")";
    // Mode 1777 passes because of its sticky bit, while 0775 is refused, whoever belongs to the
    // group.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
      return "others may write in the folder " + p.string() + " (mode " + [&] {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string(mode);
      }() + ", no sticky bit)";
    if (p == p.parent_path()) break;
  }
  return {};
}

}  // namespace

std::optional<std::string> safe_folder(const std::string& path, std::string* why) {
  std::error_code ec;
  // canonical resolves every link and fails when the path does not exist, so unsafe_path climbs
  // the folders that really hold the target, not those the given path names.
  const fs::path real = fs::canonical(path, ec);
  if (ec) {
    *why = "the folder " + path + " cannot be used: " + ec.message();
    return std::nullopt;
  }
  if (std::string unsafe = unsafe_path(real); !unsafe.empty()) {
    *why = std::move(unsafe);
    return std::nullopt;
  }
  return real.string();
}

std::optional<std::string> make_private_folder(const std::string& parent, std::string_view prefix,
                                               std::string* why) {
  // mkdtemp replaces the six X in place, so after success `pattern` is the new folder's path.
  std::string pattern = parent + "/" + std::string(prefix) + "XXXXXX";
  // mkdtemp makes it 0700 whatever the umask, and never over anything already there.
  if (::mkdtemp(pattern.data()) == nullptr) {
    *why = "Cannot make a folder in " + parent + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return pattern;
}

bool is_private_folder(const std::string& path, std::string* why) {
  struct stat st {};
  // lstat looks at the entry itself; stat would report on a link's target and the link would go
  // unnoticed.
  if (::lstat(path.c_str(), &st) != 0) {
    *why = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *why = path + ": " + (S_ISLNK(st.st_mode) ? "is a symbolic link" : "is no folder");
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    *why = path + ": owned by another user (" + owner_text(st.st_uid) + ")";
    return false;
  }
  // All twelve mode bits are compared, so 01700 is refused as well as 0750.
  if ((st.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *why = path + ": mode " + mode + ", not 0700";
    return false;
  }
  return true;
}

bool create_new_file(const std::string& path, std::string_view bytes, std::string* why) {
  const Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    *why = "Cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // The file exists by now, perhaps with part of the bytes. It is removed on failure, since O_EXCL
  // would make another try at the same path fail on the remains.
  if (const int err = base::write_all(fd.get(), bytes); err != 0) {
    *why = "Cannot write " + path + ": " + std::strerror(err);
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

OwnFileRead read_own_file_once(const std::string& path, std::size_t most) {
  OwnFileRead r;
  struct stat st {};
  const int raw = open_own(path, st, &r.why);
  if (raw < 0) {
    // ENOENT also covers a missing folder on the way to the file; any other failure to open counts
    // as Refused.
    r.fault = errno == ENOENT ? OwnFileRead::Fault::Missing : OwnFileRead::Fault::Refused;
    return r;
  }
  const Fd fd(raw);
  r.size = static_cast<std::size_t>(st.st_size);
  // Tested before read_from, which allocates the full count at once, so no more than `most` bytes
  // are allocated for it.
  if (r.size > most) {
    r.fault = OwnFileRead::Fault::TooLarge;
    r.why = path + ": larger than it can be (" + std::to_string(r.size) + " bytes)";
    return r;
  }
  // Read no further than it was when asked, and no more than allowed should it grow.
  std::optional<std::string> bytes = read_from(fd.get(), 0, r.size);
  if (!bytes) {
    r.fault = OwnFileRead::Fault::Unreadable;
    r.why = path + ": " + std::strerror(errno);
    return r;
  }
  r.bytes = std::move(*bytes);
  return r;
}

std::optional<std::string> read_own_file(const std::string& path, std::size_t most,
                                         std::string* why) {
  OwnFileRead r = read_own_file_once(path, most);
  if (r.fault != OwnFileRead::Fault::None) {
    if (why) *why = std::move(r.why);
    return std::nullopt;
  }
  return std::move(r.bytes);
}

std::string tail_of_own_file(const std::string& path, std::size_t cap) {
  struct stat st {};
  const int raw = open_own(path, st, nullptr);
  if (raw < 0) return {};
  const Fd fd(raw);
  const auto size = static_cast<std::size_t>(st.st_size);
  // With 1000 bytes and a cap of 300, reading starts at 700; a file of 200 bytes is read from 0.
  const std::size_t from = size > cap ? size - cap : 0;
  return read_from(fd.get(), from, size - from).value_or(std::string());
}

std::string added_to_own_file(const std::string& path, std::size_t* offset, std::size_t cap,
                              bool* anew) {
  *anew = false;
  struct stat st {};
  const int raw = open_own(path, st, nullptr);
  if (raw < 0) return {};
  const Fd fd(raw);
  const auto size = static_cast<std::size_t>(st.st_size);
  // With an offset of 100, a size of 40 means a new beginning: the offset falls to 0 before the
  // read, and stays there should the read fail.
  if (size < *offset) {
    *anew = true;
    *offset = 0;
  }
  std::size_t from = *offset;
  // With offset 100, size 1000 and cap 300, reading starts at 700. The 600 bytes skipped are not
  // offered again, as the offset then moves to 1000.
  if (size - from > cap) from = size - cap;
  std::optional<std::string> bytes = read_from(fd.get(), from, size - from);
  if (!bytes) return {};
  *offset = from + bytes->size();
  return std::move(*bytes);
}

// On failure `*size` is left as it was. The descriptor keeps the flags open_own gave it,
// O_NONBLOCK and O_CLOEXEC among them.
int open_own_file(const std::string& path, std::size_t* size, std::string* why) {
  struct stat st {};
  const int fd = open_own(path, st, why);
  if (fd >= 0) *size = static_cast<std::size_t>(st.st_size);
  return fd;
}

std::optional<std::size_t> own_file_size(const std::string& path, std::string* why) {
  struct stat st {};
  const int raw = open_own(path, st, why);
  if (raw < 0) return std::nullopt;
  ::close(raw);
  return static_cast<std::size_t>(st.st_size);
}

}  // namespace orv::persist
