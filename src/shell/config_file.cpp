// " Write .CFG" and " Load .CFG": the panel's fourteen value labels and six of its toggles,
// saved to ORVALIS2.CFG and loaded back onto the panel. A load also puts the fourteen values
// into PanelSettings, where the option forms keep theirs, so they are still there after the
// panel loads again (a visit to any form) and are what the next trace uses; the toggles,
// like the panel's own, last until the panel loads again.
#include "shell/config_file.h"

#include <filesystem>
#include <system_error>

#include "persist/atomic_file.h"
#include "persist/items.h"
#include "persist/orvalis_cfg.h"
#include "shell/messages.h"
#include "shell/panel_values.h"
#include "shell/ray.h"

namespace orv::shell {
namespace {

// The first caption whose value the file could not give back as it is (a value holding a
// double quote as well as a comma, or beginning with one), or nullptr when all read back.
const char* unreadable_label(const persist::CfgCaptions& captions, std::string_view bytes) {
  const persist::CfgValues values = persist::parse_cfg(bytes);
  for (const ValueRow& row : kValueRows) {
    const std::size_t i = caption_index(row);
    // Loading gives back a caption's value without the blanks at either end.
    if (values.caption(i) != persist::trim_blanks(captions[i])) return row.label;
  }
  return nullptr;
}

}  // namespace

void write_cfg(Session& s, screen::Form& panel) {
  persist::CfgCaptions captions;
  persist::CfgToggles toggles;
  for (const ValueRow& row : kValueRows)
    captions[caption_index(row)] = panel.label(row.label).caption;
  for (const ToggleRow& row : kToggleRows)
    toggles[toggle_index(row)] = panel.check(row.check).checked();
  const std::string bytes = persist::compose_cfg(captions, toggles);
  // A file that would load back differently is not written: the old one stays whole.
  if (const char* label = unreadable_label(captions, bytes)) {
    warn(s.ui, std::string(msg::kCfgValueUnsaved) + "\r\n" + panel.label(label).caption,
         msg::kWarning);
    return;
  }
  if (persist::file_exists(persist::kCfgFileName) && !confirm_overwrite(s.ui)) return;
  std::string error;
  if (!persist::replace_file(persist::kCfgFileName, bytes, &error)) {
    warn_unwritten(s.ui, error, persist::kCfgFileName);
    return;
  }
  notify(s.ui, msg::kCfgWritten, msg::kAdvice);
}

void load_cfg(Session& s, screen::Form& panel) {
  // Only a name that is not there at all has not been created; a directory or a FIFO of
  // that name is told as what it is, by the reader's reason.
  std::error_code ec;
  if (!persist::file_exists(persist::kCfgFileName) &&
      std::filesystem::status(persist::kCfgFileName, ec).type() ==
          std::filesystem::file_type::not_found) {
    warn(s.ui, msg::kCfgMissing, msg::kAdvice);
    return;
  }
  std::string error;
  const std::optional<persist::CfgValues> values = persist::read_cfg(persist::kCfgFileName, &error);
  if (!values) {
    warn(s.ui, file_message(error, persist::kCfgFileName, false), msg::kAdvice);
    return;
  }
  // A short file loads what it has; the rest of the panel stays as it is.
  for (const ValueRow& row : kValueRows) {
    if (const auto item = values->caption(caption_index(row))) {
      panel.label(row.label).caption = " " + *item;
      s.settings.*row.field = *item;
    }
  }
  for (const ToggleRow& row : kToggleRows)
    if (const auto on = values->toggle(toggle_index(row)))
      panel.check(row.check).value = *on ? 1 : 0;
}

}  // namespace orv::shell
