// The panel's own settings file ORVALIS2.CFG: twenty lines ended by CR LF,
// the captions of the panel's fourteen value labels in their fixed order,
// then its six toggles as "1" (checked) or "0".
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::persist {

inline constexpr std::string_view kCfgFileName = "ORVALIS2.CFG";
inline constexpr std::size_t kCfgCaptionCount = 14;
inline constexpr std::size_t kCfgToggleCount = 6;
inline constexpr std::size_t kCfgItemCount = kCfgCaptionCount + kCfgToggleCount;

using CfgCaptions = std::array<std::string, kCfgCaptionCount>;
using CfgToggles = std::array<bool, kCfgToggleCount>;

// The exact bytes of the file. Each caption is written as it stands, with
// one exception: a caption holding a comma would be cut at the comma when
// read and shift every later item, so it is written as its leading blanks
// followed by the rest between double quotes (" 1,5" gives ` "1,5"`), which
// the item reader reads back whole. A caption that also holds a double quote
// cannot be quoted and is written as it stands.
std::string compose_cfg(const CfgCaptions& captions, const CfgToggles& toggles);

// The items a file really holds, at most twenty, in file order: items[0] to
// items[13] are the captions' values (without the leading blank the panel
// shows), items[14] to items[19] the toggles. A short file gives fewer items.
struct CfgValues {
  std::vector<std::string> items;

  // The value for caption `index` (0 to 13), nullopt when the file ended
  // before it: that label is then left as it is.
  std::optional<std::string> caption(std::size_t index) const;
  // The state for toggle `index` (0 to 5): see toggle_item(); nullopt also
  // when the file ended before it.
  std::optional<bool> toggle(std::size_t index) const;
};

CfgValues parse_cfg(std::string_view bytes);

// Reads the file; nullopt with the reason in `*error` when it cannot be
// read (a missing file included, and one over kSettingsFileLimit bytes).
// `*error` is emptied on success.
std::optional<CfgValues> read_cfg(const std::filesystem::path& file, std::string* error = nullptr);

// A toggle item: "1" checks the box, "0" unchecks it, anything else leaves
// it as it is (nullopt).
std::optional<bool> toggle_item(std::string_view item);

}  // namespace orv::persist
