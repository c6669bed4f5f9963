#include "screen/controls/edit_box.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/utf8.h"
#include "screen/cp437.h"
#include "screen/form.h"

namespace orv::screen {
namespace {

// The line end Enter inserts: a text whose first line ends at a lone LF came from a POSIX
// tool and keeps LF; anything else (CR LF, a lone CR, no line end yet) gets CR LF.
std::string line_end_of(std::string_view text) {
  const std::size_t at = text.find_first_of("\r\n");
  return at != std::string_view::npos && text[at] == '\n' ? "\n" : "\r\n";
}

}  // namespace

EditBox::EditBox(Form& form, const ControlDef& def)
    : Control(form, def), text_(def.caption), lines_(text_), line_end_(line_end_of(text_)) {}

// ---- Text and selection

void EditBox::set_text(std::string text) {
  text_ = std::move(text);
  ++edits_;
  changed();
  lines_.rebuild(text_);
  line_end_ = line_end_of(text_);
  caret_ = anchor_ = 0;
  goal_col_ = -1;
  top_line_ = left_col_ = 0;
  fire(On::Change);
}

void EditBox::set_selection(int start, int length) {
  const int n = static_cast<int>(text_.size());
  start = std::clamp(start, 0, n);
  anchor_ = edit::floor_boundary(text_, start);
  length = std::clamp(length, 0, n - start);
  caret_ = length == 0 ? anchor_ : edit::ceil_boundary(text_, start + length);
  goal_col_ = -1;
  scroll_to_caret();
}

std::string EditBox::selected_text() const { return text_.substr(sel_start(), sel_length()); }

bool EditBox::replace_selection(std::string_view bytes) {
  return replace(sel_start(), sel_start() + sel_length(), bytes);
}

// Every change of the text passes here, so the limit holds for typing, pasting and any
// other insertion alike.
bool EditBox::replace(int from, int to, std::string_view bytes) {
  const long removed = to - from, added = static_cast<long>(bytes.size());
  if (added > removed && static_cast<long>(text_.size()) - removed + added > max_length_) {
    form().beep();
    return false;
  }
  text_.replace(from, to - from, bytes);
  ++edits_;
  lines_.update(text_, from, to - from, static_cast<int>(bytes.size()));
  // Joining what stood on either side can make a pair out of a lone CR and an LF, or a
  // character out of stray UTF-8 bytes; the caret then goes on past it.
  caret_ = anchor_ = edit::ceil_boundary(text_, from + static_cast<int>(bytes.size()));
  goal_col_ = -1;
  scroll_to_caret();
  fire(On::Change);
  return true;
}

// ---- Geometry

Rect EditBox::text_rect() const {
  const Rect inner = inner_rect();
  return {inner.row, inner.col, std::max(0, inner.height - 1), std::max(0, inner.width - 1)};
}

int EditBox::max_top() const { return std::max(0, lines_.count() - text_rect().height); }

// One column more than the widest line, so the caret after its end can be shown.
int EditBox::max_left() const { return std::max(0, lines_.widest() + 1 - text_rect().width); }

int EditBox::column_of(int pos) const {
  const int line = lines_.line_of(pos);
  int col = 0;
  for (int at = lines_.start(line); at < pos;) {
    const edit::Glyph g = edit::glyph_at(text_, at, col);
    col += g.cells;
    at = g.next;
  }
  return col;
}

int EditBox::pos_at_column(int line, int col) const {
  int at = lines_.start(line), shown = 0;
  while (at < lines_.end(line)) {
    const edit::Glyph g = edit::glyph_at(text_, at, shown);
    if (shown + g.cells > col) break;
    shown += g.cells;
    at = g.next;
  }
  return at;
}

int EditBox::pos_at_cell(int row, int col) const {
  const Rect area = text_rect();
  const int line = std::clamp(top_line_ + row - area.row, 0, lines_.count() - 1);
  return pos_at_column(line, std::max(0, left_col_ + col - area.col));
}

// ---- Keys

void EditBox::paste(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      bytes += line_end_;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\t' || (c >= 0x20 && c != 0x7F)) {
      bytes += static_cast<char>(c);
    }
  }
  if (bytes.empty()) return;
  const long room = max_length_ - (static_cast<long>(text_.size()) - sel_length());
  if (static_cast<long>(bytes.size()) > room) {
    // Cut before the first character that does not fit whole (a CR LF is one character).
    std::size_t cut = static_cast<std::size_t>(std::max(0L, room));
    while (
        cut > 0 && cut < bytes.size() &&
        (base::utf8::is_continuation(bytes[cut]) || (bytes[cut] == '\n' && bytes[cut - 1] == '\r')))
      --cut;
    bytes.resize(cut);
    form().beep();
    if (bytes.empty()) return;
  }
  replace_selection(bytes);
  scroll_to_caret();
}

