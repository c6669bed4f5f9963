// The panel's values in one table: each value label with the settings field it shows, its
// line in ORVALIS2.CFG and the trace value it feeds; each toggle with its line and the trace
// flag it sets. The panel's load, the .CFG file's write and load and the trace request all
// read these rows, so a value is added or renamed in one row.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "persist/orvalis_cfg.h"
#include "shell/settings.h"
#include "trace/command.h"

namespace orv::shell {

struct ValueRow {
  const char* label;                       // the value label on the panel
  std::string PanelSettings::*field;       // where the option forms keep the value
  std::size_t cfg_line;                    // its line in ORVALIS2.CFG, from 1
  std::string trace::PanelValues::*feeds;  // the value the trace commands read
};

struct ToggleRow {
  const char* check;                // the check box on the panel
  std::size_t cfg_line;             // its line in ORVALIS2.CFG, from 1
  bool trace::PanelValues::*feeds;  // the flag the trace commands read
};

// In the order of the file's lines: fourteen values, then six toggles.
inline constexpr std::array<ValueRow, persist::kCfgCaptionCount> kValueRows = {{
    {"DisCrd_Lbl", &PanelSettings::DisCard, 1, &trace::PanelValues::dis_card},
    {"OutFil_Lbl", &PanelSettings::OutFmt, 2, &trace::PanelValues::out_fmt},
    {"PalFil_Lbl", &PanelSettings::PalType, 3, &trace::PanelValues::pal_type},
    {"TrWid_Lbl", &PanelSettings::TrWid, 4, &trace::PanelValues::tr_wid},
    {"TrHgt_Lbl", &PanelSettings::TrHgt, 5, &trace::PanelValues::tr_hgt},
    {"Aa_Lbl", &PanelSettings::AaVal, 6, &trace::PanelValues::aa},
    {"Jit_Lbl", &PanelSettings::JitVal, 7, &trace::PanelValues::jit},
    {"Rays_Lbl", &PanelSettings::RaysVal, 8, &trace::PanelValues::rays},
    {"Buf_Lbl", &PanelSettings::BufVal, 9, &trace::PanelValues::buf},
    {"Qual_Lbl", &PanelSettings::QualVal, 10, &trace::PanelValues::qual},
    {"Bound_Lbl", &PanelSettings::BoundVal, 11, &trace::PanelValues::bound},
    {"StRow_Lbl", &PanelSettings::StRowVal, 12, &trace::PanelValues::st_row},
    {"EndRow_Lbl", &PanelSettings::EndRowVal, 13, &trace::PanelValues::end_row},
    {"ClkVal_Lbl", &PanelSettings::ClkVal, 14, &trace::PanelValues::clk},
}};

inline constexpr std::array<ToggleRow, persist::kCfgToggleCount> kToggleRows = {{
    {"Vis_Chk", 15, &trace::PanelValues::vis},
    {"Con_Chk", 16, &trace::PanelValues::con},
    {"Pause_Chk", 17, &trace::PanelValues::pause},
    {"Halt_Chk", 18, &trace::PanelValues::halt},
    {"Ray1_Chk", 19, &trace::PanelValues::ray1},
    {"Verb_Chk", 20, &trace::PanelValues::verb},
}};

// A value's place among the file's captions, and a toggle's among its toggles.
constexpr std::size_t caption_index(const ValueRow& row) { return row.cfg_line - 1; }
constexpr std::size_t toggle_index(const ToggleRow& row) {
  return row.cfg_line - 1 - persist::kCfgCaptionCount;
}

}  // namespace orv::shell
