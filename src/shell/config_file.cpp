// " Write .CFG" and " Load .CFG": the panel's fourteen value labels and six of its toggles,
// saved to ORVALIS2.CFG and loaded back onto the panel (PanelSettings is not touched).
#include "shell/config_file.h"

#include "persist/atomic_file.h"
#include "persist/orvalis_cfg.h"
#include "shell/messages.h"
#include "shell/ray.h"

namespace orv::shell {
namespace {

// The file's lines in order: fourteen labels, then six toggles.
constexpr std::array<const char*, persist::kCfgCaptionCount> kLabels = {
    "DisCrd_Lbl", "OutFil_Lbl", "PalFil_Lbl", "TrWid_Lbl", "TrHgt_Lbl",  "Aa_Lbl",
    "Jit_Lbl",    "Rays_Lbl",   "Buf_Lbl",    "Qual_Lbl",  "Bound_Lbl", "StRow_Lbl",
    "EndRow_Lbl", "ClkVal_Lbl"};
constexpr std::array<const char*, persist::kCfgToggleCount> kToggles = {
    "Vis_Chk", "Con_Chk", "Pause_Chk", "Halt_Chk", "Ray1_Chk", "Verb_Chk"};

// What loading gives back for a caption: its value without the blanks at either end.
std::string read_back(std::string_view caption) {
  const std::size_t first = caption.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(caption.substr(first, caption.find_last_not_of(' ') - first + 1));
}

// The first caption whose value the file could not give back as it is (a value holding a
// double quote as well as a comma, or beginning with one), or nullptr when all read back.
const char* unreadable_label(const persist::CfgCaptions& captions, std::string_view bytes) {
  const persist::CfgValues values = persist::parse_cfg(bytes);
  for (std::size_t i = 0; i < captions.size(); ++i)
    if (values.caption(i) != read_back(captions[i])) return kLabels[i];
  return nullptr;
}

}  // namespace

void write_cfg(Session& s, screen::Form& panel) {
  persist::CfgCaptions captions;
  persist::CfgToggles toggles;
  for (std::size_t i = 0; i < kLabels.size(); ++i) captions[i] = panel.label(kLabels[i]).caption;
  for (std::size_t i = 0; i < kToggles.size(); ++i) toggles[i] = panel.check(kToggles[i]).checked();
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
    warn(s.ui, error, msg::kWarning);
    return;
  }
  notify(s.ui, msg::kCfgWritten, msg::kAdvice);
}

void load_cfg(Session& s, screen::Form& panel) {
  if (!persist::file_exists(persist::kCfgFileName)) {
    warn(s.ui, msg::kCfgMissing, msg::kAdvice);
    return;
  }
  std::string error;
  const std::optional<persist::CfgValues> values =
      persist::read_cfg(persist::kCfgFileName, &error);
  if (!values) {
    warn(s.ui, error, msg::kAdvice);
    return;
  }
  // A short file loads what it has; the rest of the panel stays as it is.
  for (std::size_t i = 0; i < kLabels.size(); ++i)
    if (const auto item = values->caption(i)) panel.label(kLabels[i]).caption = " " + *item;
  for (std::size_t i = 0; i < kToggles.size(); ++i)
    if (const auto on = values->toggle(i)) panel.check(kToggles[i]).value = *on ? 1 : 0;
}

}  // namespace orv::shell
