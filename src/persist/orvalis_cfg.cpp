/*
 * Writes captions and toggles as one item per line and reads them back by position alone.
 * parse_cfg() collects the raw items through ItemReader, and CfgValues gives them meaning only
 * when asked, so a short file still yields the values it has.
 */
#include "persist/orvalis_cfg.h"

#include "persist/atomic_file.h"
#include "persist/items.h"

namespace orv::persist {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool needs_quotes(std::string_view caption) {
  // The reader ends a quoted item at the next double quote, so a caption that contains one cannot
  // be wrapped in quotes.
  return caption.find(',') != std::string_view::npos && caption.find('"') == std::string_view::npos;
}

void append_caption(std::string& out, std::string_view caption) {
  if (!needs_quotes(caption)) {
    out += caption;
    return;
  }
  const std::size_t value = caption.find_first_not_of(kBlank);  // exists: a comma is there
  // The blanks stay outside the quotes because the reader skips them there; inside, they would
  // come back as part of the value.
  out += caption.substr(0, value);
  out += '"';
  out += caption.substr(value);
  out += '"';
}

}  // namespace

std::string compose_cfg(const CfgCaptions& captions, const CfgToggles& toggles) {
  std::string out;
  for (const std::string& caption : captions) {
    append_caption(out, caption);
    out += kLineEnd;
  }
  for (const bool on : toggles) {
    out += on ? '1' : '0';
    out += kLineEnd;
  }
  return out;
}

CfgValues parse_cfg(std::string_view bytes) {
  ItemReader reader(bytes);
  CfgValues values;
  // Both tests are needed: next() goes on giving empty items after the end, which would pass for
  // real ones, and items beyond the twentieth are ignored.
  while (values.items.size() < kCfgItemCount && !reader.at_end()) {
    values.items.push_back(reader.next());
  }
  return values;
}

std::optional<std::string> CfgValues::caption(std::size_t index) const {
  if (index >= kCfgCaptionCount || index >= items.size()) return std::nullopt;
  return items[index];
}

std::optional<bool> CfgValues::toggle(std::size_t index) const {
  // Toggles follow the captions, so toggle 0 is items[14] and toggle 5 is items[19].
  const std::size_t at = kCfgCaptionCount + index;
  if (index >= kCfgToggleCount || at >= items.size()) return std::nullopt;
  return toggle_item(items[at]);
}

std::optional<CfgValues> read_cfg(const std::filesystem::path& file, std::string* error) {
  if (error) error->clear();
  const auto bytes = read_settings_file(file, error);
  if (!bytes) return std::nullopt;
  return parse_cfg(*bytes);
}

std::optional<bool> toggle_item(std::string_view item) {
  if (item == "1") return true;
  if (item == "0") return false;
  return std::nullopt;
}

}  // namespace orv::persist
