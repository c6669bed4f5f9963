/*
 * Keeps a column of entries, its selection and its first shown row, and turns keys and mouse
 * events into changes of them. The pane does the index arithmetic on whatever area or row count it
 * is handed; the control supplies these from its bordered rectangle and fires the events. A key
 * passes through target_of and then select, while a mouse event is offered to the scroll bar first
 * and only then looked up as an entry. The entry list or row source, the index and the top row
 * must agree, so code that swaps the contents also resets the other two.
 */
#include "screen/controls/list_box.h"

#include <algorithm>
#include <stdexcept>

namespace orv::screen {
namespace {

constexpr int kWheelRows = 3;

}  // namespace

// ---- ListPane

Rect ListPane::text_rect(const Rect& area) const {
  Rect r = area;
  if (scrolls(area)) r.width = std::max(0, r.width - 1);
  return r;
}

// The selection follows its entry, not its number: with entry 5 selected, removing entry 2 leaves
// index 4. The top row is clamped again because the shorter list may no longer reach it: 10
// entries in 5 rows allow a top of 5, 9 entries only 4.
void ListPane::remove(int at, int rows) {
  if (at < 0 || at >= count() || source != nullptr) return;
  entries.erase(entries.begin() + at);
  if (at == index)
    index = -1;
  else if (at < index)
    --index;
  top = std::clamp(top, 0, max_top(rows));
}

void ListPane::clear() {
  entries.clear();
  source = nullptr;
  index = -1;
  top = 0;
}

void ListPane::select(int at, int rows) {
  if (at < -1 || at >= count()) return;
  index = at;
  scroll_into_view(rows);
}

// Moves the view no further than needed. With 5 rows, top 0 and index 12, top becomes 8 and the
// entry stands on the last row. The final clamp also runs with nothing selected.
void ListPane::scroll_into_view(int rows) {
  if (index >= 0) {
    if (index < top) top = index;
    if (index >= top + rows) top = index - rows + 1;
  }
  top = std::clamp(top, 0, max_top(rows));
}

void ListPane::scroll_by(int delta, int rows) { top = std::clamp(top + delta, 0, max_top(rows)); }

// Only computes the target and changes nothing; targets past either end are clamped, so Up on
// entry 0 stays there.
std::optional<int> ListPane::target_of(Key key, int rows) const {
  const int last = count() - 1;
  int to;
  switch (key) {
    case Key::Up:
      to = index < 0 ? 0 : index - 1;
      break;
    case Key::Down:
      to = index + 1;
      break;
    case Key::PgUp:
      to = index < 0 ? 0 : index - rows;
      break;
    case Key::PgDn:
      to = index + rows;
      break;
    case Key::Home:
      to = 0;
      break;
    case Key::End:
      to = last;
      break;
    default:
      return std::nullopt;
  }
  // Must come before the clamp, whose upper bound would be -1, below its lower bound of 0.
  if (last < 0) return index;
  return std::clamp(to, 0, last);
}

int ListPane::entry_at(const Rect& area, int row, int col) const {
  if (!text_rect(area).contains(row, col)) return -1;
  const int at = top + (row - area.row);
  return at < count() ? at : -1;
}

ScrollBar ListPane::bar(const Rect& area) const {
  return {ScrollBar::Axis::Vertical, area.row, area.right(), area.height, top,
          max_top(area.height)};
}

// Moves only the top row, never the selection. During a drag it claims the event even if the bar
// yields no value, so the owner does not act on it.
bool ListPane::scroll_mouse(const Rect& area, const MouseEvent& m) {
  const int rows = area.height;
  switch (m.action) {
    case MouseAction::WheelUp:
      scroll_by(-kWheelRows, rows);
      return true;
    case MouseAction::WheelDown:
      scroll_by(kWheelRows, rows);
      return true;
    case MouseAction::Drag:
      if (dragging_) {
        const ScrollBar b = bar(area);
        if (const auto v = b.value_at(b.offset_of(m.row, m.col))) top = static_cast<int>(*v);
      }
      return dragging_;
    case MouseAction::Release:
      dragging_ = false;
      return false;
    case MouseAction::Press:
      dragging_ = false;
      break;  // a lost release ends any drag
    default:
      return false;
  }
  const ScrollBar b = bar(area);
  if (!scrolls(area) || !b.covers(m.row, m.col)) return false;
  const ScrollBar::Press press = b.press(b.offset_of(m.row, m.col));
  if (press.thumb)
    dragging_ = true;
  else
    scroll_by(static_cast<int>(press.delta(1, rows)), rows);
  return true;
}

void ListPane::draw(CellBuffer& out, const Rect& area, const std::function<std::string(int)>& shown,
                    int fg, int bg) const {
  const Rect text = text_rect(area);
  out.fill(area, U' ', fg, bg);
  // Asks for the text of the rows in view only, so a long row source is not walked through.
  for (int i = 0; i < text.height && top + i < count(); ++i) {
    const int at = top + i;
    const bool selected = at == index;
    const int f = selected ? bg : fg, b = selected ? fg : bg;
    // Filled across the full width first, so the inverted bar also covers the cells after a short
    // entry.
    if (selected) out.fill({text.row + i, text.col, 1, text.width}, U' ', f, b);
    out.text(text.row + i, text.col, shown(at), f, b, text.width);
  }
  if (scrolls(area) && area.width >= 1) bar(area).draw(out, fg, bg);
}

// ---- ListBox

ListBox::ListBox(Form& form, const ControlDef& def) : Control(form, def) {}

void ListBox::add(std::string entry) { pane_.entries.push_back(std::move(entry)); }

void ListBox::set_entry(int index, std::string entry) {
  // The bounds are tested before the entry is read for the comparison.
  if (pane_.source || index < 0 || index >= count() ||
      pane_.entries[static_cast<std::size_t>(index)] == entry)
    return;
  pane_.entries[static_cast<std::size_t>(index)] = std::move(entry);
  const int shown = index - pane_.top;
  const Rect text = pane_.text_rect(list_rect());
  if (shown >= 0 && shown < text.height) changed({text.row + shown, text.col, 1, text.width});
}

void ListBox::remove(int index) { pane_.remove(index, visible_rows()); }

void ListBox::clear() { pane_.clear(); }

void ListBox::swap_entries(std::vector<std::string>& other) {
  // Dropped first, since a source left set would keep hiding the entries swapped in.
  pane_.source = nullptr;
  pane_.entries.swap(other);
  pane_.index = -1;
  pane_.top = 0;
}

void ListBox::show_rows(const RowSource* rows) {
  pane_.entries.clear();
  pane_.source = rows;
  pane_.index = -1;
  pane_.top = 0;
}

std::string ListBox::entry(int index) const {
  if (index < 0 || index >= count()) throw std::out_of_range("ListBox::entry");
  return pane_.row(index);
}

void ListBox::set_index(int index) { pane_.select(index, visible_rows()); }

std::string ListBox::text() const { return index() >= 0 ? entry(index()) : std::string(); }

Rect ListBox::list_rect() const { return inner_rect(); }

void ListBox::picked() { fire(On::Click); }

void ListBox::draw(CellBuffer& out) const {
  const Rect r = rect();
  const int f = text_fg();
  out.fill(r, U' ', f, bg);
  out.box(r, 1, f, bg);
  pane_.draw(
      out, list_rect(), [this](int i) { return shown_text(i); }, f, bg);
}

// The offset falls back to 0 when nothing is selected or the selection is scrolled out of view.
std::optional<Cursor> ListBox::cursor() const {
  const Rect text = pane_.text_rect(list_rect());
  const int shown = index() - top_index();
  const int offset = shown >= 0 && shown < text.height ? shown : 0;
  return Cursor{text.row + offset, text.col};
}

bool ListBox::key(const KeyEvent& k) {
  if (k.key == Key::Enter) {
    activated();
    // On an entry of a plain list box, Enter is the keyboard's double click.
    if (kind() == Kind::ListBox && index() >= 0) fire(On::DblClick);
    return true;
  }
  const std::optional<int> to = pane_.target_of(k.key, visible_rows());
  if (!to) return false;
  // Set before the event fires, so that a click handler already sees where the pick came from.
  by_mouse_ = false;
  // Compared before the selection moves; a key that leads nowhere, such as End on the last entry,
  // is still consumed but runs no click event.
  const bool changed = *to != index();
  set_index(*to);
  scroll_into_view();
  if (changed) picked();
  return true;
}

// Unlike a key, a press on the entry already selected runs the click event again. A press with a
// click count of 2 runs click first, then the double click.
void ListBox::mouse(const MouseEvent& m) {
  const Rect area = list_rect();
  if (pane_.scroll_mouse(area, m) || m.action != MouseAction::Press) return;
  const int at = pane_.entry_at(area, m.row, m.col);
  if (at < 0) return;
  set_index(at);
  by_mouse_ = true;
  picked();
  if (m.clicks == 2) {
    activated();
    fire(On::DblClick);
  }
}

}  // namespace orv::screen
