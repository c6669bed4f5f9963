// Files a batch run makes and reads where others may also write: the run folder, the run's
// own folder inside it, its argument files and job script, the tasks' logs and the band
// pictures. Nothing here follows a link or waits on a FIFO, and nothing is taken from a
// file the user does not own: another user who can write in a folder cannot steer what the
// run writes or make it read their file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orv::persist {

// The folder's real path (no link in it) when files in it cannot be steered by someone else,
// by the rule ssh applies to the folders of its own files: the folder and each one above it
// must be owned by the user or root, and may be writable by others only with the sticky bit
// (which keeps others from renaming or removing the user's entries). nullopt with the reason
// otherwise, and for a folder that is not there.
std::optional<std::string> safe_folder(const std::string& path, std::string* why);

// Makes a new folder of the user's own in `parent`, named `prefix` and six characters no
// one can guess, mode 0700; its path, or nullopt with the reason.
std::optional<std::string> make_private_folder(const std::string& parent, std::string_view prefix,
                                               std::string* why);

// Whether `path` is such a folder of the user's own, as make_private_folder made it, found
// where others may also have put things: a folder itself, not a link, owned by the user,
// mode 0700. False with the reason.
bool is_private_folder(const std::string& path, std::string* why);

// Creates `path` as a new file, mode 0600, and writes `bytes` into it: O_CREAT | O_EXCL |
// O_NOFOLLOW, so a file or a link already there is never written through; false with the
// reason.
bool create_new_file(const std::string& path, std::string_view bytes, std::string* why);

// The bytes of a file that may be someone else's doing: opened with O_NOFOLLOW |
// O_NONBLOCK (a link is refused, a FIFO never blocks the open), taken only when it is a
// regular file the user owns, and at most `most` bytes of it; larger is refused. nullopt
// with the reason.
std::optional<std::string> read_own_file(const std::string& path, std::size_t most,
                                         std::string* why);

// What one read of such a file found, told apart for the messages of a caller that must say
// which it was: the file not there, refused (a link, a FIFO, another user's), larger than
// allowed, or failing to read.
struct OwnFileRead {
  enum class Fault { None, Missing, Refused, TooLarge, Unreadable };
  Fault fault = Fault::None;
  std::string bytes;     // all of it, when there is no fault
  std::size_t size = 0;  // its size, once it was opened
  std::string why;       // the reason, when there is a fault
};
// Opens the file once by the rule above and reads it whole when it holds at most `most` bytes.
OwnFileRead read_own_file_once(const std::string& path, std::size_t most);

// Opens it to read by the same rule: the descriptor (the caller closes it) with its size in
// `*size`, or -1 with the reason (errno ENOENT when it is not there).
int open_own_file(const std::string& path, std::size_t* size, std::string* why);

// Its last `cap` bytes, by the same rule; empty when it is not there or not to be taken.
std::string tail_of_own_file(const std::string& path, std::size_t cap);

// What was added to it, by the same rule, since `*offset` bytes of it were read: at most the
// last `cap` of the new bytes; `*offset` becomes its size. A file shorter than `*offset` was
// begun anew and is read from its start, and `*anew` says so. Empty when nothing was added
// or it is not there or not to be taken (`*offset` then stays).
std::string added_to_own_file(const std::string& path, std::size_t* offset, std::size_t cap,
                              bool* anew);

// Its size by the same rule, without reading it; nullopt with the reason.
std::optional<std::size_t> own_file_size(const std::string& path, std::string* why);

}  // namespace orv::persist