bool EditBox::key(const KeyEvent& k) {
  const bool known = edit_key(k) || move_key(k);
  if (known) scroll_to_caret();
  return known;
}

bool EditBox::edit_key(const KeyEvent& k) {
  switch (k.key) {
    case Key::Char:
      // A lone surrogate has no UTF-8 form; such a key is not text.
      if (k.ch > 0x10FFFF || (k.ch >= 0xD800 && k.ch <= 0xDFFF)) return false;
      replace_selection(base::utf8::encode(k.ch));
      return true;
    case Key::Enter:
      replace_selection(line_end_);
      return true;
    case Key::Tab:
      replace_selection("\t");
      return true;
    case Key::Backspace:
      erase(false);
      return true;
    case Key::Delete:
      erase(true);
      return true;
    default:
      return false;
  }
}

// Removes the selection, or else the character before or after the caret (a CR LF pair is
// one character). Returns false when there was nothing to remove.
bool EditBox::erase(bool forward) {
  int from = sel_start(), to = sel_start() + sel_length();
  if (from == to) {
    if (forward)
      to = edit::next_boundary(text_, caret_);
    else
      from = edit::prev_boundary(text_, caret_);
  }
  if (from == to) return false;
  replace(from, to, {});
  return true;
}

bool EditBox::move_key(const KeyEvent& k) {
  const int line = lines_.line_of(caret_);
  const bool selection = !k.shift && caret_ != anchor_;
  const int rows = std::max(1, text_rect().height);
  switch (k.key) {
    case Key::Left:
      move_caret(selection ? sel_start() : edit::prev_boundary(text_, caret_), k.shift);
      return true;
    case Key::Right:
      move_caret(selection ? sel_start() + sel_length() : edit::next_boundary(text_, caret_),
                 k.shift);
      return true;
    case Key::Home:
      move_caret(lines_.start(line), k.shift);
      return true;
    case Key::End:
      move_caret(lines_.end(line), k.shift);
      return true;
    case Key::CtrlHome:
      move_caret(0, k.shift);
      return true;
    case Key::CtrlEnd:
      move_caret(static_cast<int>(text_.size()), k.shift);
      return true;
    case Key::Up:
      move_lines(-1, k.shift, false);
      return true;
    case Key::Down:
      move_lines(1, k.shift, false);
      return true;
    case Key::PgUp:
      move_lines(-rows, k.shift, true);
      return true;
    case Key::PgDn:
      move_lines(rows, k.shift, true);
      return true;
    default:
      return false;
  }
}

void EditBox::move_caret(int to, bool extend) {
  caret_ = to;
  if (!extend) anchor_ = to;
  goal_col_ = -1;
}

// Up, Down and the page keys aim for the column where the first of a run of them started,
// so the caret comes back to it after passing shorter lines. A page key scrolls the view by
// the same number of lines, keeping the caret on its screen row.
void EditBox::move_lines(int delta, bool extend, bool page) {
  const int goal = goal_col_ >= 0 ? goal_col_ : column_of(caret_);
  const int line = std::clamp(lines_.line_of(caret_) + delta, 0, lines_.count() - 1);
  move_caret(pos_at_column(line, goal), extend);
  goal_col_ = goal;
  if (page) top_line_ = std::clamp(top_line_ + delta, 0, max_top());
}

void EditBox::scroll_to_caret() {
  const Rect area = text_rect();
  top_line_ = std::clamp(top_line_, 0, max_top());
  left_col_ = std::clamp(left_col_, 0, max_left());
  const int line = lines_.line_of(caret_), col = column_of(caret_);
  if (line < top_line_) top_line_ = line;
  if (line >= top_line_ + area.height) top_line_ = std::max(0, line - area.height + 1);
  // Going left past the view shows half a width before the caret, so the text it returns
  // to is seen; going right scrolls just far enough, so typing keeps its place.
  if (col < left_col_) left_col_ = std::max(0, col - area.width / 2);
  if (col >= left_col_ + area.width) left_col_ = std::max(0, col - area.width + 1);
}

void EditBox::scroll_lines(int delta) { top_line_ = std::clamp(top_line_ + delta, 0, max_top()); }

void EditBox::scroll_cols(int delta) { left_col_ = std::clamp(left_col_ + delta, 0, max_left()); }

