// The main control panel, "Orvalis 2.0": the whole screen. Rows and columns count inside
// the form's frame; the controls stand in tab order. Buttons take only a background colour,
// their caption being drawn in the colour of screen-appearance setting 4.
#include "screen/defs/forms.h"

namespace orv::screen::defs {

// Three columns stand side by side, and a change to one must leave the others room. The border
// takes one cell on each side, so the 25 by 80 form leaves rows 0 to 22 and columns 0 to 77. On
// the left a 5-wide caption at column 0 meets its 15-wide value label at column 5, matching the
// 20-wide heading; in the middle 10 and 6 make 16 from column 30. Each SET button spans the groups
// beside it: SetDis_Cmd, at row 10 and 10 high, covers rows 10 to 19, from the display card to the
// trace size.
FormDef orvalis2() {
  using enum Kind;
  // Extras shared by the rows below; members not named here keep ControlExtra's defaults, as do
  // rows that give no extra. They must be constants because the constexpr table copies them. The
  // face goes to the run, EXIT and Help buttons and to the three bottom-row labels WrCfg_Lbl,
  // LdCfg_Lbl and About_Lbl, the sun to the SET buttons and check boxes. The bordered labels are
  // thin strips between areas: two are 1 wide and 20 high, at columns 28 and 55, and one is 78
  // wide at row 21. Rows fill by position, so a row with an extra must spell out its empty
  // container first. Tab indices equal row positions, 0 to 69, so a control inserted midway means
  // renumbering those after it.
  static constexpr ControlExtra p4{.pointer = Pointer::Face}, p5{.pointer = Pointer::Sun},
      line{.border = 2};
  // The table keeps its columns.
  // clang-format off
  static constexpr ControlRow kRows[] = {
    // name          kind      caption                  row col  h   w  fg  bg tab
    {"Label1",       Label,    "<< LIBRARY PATHS >>",     1,  0, 1, 20, 0, 14,  0},
    {"Label2",       Label,    ".Inc:",                   2,  0, 1,  5, 0, 14,  1},
    {"Label3",       Label,    ".Pov:",                   3,  0, 1,  5, 0, 14,  2},
    {"IncLib_Lbl",   Label,    "",                        2,  5, 1, 15, 0,  3,  3},
    {"PovLib_Lbl",   Label,    "",                        3,  5, 1, 15, 0,  3,  4},
    {"Label4",       Label,    "<<   INPUT FILE  >>",     5,  0, 1, 20, 0, 14,  5},
    {"InpFil_Lbl",   Label,    "",                        6,  5, 1, 15, 0,  3,  6},
    {"SetPath_Cmd",  Button,   "SET",                     1, 22, 3,  5, 0,  2,  7, "", p5},
    {"SetPov_Cmd",   Button,   "SET",                     5, 22, 3,  5, 0,  2,  8, "", p5},
    {"Label5",       Label,    "<<   TRACE SIZE  >>",    17,  0, 1, 20, 0, 14,  9},
    {"Label6",       Label,    "Hgt :",                  19,  0, 1,  5, 0, 14, 10},
    {"Label7",       Label,    "Wid :",                  18,  0, 1,  5, 0, 14, 11},
    {"Label8",       Label,    "Name:",                   6,  0, 1,  5, 0, 14, 12},
    {"TrHgt_Lbl",    Label,    "",                       19,  5, 1, 15, 0,  3, 13},
    {"TrWid_Lbl",    Label,    "",                       18,  5, 1, 15, 0,  3, 14},
    {"Label9",       Label,    "<<  DISPLAY CARD >>",    10,  0, 1, 20, 0, 14, 15},
    {"Label10",      Label,    "Type:",                  11,  0, 1,  5, 0, 14, 16},
    {"DisCrd_Lbl",   Label,    "",                       11,  5, 1, 15, 0,  3, 17},
    {"Label11",      Label,    "<<OUTPUT FILE TYPE>>",   13,  0, 1, 20, 0, 14, 18},
    {"Label12",      Label,    "Fmt :",                  14,  0, 1,  5, 0, 14, 19},
    {"OutFil_Lbl",   Label,    "",                       14,  5, 1, 15, 0,  3, 20},
    {"SetDis_Cmd",   Button,   "SET",                    10, 22, 10, 5, 0,  2, 21, "", p5},
    {"Label13",      Label,    "<<   TRACE    >>",        1, 30, 1, 16, 0,  4, 22},
    {"Label14",      Label,    "AntiAlias:",              2, 30, 1, 10, 0,  4, 23},
    {"Label15",      Label,    "Jitter   :",              3, 30, 1, 10, 0,  4, 24},
    {"Label16",      Label,    "Rays     :",              4, 30, 1, 10, 0,  4, 25},
    {"Aa_Lbl",       Label,    "",                        2, 40, 1,  6, 0,  3, 26},
    {"Jit_Lbl",      Label,    "",                        3, 40, 1,  6, 0,  3, 27},
    {"Rays_Lbl",     Label,    "",                        4, 40, 1,  6, 0,  3, 28},
    {"Label17",      Label,    "<<   BUFFER   >>",        6, 30, 1, 16, 0,  4, 29},
    {"Label18",      Label,    "Size     :",              7, 30, 1, 10, 0,  4, 30},
    {"Buf_Lbl",      Label,    "",                        7, 40, 1,  6, 0,  3, 31},
    {"Label19",      Label,    "<<   QUALITY  >>",        9, 30, 1, 16, 0,  4, 32},
    {"Label20",      Label,    "Value    :",             10, 30, 1, 10, 0,  4, 33},
    {"Qual_Lbl",     Label,    "",                       10, 40, 1,  6, 0,  3, 34},
    {"Label21",      Label,    "<<BOUNDING BOX>>",       12, 30, 1, 16, 0,  4, 35},
    {"Label22",      Label,    "Number   :",             13, 30, 1, 10, 0,  4, 36},
    {"Bound_Lbl",    Label,    "",                       13, 40, 1,  6, 0,  3, 37},
    {"Label23",      Label,    "<< PART TRACE >>",       15, 30, 1, 16, 0,  4, 38},
    {"Label24",      Label,    "Start Row:",             16, 30, 1, 10, 0,  4, 39},
    {"Label26",      Label,    "End Row  :",             17, 30, 1, 10, 0,  4, 40},
    {"StRow_Lbl",    Label,    "",                       16, 40, 1,  6, 0,  3, 41},
    {"EndRow_Lbl",   Label,    "",                       17, 40, 1,  6, 0,  3, 42},
    {"SetTr_Cmd",    Button,   "SET",                     1, 49, 20, 5, 0,  2, 43, "", p5},
    {"Label28",      Label,    "<<   TOGGLES   >>",       1, 58, 1, 17, 0,  9, 44},
    {"Con_Chk",      CheckBox, "Continue Trace",          4, 57, 1, 19, 0,  7, 45, "", p5},
    {"Pause_Chk",    CheckBox, "Pause...Exit",            5, 57, 1, 19, 0,  7, 46, "", p5},
    {"Halt_Chk",     CheckBox, "Halt...KeyPress",         6, 57, 1, 20, 0,  7, 47, "", p5},
    {"Label29",      Label,    "Label29",                 1, 28, 20, 1, 0,  7, 48, "", line},
    {"Label30",      Label,    "Label30",                 1, 55, 20, 1, 0,  7, 49, "", line},
    {"Ray1_Chk",     CheckBox, "PVRay 1.0 Compat.",       7, 57, 1, 21, 0,  7, 50, "", p5},
    {"QT_Cmd",       Button,   "QWKTRACE",               12, 57, 3, 10, 0, 15, 51, "", p4},
    {"RT_Cmd",       Button,   "RAYTRACE",               12, 68, 3, 10, 0, 15, 52, "", p4},
    {"Label31",      Label,    "Pal :",                  15,  0, 1,  5, 0, 14, 53},
    {"PalFil_Lbl",   Label,    "",                       15,  5, 1, 15, 0,  3, 54},
    {"Vis_Chk",      CheckBox, "Display Trace",           3, 57, 1, 21, 0,  7, 55, "", p5},
    {"Verb_Chk",     CheckBox, "Verbose On",              8, 57, 1, 20, 0,  7, 56, "", p5},
    {"Exit_Cmd",     Button,   "EXIT",                   18, 69, 3,  8, 0, 12, 57, "", p4},
    {"Label33",      Label,    "Label33",                21,  0, 1, 78, 0,  7, 58, "", line},
    {"WrCfg_Lbl",    Label,    " Write .CFG",            22,  0, 1, 12, 0, 10, 59, "", p4},
    {"LdCfg_Lbl",    Label,    " Load .CFG",             22, 15, 1, 12, 0, 10, 60, "", p4},
    {"Sleep_Chk",    CheckBox, "Error On",               10, 57, 1, 15, 0,  7, 61, "", p5},
    {"About_Lbl",    Label,    " About...",              22, 31, 1,  9, 0, 10, 62, "", p4},
    {"Label25",      Label,    "<<    CLOCK   >> ",      19, 30, 1, 16, 0,  4, 63},
    {"Label27",      Label,    "Value    :",             20, 30, 1, 10, 0,  4, 64},
    {"ClkVal_Lbl",   Label,    "",                       20, 40, 1,  6, 0,  3, 65},
    {"Label32",      Label,    "Message: Trace",         22, 48, 1, 15, 0, 13, 66},
    {"TrNum_Lbl",    Label,    "",                       22, 63, 1,  3, 1, 15, 67},
    {"Label34",      Label,    " Complete",              22, 66, 1,  9, 0, 13, 68},
    {"Help_Cmd",     Button,   "Help",                   18, 58, 3,  8, 0,  6, 69, "", p4},
  };
  // clang-format on
  return {std::string(form::kOrvalis2), "Orvalis 2.0", 0, 0, 25, 80, 0, 7, 2, controls_of(kRows)};
}

}  // namespace orv::screen::defs
