// The file-system calls of the persistence code: whole-file reading, the
// existence test of the panel's files, and the one routine that replaces a
// file safely. Failures come back as plain-English text ready for a message
// box, e.g. "Cannot write POVRAY.DEF: Permission denied"; nothing throws.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orv::persist {

// Replaces `target` with exactly `bytes`, atomically: the bytes go into a
// temporary file in the target's own directory, which is flushed to disk,
// given the old file's permission bits (a new file gets 0666 less the umask),
// its owner where the process may set it (as root) and its group where the
// process may set that (as root, or as a member of the group, also when the
// owner cannot be kept), and then renamed
// over the target; the directory is flushed last. When `target` is a symbolic
// link, the file it points to is replaced and the link stays; a dangling link
// gets the file it names created. A file with other hard links is replaced
// under this name only: the other names keep the old bytes.
//
// A file the process could not write in place (read-only, another owner's
// without write permission for others) is refused ("Permission denied") and
// not replaced, though the folder would allow the rename; root may write any.
// A writable file in a folder where no new file can be made is refused too,
// the reason naming the folder ("Permission denied: the folder /x is
// read-only").
//
// On failure it returns false, puts "Cannot write <target>: <reason>" into
// `*error` (when `error` is not null), removes the temporary file and leaves
// the old file byte for byte as it was. <target> is the name as the caller
// gave it, so callers pass the name they want the user to see.
bool replace_file(const std::filesystem::path& target, std::string_view bytes, std::string* error);

// True when a regular file, or a symbolic link to one, of exactly this name
// is in the current directory. A name holding a '/' names no file of the
// current directory and gives false, as does an empty name.
bool file_exists(std::string_view name);

// True for the name of a file inside a directory: not empty, no '/', not "." or "..". A
// name typed by the user is joined to the scene directory only when it is one.
bool plain_file_name(std::string_view name);

// The content of a regular file, at most `limit` bytes of it, or nullopt with
// "Cannot read <file>: <reason>" in `*error` (when `error` is not null). A FIFO or a device
// is refused without waiting for it (its kind is the reason, "Is a named pipe"), so no name
// typed by the user can hold the program.
std::optional<std::string> read_file(const std::filesystem::path& file, std::string* error,
                                     std::size_t limit = SIZE_MAX);

// The reason a name that is there but no regular file cannot be read or
// replaced: "Is a directory", "Is a named pipe", "Is a device", ...
std::string kind_of_non_regular(mode_t mode);

// The most bytes read of a settings file (POVRAY.DEF, ORVALIS2.CFG). Each holds a few
// short lines; a larger one is refused rather than read whole at every panel load.
inline constexpr std::size_t kSettingsFileLimit = 64 * 1024;

// read_file() for a settings file: a file over kSettingsFileLimit bytes gives nullopt and
// "Cannot read <file>: File too large (more than 64 KiB)".
std::optional<std::string> read_settings_file(const std::filesystem::path& file,
                                              std::string* error);

// A test seam for the failures a test cannot provoke otherwise (running as
// root, permissions stop nothing). Each member, when set, stands in for the
// system call of the same name inside replace_file(); an empty member uses
// the real call. The hooks stay until they are set again.
struct IoHooksForTesting {
  std::function<int(char* name_template)> mkstemp{};
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write{};
  std::function<int(int fd)> fsync{};
  std::function<int(const char* from, const char* to)> rename{};
};
void set_io_hooks_for_testing(IoHooksForTesting hooks);

}  // namespace orv::persist
