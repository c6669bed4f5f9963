/*
 * Puts a border and change events around a LineEdit, which does the editing. Input goes through
 * line(), which first passes on the current width so that scrolling fits the box. Setting the text
 * fires Change every time, while keys and pastes do so when they alter it.
 */
#include "screen/controls/text_box.h"

namespace orv::screen {

TextBox::TextBox(Form& form, const ControlDef& def) : Control(form, def) {
  line().set_text(def.caption, false);
}

LineEdit& TextBox::line() {
  // The border takes two cells; LineEdit raises a width below 1 to 1.
  line_.set_width(width - 2);
  return line_;
}

void TextBox::set_text(std::string text) {
  line().set_text(std::move(text), false);
  fire(On::Change);
}

void TextBox::set_selection(int start, int length) { line().set_selection(start, length); }

void TextBox::draw(CellBuffer& out) const {
  const Rect r = rect();
  const int fg_now = text_fg();
  out.fill(r, U' ', fg_now, bg);
  out.box(r, 1, fg_now, bg);
  line_.draw(out, r.row + r.height / 2, r.col + 1, fg_now, bg, focused());
}

std::optional<Cursor> TextBox::cursor() const {
  const Rect r = rect();
  return Cursor{r.row + r.height / 2, r.col + 1 + line_.caret_cell()};
}

bool TextBox::key(const KeyEvent& k) {
  const LineEdit::Did did = line().key(k);
  if (did == LineEdit::Did::Changed) fire(On::Change);
  return did != LineEdit::Did::NotMine;
}

void TextBox::paste(std::string_view text) {
  if (line().paste(text)) fire(On::Change);
}

void TextBox::mouse(const MouseEvent& m) {
  if (m.action == MouseAction::Press) line().click(m.col - rect().col - 1);
}

void TextBox::focus_changed(bool gained) {
  // Leaving drops the selection and puts the caret at its start: 3 characters selected from 2
  // leave the caret at 2.
  if (!gained) line().set_selection(line_.sel_start(), 0);
}

}  // namespace orv::screen
