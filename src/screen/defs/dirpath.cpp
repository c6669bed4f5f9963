// The library paths form "LIBRARY PATHS": the directory list on the left, the two option
// buttons in Frame1 choosing which text box an opened directory goes to, the two text
// boxes on the right. Rows and columns count inside the form's frame (the option buttons
// inside Frame1's). The labels and the frame take the tab indices the other controls leave
// free; only the option buttons carry the sun pointer, the command buttons the face.
#include "screen/defs/forms.h"

namespace orv::screen::defs {

FormDef dirpath() {
  using enum Kind;
  static constexpr ControlExtra p4{.pointer = Pointer::Face}, centred{.centred = true};
  static constexpr ControlExtra inc{.pointer = Pointer::Sun,
                                    .tab_stop = false};  // "Include", not a tab stop
  static constexpr ControlExtra img{.pointer = Pointer::Sun,
                                    .value = 1};  // "Image" is selected at every load
  // The table keeps its columns.
  // clang-format off
  static constexpr ControlRow kRows[] = {
    // name             kind      caption               row col  h   w  fg  bg tab container
    {"Dir1",            DirList,  "",                     2,  0, 14, 29, 0,  7,  0},
    {"Label1",          Label,    "Select Directories",   1,  1,  1, 20, 0, 14,  1, "", centred},
    {"Label2",          Label,    "Directories Selected", 1, 33,  1, 22, 0, 11,  2, "", centred},
    {"InDir_Sel_Txt",   TextBox,  "",                     3, 48,  3, 29, 0,  7,  4},
    {"Ok_Dir_Sel_Cmd",  Button,   "Return to Control",   13, 56,  3, 21, 0, 12,  3, "", p4},
    {"Frame1",          Frame,    "",                     3, 31,  6, 16, 0,  7,  5},
    {"InDir_Opt",       Option,   "Include",              0,  1,  1, 12, 0,  7,  6, "Frame1", inc},
    {"ImDir_Opt",       Option,   "Image",                3,  1,  1, 12, 0,  7,  7, "Frame1", img},
    {"ImDir_Sel_Txt",   TextBox,  "",                     6, 48,  3, 29, 0,  7,  8},
    {"Can_Dir_Sel_Cmd", Button,   "Cancel",              13, 31,  3, 12, 0,  7,  9, "", p4},
    {"WriteDef_Cmd",    Button,   "Write .DEF",           9, 31,  3, 12, 0, 13, 10, "", p4},
    {"Help_Cmd",        Button,   "Help",                 9, 69,  3,  8, 0,  6, 11, "", p4},
  };
  // clang-format on
  return {std::string(form::kDirpath), "LIBRARY PATHS", 3, 0, 18, 80, 0, 7, 2, controls_of(kRows)};
}

}  // namespace orv::screen::defs
