/*
 * Turns a form's constant table into the vector its FormDef is built with, one ControlDef per row
 * in table order; an empty table gives an empty vector.
 */
#include "screen/defs/forms.h"

namespace orv::screen::defs {

std::vector<ControlDef> controls_of(std::span<const ControlRow> rows) {
  std::vector<ControlDef> controls;
  controls.reserve(rows.size());
  // Values are passed by position, so their order must match ControlDef's; swapping two ints, such
  // as row and col, is easy to miss.
  for (const ControlRow& r : rows)
    controls.push_back({r.name, r.kind, r.caption, r.row, r.col, r.height, r.width, r.fg, r.bg,
                        r.tab, r.container, r.extra});
  return controls;
}

}  // namespace orv::screen::defs
