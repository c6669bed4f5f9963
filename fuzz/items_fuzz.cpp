// Fuzzes the reader of text file items and the two file formats built on it.
// Whatever the bytes, reading must end, never look past the input and never
// make up bytes; and what the writers compose must read back as promised.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "persist/items.h"
#include "persist/orvalis_cfg.h"
#include "persist/povray_def.h"
#include "require.h"

namespace {

using namespace orv::persist;

using orv::fuzz::require;

void check_reader(std::string_view bytes) {
  ItemReader reader(bytes);
  std::size_t calls = 0;
  std::size_t total = 0;
  while (!reader.at_end()) {
    // Each call consumes a byte or the item after a final comma.
    require(++calls <= bytes.size() + 1);
    const std::string item = reader.next();
    require(item.size() <= bytes.size());
    total += item.size();
  }
  require(total <= bytes.size());  // items are disjoint parts of the input
  for (int extra = 0; extra < 8; ++extra) {
    require(reader.next().empty());
    require(reader.at_end());
  }
}

void check_formats(std::string_view bytes) {
  const DefDirs dirs = parse_def(bytes);
  require(dirs.inc.size() + dirs.pov.size() <= bytes.size());
  const CfgValues values = parse_cfg(bytes);
  require(values.items.size() <= kCfgItemCount);
  for (std::size_t i = 0; i < kCfgToggleCount; ++i) (void)values.toggle(i);
}

std::string_view strip(std::string_view text, bool trailing) {
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  text.remove_prefix(first);
  if (trailing) text = text.substr(0, text.find_last_not_of(kBlank) + 1);
  return text;
}

// Fourteen captions cut from the bytes, without the line ends and quotes a
// panel label cannot hold in a form the file could carry.
std::vector<std::string> captions_from(std::string_view bytes) {
  std::vector<std::string> captions(kCfgCaptionCount);
  std::size_t index = 0;
  for (const char c : bytes) {
    if (c == '\n' && index + 1 < kCfgCaptionCount)
      ++index;
    else if (c != '\r' && c != '\n' && c != '"')
      captions[index] += c;
  }
  return captions;
}

void check_cfg_round_trip(std::string_view bytes) {
  const std::vector<std::string> cut = captions_from(bytes);
  CfgCaptions captions;
  CfgToggles toggles{};
  for (std::size_t i = 0; i < kCfgCaptionCount; ++i) captions[i] = cut[i];
  for (std::size_t i = 0; i < kCfgToggleCount && i < bytes.size(); ++i) toggles[i] = bytes[i] & 1;
  const CfgValues values = parse_cfg(compose_cfg(captions, toggles));
  require(values.items.size() == kCfgItemCount);
  for (std::size_t i = 0; i < kCfgCaptionCount; ++i) {
    // A caption with a comma is quoted and keeps its trailing blanks.
    const bool quoted = captions[i].find(',') != std::string::npos;
    require(values.caption(i) == std::string(strip(captions[i], !quoted)));
  }
  for (std::size_t i = 0; i < kCfgToggleCount; ++i) require(values.toggle(i) == toggles[i]);
}

void check_def_round_trip(std::string_view bytes) {
  const std::size_t half = bytes.size() / 2;
  const std::string_view inc = bytes.substr(0, half);
  const std::string_view pov = bytes.substr(half);
  const auto plain = [](std::string_view text) {
    return text.find_first_of(",\r\n") == std::string_view::npos;
  };
  if (!plain(inc) || !plain(pov)) return;
  const DefDirs dirs = parse_def(compose_def(inc, pov));
  require(dirs.inc == strip(inc, true));
  require(dirs.pov == strip(pov, true));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_reader(bytes);
  check_formats(bytes);
  check_cfg_round_trip(bytes);
  check_def_round_trip(bytes);
  return 0;
}
