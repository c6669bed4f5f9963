// The one record of values shared by all forms. It is created empty when the program starts
// and lives until it ends; each form reads and writes its fields directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace orv::shell {

struct PanelSettings {
  std::string IncDir;    // include library directory
  std::string PovDir;    // scene directory: where work files are listed, edited and saved
  std::string EditFile;  // the file chosen for editing, without directory
  std::string OutFmt;    // whole list entries, key character first ("t  Targa")
  std::string DisCard;
  std::string PalType;
  std::string TrWid;  // trace size in pixels, as text
  std::string TrHgt;
  std::string AaVal;  // tracing values, as text
  std::string JitVal;
  std::string RaysVal;
  std::string BufVal;
  std::string QualVal;
  std::string BoundVal;
  std::string StRowVal;
  std::string EndRowVal;
  std::string ClkVal;
  std::array<std::string, 5> WorkFiles;  // the work (scene) files, in work-list order
  std::int16_t WorkCount = 0;            // entries of the work list at its last return, 0 to 5

  bool operator==(const PanelSettings&) const = default;
};

}  // namespace orv::shell
