// Writing to a file descriptor, the one way the program does it: every byte, past
// interruptions, so a write cut short by a signal or a full pipe is never a lost tail.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace orv::base {

// The write(2) to use: the system's, or a stand-in that tests fail on purpose.
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);

// Writes all of bytes to fd; 0 when every byte went, else the errno of the write that
// failed (EIO for one that wrote nothing and gave no reason, which is never tried again).
// Async-signal-safe: a signal handler and a child between fork and exec may call it.
int write_all(int fd, std::string_view bytes, WriteCall write_call = nullptr);

}  // namespace orv::base
