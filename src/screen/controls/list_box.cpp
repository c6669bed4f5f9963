#include "screen/controls/list_box.h"

#include <algorithm>

#include "screen/cp437.h"

namespace orv::screen {
namespace {

constexpr int kWheelRows = 3;

// a * b / c rounded to the nearest whole number, for c > 0 and a, b >= 0.
int scale(int a, int b, int c) { return (2 * a * b + c) / (2 * c); }

}  // namespace

// ---- ListPane

Rect ListPane::text_rect(const Rect& area) const {
  Rect r = area;
  if (scrolls(area)) r.width = std::max(0, r.width - 1);
  return r;
}

void ListPane::remove(int at, int rows) {
  if (at < 0 || at >= count()) return;
  entries.erase(entries.begin() + at);
  if (at == index) index = -1;
  else if (at < index) --index;
  top = std::clamp(top, 0, max_top(rows));
}

void ListPane::clear() {
  entries.clear();
  index = -1;
  top = 0;
}

void ListPane::select(int at, int rows) {
  if (at < -1 || at >= count()) return;
  index = at;
  scroll_into_view(rows);
}

void ListPane::scroll_into_view(int rows) {
  if (index >= 0) {
    if (index < top) top = index;
    if (index >= top + rows) top = index - rows + 1;
  }
  top = std::clamp(top, 0, max_top(rows));
}

void ListPane::scroll_by(int delta, int rows) { top = std::clamp(top + delta, 0, max_top(rows)); }

std::optional<int> ListPane::target_of(Key key, int rows) const {
  const int last = count() - 1;
  int to;
  switch (key) {
    case Key::Up: to = index < 0 ? 0 : index - 1; break;
    case Key::Down: to = index + 1; break;
    case Key::PgUp: to = index < 0 ? 0 : index - rows; break;
    case Key::PgDn: to = index + rows; break;
    case Key::Home: to = 0; break;
    case Key::End: to = last; break;
    default: return std::nullopt;
  }
  if (last < 0) return index;
  return std::clamp(to, 0, last);
}

int ListPane::entry_at(const Rect& area, int row, int col) const {
  if (!text_rect(area).contains(row, col)) return -1;
  const int at = top + (row - area.row);
  return at < count() ? at : -1;
}

int ListPane::thumb_row(const Rect& area) const {
  const int track = area.height - 2;
  if (track < 1) return -1;
  const int range = max_top(area.height);
  return area.row + 1 + (range == 0 ? 0 : scale(top, track - 1, range));
}

void ListPane::drag_thumb(const Rect& area, int row) {
  const int track = area.height - 2;
  if (track < 2) return;
  const int at = std::clamp(row - area.row - 1, 0, track - 1);
  top = scale(at, max_top(area.height), track - 1);
}

bool ListPane::scroll_mouse(const Rect& area, const MouseEvent& m) {
  const int rows = area.height;
  switch (m.action) {
    case MouseAction::WheelUp: scroll_by(-kWheelRows, rows); return true;
    case MouseAction::WheelDown: scroll_by(kWheelRows, rows); return true;
    case MouseAction::Drag:
      if (dragging_) drag_thumb(area, m.row);
      return dragging_;
    case MouseAction::Release: dragging_ = false; return false;
    case MouseAction::Press: dragging_ = false; break;  // a lost release ends any drag
    default: return false;
  }
  if (!scrolls(area) || m.col != area.right() || m.row < area.row || m.row > area.bottom())
    return false;
  const int thumb = thumb_row(area);
  if (m.row == area.row) scroll_by(-1, rows);
  else if (m.row == area.bottom()) scroll_by(1, rows);
  else if (m.row < thumb) scroll_by(-rows, rows);
  else if (m.row > thumb) scroll_by(rows, rows);
  else dragging_ = true;
  return true;
}

void ListPane::draw(CellBuffer& out, const Rect& area,
                    const std::function<std::string(int)>& shown, int fg, int bg) const {
  const Rect text = text_rect(area);
  out.fill(area, U' ', fg, bg);
  for (int i = 0; i < text.height && top + i < count(); ++i) {
    const int at = top + i;
    const bool selected = at == index;
    const int f = selected ? bg : fg, b = selected ? fg : bg;
    if (selected) out.fill({text.row + i, text.col, 1, text.width}, U' ', f, b);
    out.text(text.row + i, text.col, shown(at), f, b, text.width);
  }
  if (!scrolls(area) || area.width < 1) return;
  const int col = area.right();
  for (int row = area.row; row <= area.bottom(); ++row) out.put(row, col, glyph::kDesktop, fg, bg);
  if (const int thumb = thumb_row(area); thumb >= 0) out.put(thumb, col, glyph::kSquare, fg, bg);
  out.put(area.row, col, glyph::kArrowUp, fg, bg);
  out.put(area.bottom(), col, glyph::kArrowDown, fg, bg);
}

// ---- ListBox

ListBox::ListBox(Form& form, const ControlDef& def) : Control(form, def) {}

void ListBox::add(std::string entry) { pane_.entries.push_back(std::move(entry)); }

void ListBox::remove(int index) { pane_.remove(index, visible_rows()); }

void ListBox::clear() { pane_.clear(); }

void ListBox::set_index(int index) { pane_.select(index, visible_rows()); }

std::string ListBox::text() const { return index() >= 0 ? entry(index()) : std::string(); }

Rect ListBox::list_rect() const { return inner_rect(); }

void ListBox::picked() { fire(On::Click); }

void ListBox::draw(CellBuffer& out) const {
  const Rect r = rect();
  const int f = text_fg();
  out.fill(r, U' ', f, bg);
  out.box(r, 1, f, bg);
  pane_.draw(out, list_rect(), [this](int i) { return shown_text(i); }, f, bg);
}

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
  by_mouse_ = false;
  const bool changed = *to != index();
  set_index(*to);
  scroll_into_view();
  if (changed) picked();
  return true;
}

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
