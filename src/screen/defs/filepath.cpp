// The work files form "WORK FILES": the file list of the scene directory on the left, the
// work list of up to five files on the right.
#include "screen/defs/forms.h"

namespace orv::screen::defs {

FormDef filepath() {
  using enum Kind;
  static constexpr ControlExtra p4{.pointer = Pointer::Face}, centred{.centred = true};
  // The table keeps its columns.
  // clang-format off
  static constexpr ControlRow kRows[] = {
    // name              kind      caption              row col  h   w  fg  bg tab
    {"File1",            FileList, "",                    2,  0, 16, 20, 0,  7, 0},
    {"Label1",           Label,    "Select File",         1,  4,  1, 13, 0, 14, 1, "", centred},
    {"Label2",           Label,    "File(s) Selected",    1, 38,  1, 18, 0, 11, 2, "", centred},
    {"File_Cmb",         ComboBox, "",                    3, 38,  7, 19, 0,  7, 6},
    {"Can_Fil_Sel_Cmd",  Button,   "Cancel",             15, 48,  3, 12, 0,  7, 3, "", p4},
    {"Ok_Fil_Sel_Cmd",   Button,   "Return to Control",  15, 22,  3, 23, 0, 12, 4, "", p4},
    {"Fil_Ed_Cmd",       Button,   "Edit",               11, 23,  3, 12, 0,  2, 5, "", p4},
    {"Add_Cmd",          Button,   "Add",                 3, 23,  3, 12, 0,  4, 7, "", p4},
    {"Rem_Cmd",          Button,   "Remove",              7, 23,  3, 12, 0,  4, 8, "", p4},
    {"Help_Cmd",         Button,   "Help",               11, 51,  3,  8, 0,  6, 9, "", p4},
  };
  // clang-format on
  return {std::string(form::kFilepath), "WORK FILES", 2, 9, 20, 63, 0, 7, 2, controls_of(kRows)};
}

}  // namespace orv::screen::defs
