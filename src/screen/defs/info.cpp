// The About box "About Orvalis 2.0": a small cyan window of four centred lines and an OK
// button. Its stored place, row 3 and column 15, is replaced by the centred one at every
// load. The button takes only a background colour, its caption being drawn in the colour of
// screen-appearance setting 4.
#include "screen/defs/forms.h"

namespace orv::screen::defs {

namespace {
// Each line fits its label: 61, 43, 39 and 23 columns.
constexpr const char* kProduct = "ORVALIS 2.0 - A CONTROL PANEL FOR THE POVRAY RAY TRACER";
constexpr const char* kAuthor = "Written by the Orvalis 2.0 developers";
constexpr const char* kContact = "Contact: the Orvalis 2.0 issue tracker";
constexpr const char* kVersion = "Version 2.0 - 15/10/93";
}  // namespace

FormDef info() {
  using enum Kind;
  static constexpr ControlExtra centred{.centred = true};
  // The table keeps its columns.
  // clang-format off
  static constexpr ControlRow kRows[] = {
    // name      kind    caption   row col h   w  fg  bg tab
    {"Command1", Button, "OK",      10, 24, 3, 12, 0,  3, 0},
    {"Label1",   Label,  kProduct,   1,  0, 1, 61, 0,  7, 1, "", centred},
    {"Label2",   Label,  kAuthor,    3,  8, 1, 43, 0,  2, 2, "", centred},
    {"Label3",   Label,  kContact,   5, 10, 1, 39, 0, 14, 3, "", centred},
    {"Label4",   Label,  kVersion,   7, 17, 1, 23, 1,  3, 4, "", centred},
  };
  // clang-format on
  return {std::string(form::kInfo), "About Orvalis 2.0", 3, 15, 15, 63, 0, 3, 1,
          controls_of(kRows)};
}

}  // namespace orv::screen::defs
