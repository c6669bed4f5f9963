// The animation form "ANIMATION" (F8 on the panel): one picture per scene (chosen at every
// load until the settings file says otherwise) or the frames of a clock range, the range
// and its subset in cyan boxes, the rate the player and the video show them at, and the
// button that makes a video of the last run's frames. Rows and columns count inside the
// container's border.
#include "screen/defs/forms.h"

namespace orv::screen::defs {

FormDef animate() {
  using enum Kind;
  static constexpr ControlExtra chosen{.value = 1}, p4{.pointer = Pointer::Face},
      p5{.pointer = Pointer::Sun};
  // The table keeps its columns.
  // clang-format off
  static constexpr ControlRow kRows[] = {
    // name          kind      caption                                    row col  h   w  fg  bg tab container
    {"Label1",       Label,    "<   WHAT RAYTRACE MAKES   >",               0,  1, 1, 27, 0,  4, 14},
    {"Anim_Fme",     Frame,    "",                                          1,  1, 4, 36, 0,  7,  0},
    {"Still_Opt",    Option,   "One picture per scene*",                    0,  0, 1, 32, 0,  7,  1, "Anim_Fme", chosen},
    {"Frames_Opt",   Option,   "Frames over a clock range",                 1,  0, 1, 32, 0,  7,  2, "Anim_Fme"},
    {"Label2",       Label,    "F6 plays the frames of the last run.",      2, 40, 1, 38, 0,  7, 15},
    {"Label3",       Label,    "<   FRAMES   >",                            5,  1, 1, 14, 0,  4, 16},
    {"Label4",       Label,    "First frame",                               7,  1, 1, 19, 0,  7, 17},
    {"FirstFr_Txt",  TextBox,  "1",                                         6, 21, 3, 14, 0,  3,  3},
    {"Label5",       Label,    "Last frame",                                7, 45, 1, 16, 0,  7, 18},
    {"LastFr_Txt",   TextBox,  "12",                                        6, 63, 3, 14, 0,  3,  4},
    {"Label6",       Label,    "First clock",                              10,  1, 1, 19, 0,  7, 19},
    {"FirstClk_Txt", TextBox,  "0",                                         9, 21, 3, 14, 0,  3,  5},
    {"Label7",       Label,    "Last clock",                               10, 45, 1, 16, 0,  7, 20},
    {"LastClk_Txt",  TextBox,  "1",                                         9, 63, 3, 14, 0,  3,  6},
    {"Label8",       Label,    "Subset from frame",                        13,  1, 1, 19, 0,  7, 21},
    {"SubFirst_Txt", TextBox,  "",                                         12, 21, 3, 14, 0,  3,  7},
    {"Label9",       Label,    "to frame",                                 13, 45, 1, 16, 0,  7, 22},
    {"SubLast_Txt",  TextBox,  "",                                         12, 63, 3, 14, 0,  3,  8},
    {"Cyc_Chk",      CheckBox, "Cyclic animation",                         16,  1, 1, 24, 0,  7,  9, "", p5},
    {"Label10",      Label,    "Frames a second",                          16, 45, 1, 16, 0,  7, 23},
    {"Rate_Txt",     TextBox,  "12",                                       15, 63, 3, 14, 0,  3, 10},
    {"Label11",      Label,    "Empty subset boxes: every frame.",         15,  1, 1, 40, 0,  7, 24},
    {"Video_Cmd",    Button,   "MAKE VIDEO",                               18,  1, 3, 14, 0,  3, 11, "", p4},
    {"Video_Lbl",    Label,    "",                                         19, 16, 1, 62, 0,  7, 25},
    {"Label12",      Label,    "With frames on, the clock range takes",    21,  1, 1, 42, 0,  7, 26},
    {"Label13",      Label,    "the place of the Clock value (+k).",       22,  1, 1, 42, 0,  7, 27},
    {"Help_Cmd",     Button,   "Help",                                     20, 46, 3,  8, 0,  6, 12, "", p4},
    {"RTC_Cmd",      Button,   "RETURN TO CONTROL",                        20, 56, 3, 21, 0, 12, 13, "", p4},
  };
  // clang-format on
  return {std::string(form::kAnimate), "ANIMATION", 0, 0, 25, 80, 0, 7, 2, controls_of(kRows)};
}

}  // namespace orv::screen::defs
