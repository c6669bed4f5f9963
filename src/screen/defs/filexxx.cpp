// The text editor "Filexxx": the whole screen, a row of buttons across the top and the
// multi-line text box below them. The stored caption is replaced by the file's name at
// every load. Buttons take only a background colour, their caption being drawn in the
// colour of screen-appearance setting 4.
#include "screen/defs/forms.h"

namespace orv::screen::defs {

FormDef filexxx() {
  using enum Kind;
  static constexpr ControlExtra p4{.pointer = Pointer::Face};
  // The table keeps its columns.
  // clang-format off
  static constexpr ControlRow kRows[] = {
    // name       kind     caption              row col  h   w  fg  bg tab
    {"Text1",     EditBox, "",                    5,  0, 18, 77, 0,  6, 0},
    {"Command7",  Button,  "SAVE FILE",           1,  0,  3, 11, 0,  3, 7, "", p4},
    {"Command6",  Button,  "RENAME",              1, 12,  3, 10, 0,  3, 6, "", p4},
    {"Command1",  Button,  "CUT",                 1, 26,  3,  5, 0,  7, 1, "", p4},
    {"Command2",  Button,  "COPY",                1, 32,  3,  6, 0,  7, 2, "", p4},
    {"Command3",  Button,  "PASTE",               1, 39,  3,  7, 0,  7, 3, "", p4},
    {"Command5",  Button,  "CANCEL",              1, 47,  3,  8, 0,  7, 5, "", p4},
    {"Command4",  Button,  "Return to Control",   1, 57,  3, 19, 0, 12, 4, "", p4},
  };
  // clang-format on
  return {std::string(form::kFilexxx), "Filexxx", 0, 0, 25, 80, 0, 7, 2, controls_of(kRows)};
}

}  // namespace orv::screen::defs
