/*
 * Joins a one-line editor and a list pane into one control, passing each key or mouse event to the
 * part it belongs to. Choosing an entry, by key or mouse, goes through pick(), which updates the
 * selection and the line before running the click event. Edits go through line(), which passes on
 * the current width first, and leave the selection alone.
 */
#include "screen/controls/combo_box.h"

#include <algorithm>

namespace orv::screen {

ComboBox::ComboBox(Form& form, const ControlDef& def) : Control(form, def) {
  set_text(def.caption);
}

LineEdit& ComboBox::line() {
  line_.set_width(width);
  return line_;
}

void ComboBox::add(std::string entry) { list_.entries.push_back(std::move(entry)); }

void ComboBox::remove(int index) { list_.remove(index, list_area().height); }

void ComboBox::set_index(int index) {
  if (index < -1 || index >= count()) return;
  list_.select(index, list_area().height);
  if (index >= 0) set_text(entry(index));
}

void ComboBox::set_text(std::string text) { line().set_text(std::move(text), true); }

Rect ComboBox::list_area() const {
  const Rect r = rect();
  // One row goes to the edit line and two to the border: 7 rows leave 4 for entries, and 3 or
  // fewer leave none.
  return {r.row + 2, r.col + 1, std::max(0, r.height - 3), std::max(0, r.width - 2)};
}

void ComboBox::draw(CellBuffer& out) const {
  const Rect r = rect();
  const int f = text_fg();
  out.fill(r, U' ', f, bg);
  line_.draw(out, r.row, r.col, f, bg, focused());
  out.box({r.row + 1, r.col, r.height - 1, r.width}, 1, f, bg);
  list_.draw(
      out, list_area(), [this](int i) { return list_.entries.at(i); }, f, bg);
}

std::optional<Cursor> ComboBox::cursor() const {
  const Rect r = rect();
  return Cursor{r.row, r.col + line_.caret_cell()};
}

void ComboBox::pick(int at) {
  set_index(at);
  fire(On::Click);
}

bool ComboBox::key(const KeyEvent& k) {
  switch (k.key) {
    case Key::Up:
    case Key::Down:
    case Key::PgUp:
    case Key::PgDn: {
      const int to = list_.target_of(k.key, list_area().height).value_or(-1);
      // A target equal to the current entry runs no click event, yet the key still counts as
      // handled.
      if (to >= 0 && to != index()) pick(to);
      return true;
    }
    default: {
      const LineEdit::Did did = line().key(k);
      if (did == LineEdit::Did::Changed) fire(On::Change);
      return did != LineEdit::Did::NotMine;
    }
  }
}

void ComboBox::paste(std::string_view text) {
  if (line().paste(text)) fire(On::Change);
}

void ComboBox::mouse(const MouseEvent& m) {
  const Rect r = rect();
  const Rect area = list_area();
  if (list_.scroll_mouse(area, m) || m.action != MouseAction::Press) return;
  if (m.row == r.row) {
    line().click(m.col - r.col);
    return;
  }
  const int at = list_.entry_at(area, m.row, m.col);
  if (at < 0) return;
  // Unlike the arrow keys, a press on the entry already selected picks it again and runs the click
  // event.
  pick(at);
  if (m.clicks == 2) fire(On::DblClick);
}

}  // namespace orv::screen
