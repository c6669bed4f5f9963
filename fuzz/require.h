// What every fuzz target checks with: a property that does not hold ends the run as a crash,
// so libFuzzer keeps the input that broke it.
#pragma once

#include <cstdlib>

namespace orv::fuzz {

inline void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace orv::fuzz
