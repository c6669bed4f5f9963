/*
 * Blanks the label, draws a double line or box when border is 2, and writes the caption inside.
 * Mouse presses turn into events, a double click firing DblClick in place of Click.
 */
#include "screen/controls/label.h"

#include <algorithm>

namespace orv::screen {

Label::Label(Form& form, const ControlDef& def)
    : Control(form, def), centred(def.extra.centred), border(def.extra.border) {}

void Label::draw(CellBuffer& out) const {
  const Rect r = rect();
  out.fill(r, U' ', text_fg(), bg);
  if (border == 2) {
    // A separator: one column wide or one row high, only the double line shows.
    if (r.width == 1)
      out.vline(r.row, r.col, r.height, 2, fg, bg);
    else if (r.height == 1)
      out.hline(r.row, r.col, r.width, 2, fg, bg);
    else
      out.box(r, 2, fg, bg);
    if (r.width == 1 || r.height == 1) return;
  }
  const Rect inside = border == 2 ? inner_rect() : r;
  const int len = std::min(display_width(caption), inside.width);
  // Five characters in ten cells start two cells in. Capping len at the width keeps a long caption
  // from starting left of the label.
  const int col = centred ? inside.col + (inside.width - len) / 2 : inside.col;
  out.text(inside.row, col, caption, text_fg(), bg, inside.width);
}

void Label::mouse(const MouseEvent& m) {
  if (m.action == MouseAction::Press) fire(m.clicks == 2 ? On::DblClick : On::Click);
}

}  // namespace orv::screen