// ---- Mouse

void EditBox::mouse(const MouseEvent& m) {
  switch (m.action) {
    case MouseAction::WheelUp:
      scroll_lines(-kWheelLines);
      break;
    case MouseAction::WheelDown:
      scroll_lines(kWheelLines);
      break;
    case MouseAction::Press:
      press(m);
      break;
    case MouseAction::Drag:
      drag_to(m);
      break;
    case MouseAction::Release:
      dragging_ = Dragging::Nothing;
      break;
    case MouseAction::Move:
      break;
  }
}

void EditBox::press(const MouseEvent& m) {
  const Rect area = text_rect();
  dragging_ = Dragging::Nothing;
  if (area.contains(m.row, m.col)) {
    move_caret(pos_at_cell(m.row, m.col), false);
    dragging_ = Dragging::Text;
  } else if (m.col == vertical_bar_col() && m.row >= area.row && m.row <= area.bottom()) {
    press_vertical_bar(m.row);
  } else if (m.row == horizontal_bar_row() && m.col >= area.col && m.col <= area.right()) {
    press_horizontal_bar(m.col);
  }
}

void EditBox::press_vertical_bar(int row) {
  const ScrollBar bar = vertical_bar();
  const ScrollBar::Press move = bar.press(bar.offset_of(row, vertical_bar_col()));
  if (move.thumb) dragging_ = Dragging::VerticalThumb;
  scroll_lines(static_cast<int>(move.delta(1, text_rect().height)));
}

void EditBox::press_horizontal_bar(int col) {
  const ScrollBar bar = horizontal_bar();
  const ScrollBar::Press move = bar.press(bar.offset_of(horizontal_bar_row(), col));
  if (move.thumb) dragging_ = Dragging::HorizontalThumb;
  scroll_cols(static_cast<int>(move.delta(1, text_rect().width)));
}

// Dragging the text extends the selection; beyond an edge of the text area the view
// scrolls one line or column towards the mouse for each move.
void EditBox::drag_to(const MouseEvent& m) {
  const Rect area = text_rect();
  switch (dragging_) {
    case Dragging::Text: {
      if (m.row < area.row) scroll_lines(-1);
      if (m.row > area.bottom()) scroll_lines(1);
      if (m.col < area.col) scroll_cols(-1);
      if (m.col > area.right()) scroll_cols(1);
      const int row = std::clamp(m.row, area.row, area.bottom());
      const int col = std::clamp(m.col, area.col, area.right());
      move_caret(pos_at_cell(row, col), true);
      break;
    }
    case Dragging::VerticalThumb: {
      const ScrollBar bar = vertical_bar();
      if (const auto v = bar.value_at(bar.offset_of(m.row, m.col)))
        top_line_ = static_cast<int>(*v);
      break;
    }
    case Dragging::HorizontalThumb: {
      const ScrollBar bar = horizontal_bar();
      if (const auto v = bar.value_at(bar.offset_of(m.row, m.col)))
        left_col_ = static_cast<int>(*v);
      break;
    }
    case Dragging::Nothing:
      break;
  }
}

// ---- Drawing

EditBox::Shown EditBox::shown() const {
  const int from = sel_start(), to = sel_start() + sel_length();
  return {edits_,
          top_line_,
          left_col_,
          lines_.count(),
          from,
          to,
          lines_.line_of(from),
          lines_.line_of(to),
          vertical_bar().thumb(),
          horizontal_bar().thumb()};
}

void EditBox::before_event() { before_ = shown(); }

void EditBox::after_event() {
  const Shown now = shown();
  const bool marked_now = now.from != now.to, marked_before = before_.from != before_.to;
  if (now.top != before_.top && now.left == before_.left && now.edits == before_.edits &&
      !marked_now && !marked_before) {
    // The view scrolled over the same text: its rows move, and only the rows that came in
    // and a moved thumb are drawn again.
    const Rect area = text_rect();
    const int by = now.top - before_.top;
    if (std::abs(by) < area.height) {
      scrolled(area, by);
      if (by > 0)
        changed({area.row + area.height - by, area.col, by, area.width});
      else
        changed({area.row, area.col, -by, area.width});
      if (now.vthumb != before_.vthumb) changed({area.row, vertical_bar_col(), area.height, 1});
      return;
    }
  }
  if (now.top != before_.top || now.left != before_.left) {
    changed();
    return;
  }
  // The lines the old and the new selection (or caret) stand on; after an edit that
  // added or removed lines, every line from there to the bottom of the view.
  const bool edited = now.edits != before_.edits;
  const bool marked = now.from != now.to || before_.from != before_.to;
  if (!edited && (!marked || (now.from == before_.from && now.to == before_.to))) return;
  const Rect area = text_rect();
  const int first = std::min(now.first, before_.first);
  int last = std::max(now.last, before_.last);
  if (now.lines != before_.lines) last = top_line_ + area.height - 1;
  changed({area.row + first - top_line_, area.col, last - first + 1, area.width});
  // The scroll bars follow the text's length and width; they are drawn again only when a
  // thumb moved.
  if (now.vthumb != before_.vthumb) changed({area.row, vertical_bar_col(), area.height, 1});
  if (now.hthumb != before_.hthumb) changed({horizontal_bar_row(), area.col, 1, area.width});
}

