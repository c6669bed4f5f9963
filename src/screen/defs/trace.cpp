// The tracing options form "Tracing Options": five frames of option buttons (antialias,
// jitter, rays, buffer, bounding boxes), each with a cyan value box beside its number
// option; the quality scroll bar and its box; the part-trace frame; the clock box. Rows and
// columns count inside the container's border: the form's frame, or the frame named in the
// last column. The default option of each frame starts selected and the five value boxes
// start disabled. The scroll bar has no colours of its own and takes the form's.
#include "screen/defs/forms.h"

namespace orv::screen::defs {

FormDef trace() {
  using enum Kind;
  static constexpr ControlExtra chosen{.value = 1}, off{.enabled = false};
  static constexpr ControlExtra quality{
      .value = 0, .min = 0, .max = 9, .small_change = 1, .large_change = 1};
  // The table keeps its columns.
  // clang-format off
  static constexpr ControlRow kRows[] = {
    // name         kind      caption                 row col  h   w  fg  bg tab container
    {"Label1",      Label,    "<     ANTIALIAS     >",  1,  1, 1, 21, 0,  4,  0},
    {"Aa_Fme",      Frame,    "",                       2,  1, 7, 21, 0,  7,  1},
    {"AaNum_Opt",   Option,   "+A(0-3.0)",              1,  0, 1, 13, 0,  7,  2, "Aa_Fme"},
    {"AaDef_Opt",   Option,   "+A0.3*",                 3,  0, 1, 11, 0,  7,  3, "Aa_Fme", chosen},
    {"AaOff_Opt",   Option,   "-A",                     4,  0, 1,  8, 0,  7,  4, "Aa_Fme"},
    {"AaVal_Txt",   TextBox,  "",                       0, 13, 3,  6, 0,  3,  5, "Aa_Fme", off},
    {"Label2",      Label,    "<      JITTER       >",  1, 28, 1, 21, 0,  4,  6},
    {"Jit_Fme",     Frame,    "",                       2, 28, 7, 21, 0,  7,  7},
    {"JitNum_Opt",  Option,   "+J(0-1.0)",              1,  0, 1, 13, 0,  7,  8, "Jit_Fme"},
    {"JitDef_Opt",  Option,   "+J1.0*",                 3,  0, 1, 11, 0,  7,  9, "Jit_Fme", chosen},
    {"JitOff_Opt",  Option,   "-J",                     4,  0, 1,  8, 0,  7, 10, "Jit_Fme"},
    {"JitVal_Txt",  TextBox,  "",                       0, 13, 3,  6, 0,  3, 11, "Jit_Fme", off},
    {"Label3",      Label,    "<  RAYS PER PIXEL  >",   1, 55, 1, 20, 0,  4, 12},
    {"RP_Fme",      Frame,    "",                       2, 54, 6, 21, 0,  7, 13},
    {"RPNum_Opt",   Option,   "+R(1-9)",                1,  0, 1, 12, 0,  7, 14, "RP_Fme"},
    {"RPDef_Opt",   Option,   "+R3*",                   3,  0, 1,  9, 0,  7, 15, "RP_Fme", chosen},
    {"RPVal_Txt",   TextBox,  "",                       0, 13, 3,  6, 0,  3, 16, "RP_Fme", off},
    {"Label4",      Label,    "< BUFFER SIZE  >",       9,  1, 1, 16, 0,  4, 17},
    {"Frame1",      Frame,    "",                      10,  1, 7, 16, 0,  7, 28},
    {"BufVal_Txt",  TextBox,  "",                       0,  8, 3,  6, 0,  3, 29, "Frame1", off},
    {"BufNum_Opt",  Option,   "+B",                     1,  0, 1,  6, 0,  7, 30, "Frame1"},
    {"BufDef_Opt",  Option,   "+B30*",                  4,  0, 1, 10, 0,  7, 31, "Frame1", chosen},
    {"Label8",      Label,    "<     QUALITY      > ",  9, 55, 1, 20, 0,  4, 18},
    {"Qual_Scr",    HScroll,  "",                      11, 55, 1, 12, 0,  7, 19, "", quality},
    {"QualVal_Txt", TextBox,  "0",                     10, 69, 3,  6, 0,  3, 20},
    {"RTC_Cmd",     Button,   "RETURN TO CONTROL",     20, 56, 3, 19, 0, 12, 21},
    {"Label9",      Label,    "<  BOUNDING BOXES  >",   9, 21, 1, 20, 0,  4, 22},
    {"MB_Fme",      Frame,    "",                      10, 21, 7, 20, 0,  7, 23},
    {"MBNum_Opt",   Option,   "+MB",                    1,  0, 1,  8, 0,  7, 24, "MB_Fme"},
    {"MBDef_Opt",   Option,   "+MB25*",                 3,  0, 1, 11, 0,  7, 25, "MB_Fme", chosen},
    {"MBOff_Opt",   Option,   "-MB",                    4,  0, 1,  8, 0,  7, 26, "MB_Fme"},
    {"MBVal_Txt",   TextBox,  "",                       0, 10, 3,  8, 0,  3, 27, "MB_Fme", off},
    {"Label5",      Label,    "< PART TRACE >",        17,  2, 1, 14, 0,  4, 32},
    {"Frame2",      Frame,    "",                      18,  1, 5, 34, 0,  7, 33},
    {"SRow_Txt",    TextBox,  "",                       0,  7, 3,  8, 0,  3, 34, "Frame2"},
    {"Label7",      Label,    " Start",                 0,  0, 1,  7, 0,  7, 40, "Frame2"},
    {"ERow_Txt",    TextBox,  "",                       0, 22, 3,  8, 0,  3, 35, "Frame2"},
    {"Label6",      Label,    "Start",                 19,  2, 1,  6, 0,  7, 36},
    {"Label10",     Label,    " Row",                   1,  0, 1,  6, 0,  7, 37, "Frame2"},
    {"Label13",     Label,    " End",                   0, 16, 1,  5, 0,  7, 38, "Frame2"},
    {"Label14",     Label,    " Row",                   1, 16, 1,  5, 0,  7, 39, "Frame2"},
    {"Label11",     Label,    "<   CLOCK   >",         14, 62, 1, 13, 0,  4, 41},
    {"ClkVal_Txt",  TextBox,  "",                      15, 68, 3,  7, 0,  3, 42},
    {"Label12",     Label,    "Value",                 16, 62, 1,  6, 0,  7, 43},
    {"Help_Cmd",    Button,   "Help",                  20, 46, 3,  8, 0,  6, 44},
  };
  // clang-format on
  return {std::string(form::kTrace), "Tracing Options", 0, 0, 25, 80, 0, 7, 2, controls_of(kRows)};
}

}  // namespace orv::screen::defs
