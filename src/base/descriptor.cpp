/*
 * Loops over write until the view is empty, dropping the bytes each call took, so a short write
 * resumes at the first unsent byte.
 */
#include "base/descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace orv::base {

int write_all(int fd, std::string_view bytes, WriteCall write_call) {
  if (write_call == nullptr) write_call = ::write;
  while (!bytes.empty()) {
    const ssize_t done = write_call(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    if (done == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return 0;
}

}  // namespace orv::base