void EditBox::draw(CellBuffer& out) const {
  const Rect r = rect();
  const int f = text_fg();
  out.fill(r, U' ', f, bg);
  out.box(r, 1, f, bg);
  const Rect area = text_rect();
  // A redraw of the scroll bars alone walks no line of text.
  if (out.clip().meets(area))
    for (int i = 0; i < area.height && top_line_ + i < lines_.count(); ++i)
      if (!out.row_clipped(area.row + i)) draw_line(out, area.row + i, top_line_ + i, f);
  draw_bars(out, f);
}

// Only the visible part of the line is put on the screen; the characters left of the view
// are walked for their widths. A selected line end shows as one marked cell after the text.
// The visible cells are gathered first and handed to the buffer as one run.
void EditBox::draw_line(CellBuffer& out, int row, int line, int f) const {
  const Rect area = text_rect();
  const int sel_from = sel_start(), sel_to = sel_start() + sel_length();
  const int end = lines_.end(line);
  const auto fg = static_cast<std::uint8_t>(f & 15), back = static_cast<std::uint8_t>(bg & 15);
  std::array<Cell, kCols> run;
  const int width = std::min(area.width, kCols);
  int at = lines_.start(line), col = 0, used = 0;
  const auto put = [&](char32_t ch, int cells, bool selected) {
    for (int i = 0; i < cells; ++i) {
      const int x = col + i - left_col_;
      if (x >= 0 && x < width) {
        run[x] = Cell{ch, selected ? back : fg, selected ? fg : back};
        used = x + 1;
      }
    }
  };
  while (at < end && col < left_col_ + width) {
    const char c = text_[at];
    const bool selected = at >= sel_from && at < sel_to;
    if (c >= 0x20 && c < 0x7F) {
      // Printable ASCII, the bulk of any scene file, is its own glyph, one cell wide.
      if (const int x = col - left_col_; x >= 0) {
        run[x] = Cell{static_cast<char32_t>(c), selected ? back : fg, selected ? fg : back};
        used = x + 1;
      }
      ++col;
      ++at;
      continue;
    }
    const edit::Glyph g = edit::glyph_at(text_, at, col);
    put(g.ch, g.cells, selected);
    col += g.cells;
    at = g.next;
  }
  if (at == end && line + 1 < lines_.count() && end >= sel_from && end < sel_to) put(U' ', 1, true);
  // The characters' cells follow one another from the view's left edge: the run has no gaps.
  out.put_run(row, area.col, run.data(), used);
}

ScrollBar EditBox::vertical_bar() const {
  const Rect area = text_rect();
  return {
      ScrollBar::Axis::Vertical, area.row, vertical_bar_col(), area.height, top_line_, max_top()};
}

ScrollBar EditBox::horizontal_bar() const {
  const Rect area = text_rect();
  return {ScrollBar::Axis::Horizontal,
          horizontal_bar_row(),
          area.col,
          area.width,
          left_col_,
          max_left()};
}

// A bar outside the clip area is not walked at all.
void EditBox::draw_bars(CellBuffer& out, int f) const {
  const Rect area = text_rect();
  if (area.height >= 2 && out.clip().meets({area.row, vertical_bar_col(), area.height, 1}))
    vertical_bar().draw(out, f, bg);
  if (area.width >= 2 && out.clip().meets({horizontal_bar_row(), area.col, 1, area.width}))
    horizontal_bar().draw(out, f, bg);
}

std::optional<Cursor> EditBox::cursor() const {
  if (!focused()) return std::nullopt;
  const Rect area = text_rect();
  const int row = area.row + lines_.line_of(caret_) - top_line_;
  const int col = area.col + column_of(caret_) - left_col_;
  if (!area.contains(row, col)) return std::nullopt;
  return Cursor{row, col};
}

}  // namespace orv::screen
