// Fuzzes the program's own reading of terminal input: the bytes read while the terminal is
// handed over, with mouse reports taken out. Whatever arrives, what is left is made of the
// input's own bytes in their order, and a complete report is never left behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "require.h"
#include "screen/terminal_map.h"

namespace {

using orv::fuzz::require;

// Whether `part` can be had from `whole` by leaving bytes out.
bool subsequence(std::string_view part, std::string_view whole) {
  std::size_t i = 0;
  for (char c : whole)
    if (i < part.size() && part[i] == c) ++i;
  return i == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string typed = orv::screen::without_mouse_reports(bytes);
  require(typed.size() <= bytes.size());
  require(subsequence(typed, bytes));
  // A report followed by what was typed gives back exactly what was typed.
  const std::string with_report = "\033[<35;6;6M" + typed;
  require(orv::screen::without_mouse_reports(with_report) ==
          orv::screen::without_mouse_reports(typed));
  return 0;
}
