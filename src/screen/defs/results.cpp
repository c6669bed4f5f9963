// The trace results form "TRACE RESULTS": the whole screen, the scenes of the last run in a
// list at the top, the selected scene's messages from the tracer below them, the buttons
// at the bottom. The lists' rows are filled at every load.
#include "screen/defs/forms.h"

namespace orv::screen::defs {

FormDef results() {
  using enum Kind;
  static constexpr ControlExtra p4{.pointer = Pointer::Face};
  // The table keeps its columns.
  // clang-format off
  static constexpr ControlRow kRows[] = {
    // name          kind     caption                                         row col  h   w  fg  bg tab
    {"Label1",       Label,   " Scene           Outcome                    Time     Picture",
                                                                                0,  0,  1, 78, 0, 14, 4},
    {"Scene_Lst",    ListBox, "",                                               1,  0,  7, 78, 0,  7, 0},
    {"Msg_Lbl",      Label,   "",                                               8,  0,  1, 78, 0, 11, 5},
    {"Msg_Lst",      ListBox, "",                                               9,  0, 11, 78, 0,  7, 1},
    {"Label2",       Label,   "Enter or a click on a line naming a file",      20,  0,  1, 42, 0,  7, 6},
    {"Label3",       Label,   "opens it in the editor at that line.",          21,  0,  1, 42, 0,  7, 7},
    {"Preview_Cmd",  Button,  "PREVIEW",                                       20, 44,  3, 11, 0,  3, 2, "", p4},
    {"Return_Cmd",   Button,  "RETURN TO CONTROL",                             20, 57,  3, 21, 0, 12, 3, "", p4},
  };
  // clang-format on
  return {std::string(form::kResults), "TRACE RESULTS", 0, 0, 25, 80, 0, 7, 1, controls_of(kRows)};
}

}  // namespace orv::screen::defs
