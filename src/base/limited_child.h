// Work that outside data could make costly (decoding a picture), done in a child process
// under limits, so a decoder that crashes, loops for ever or wants all memory costs an
// answer, never the program: no core file, a limit of processor time, an address space of
// what the child had at the fork and a budget more, its standard streams on /dev/null and
// the end signals back at their defaults. What it writes comes back through a pipe.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace orv::base {

struct ChildLimits {
  std::chrono::seconds cpu{5};
  unsigned long long memory = 2ull << 30;  // beyond what the child had at the fork
  std::chrono::milliseconds wall{10000};   // how long the parent waits for it
  std::size_t most_bytes = 0;              // the most it may hand back
};

struct ChildAnswer {
  enum class End {
    Read,        // the child closed its end: `bytes` is all it wrote
    Late,        // the wall-time limit came first; the child was killed
    GaveUp,      // give_up answered true; the child was killed
    TooMuch,     // it wrote more than most_bytes; the child was killed
    NotStarted,  // no pipe or no fork: `problem` says why
  };
  End end = End::NotStarted;
  std::string bytes;
  int status = 0;  // as waitpid gave it
  std::string problem;

  // Whether the child was ended by running out of processor time (or by the kill at it).
  bool out_of_time() const;
};

// Runs `work` in a child under the limits, `work` writing its answer to the descriptor it is
// given; the child ends when `work` returns. The wait looks at `give_up` at least every
// tenth of a second.
ChildAnswer run_limited(const std::function<void(int out)>& work, const ChildLimits& limits,
                        const std::function<bool()>& give_up = {});

}  // namespace orv::base
