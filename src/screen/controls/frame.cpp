/*
 * Blanks the frame's rectangle, draws a single border, then writes any caption over the top edge,
 * two cells in.
 */
#include "screen/controls/frame.h"

namespace orv::screen {

Frame::Frame(Form& form, const ControlDef& def) : Control(form, def) {}

void Frame::draw(CellBuffer& out) const {
  const Rect r = rect();
  out.fill(r, U' ', fg, bg);
  out.box(r, 1, fg, bg);
  if (!caption.empty()) out.text(r.row, r.col + 2, caption, fg, bg, r.width - 4);
}

}  // namespace orv::screen
