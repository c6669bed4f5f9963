// The display options form "Display Options": the output type list top right, the display
// card list on the left, the palette list below the output types, the trace size list in
// the middle with the user-defined size check box and its two boxes under it, standing on
// a yellow block of six empty labels. Rows and columns count inside the form's frame; the
// controls stand in the order of the form's design, each with its own tab index. The two
// size boxes are enabled as stored: the load handler disables them.
#include "screen/defs/forms.h"

namespace orv::screen::defs {

FormDef display() {
  using enum Kind;
  // The table keeps its columns.
  // clang-format off
  static constexpr ControlRow kRows[] = {
    // name          kind      caption               row col  h   w  fg  bg tab
    {"OutFil_Lst",   ListBox,  "",                     2, 53,  7, 16, 0,  7,  0},
    {"Label1",       Label,    "Output File Type",     1, 53,  1, 16, 0, 14,  1},
    {"DisCrd_Lst",   ListBox,  "",                     2,  0, 19, 20, 0,  7,  2},
    {"Label2",       Label,    "Display Card Type",    1,  0,  1, 17, 0, 14,  3},
    {"Label3",       Label,    "Trace Size",           1, 30,  1, 10, 0, 14,  4},
    {"PalFil_Lst",   ListBox,  "",                    11, 53,  6, 19, 0,  7,  5},
    {"Label4",       Label,    "File Palette",        10, 56,  1, 12, 0, 14,  6},
    {"TrSize_Lst",   ListBox,  "",                     2, 25,  8, 21, 0,  7,  7},
    {"UD_Chk",       CheckBox, "User Defined Size",   11, 25,  1, 21, 0, 14,  8},
    {"Label5",       Label,    "Hgt :",               13, 25,  1,  6, 0, 14,  9},
    {"Label6",       Label,    "Wid :",               16, 25,  1,  6, 0, 14, 10},
    {"Label7",       Label,    "",                    12, 25,  1,  6, 0, 14, 11},
    {"Label8",       Label,    "",                    14, 25,  1,  6, 0, 14, 12},
    {"UDHt_Txt",     TextBox,  "",                    12, 31,  3, 15, 0,  3, 13},
    {"Label9",       Label,    "",                    15, 25,  1,  6, 0, 14, 14},
    {"UDWid_Txt",    TextBox,  "",                    15, 31,  3, 15, 0,  3, 15},
    {"Label10",      Label,    "",                    17, 25,  1,  6, 0, 14, 16},
    {"RTC_Cmd",      Button,   "RETURN TO CONTROL",   19, 52,  3, 25, 0, 12, 17},
    {"Help_Cmd",     Button,   "Help",                19, 42,  3,  8, 0,  6, 18},
  };
  // clang-format on
  return {std::string(form::kDisplay), "Display Options", 0, 0, 25, 80, 0, 7, 2,
          controls_of(kRows)};
}

}  // namespace orv::screen::defs
