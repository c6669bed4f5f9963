#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "screen/control.h"
#include "screen/controls/scroll_bar.h"

namespace orv::screen {

// Rows made only when they are shown, for a long list kept elsewhere: the list asks for
// the rows in view and keeps none of them.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual int count() const = 0;
  virtual std::string row(int index) const = 0;
};

// The part list boxes and the combo box's list share: a column of entries on the rows of an
// area, with a vertical scroll bar in the area's last column when they do not all fit (an
// up arrow on its first row, a down arrow on its last, a shaded track with a square thumb
// between). The entries then take one column less.
class ListPane {
 public:
  std::vector<std::string> entries;
  const RowSource* source = nullptr;  // when set, the entries come from it instead
  int index = -1;                     // the selected entry, -1 for none
  int top = 0;                        // the first entry shown

  int count() const { return source ? source->count() : static_cast<int>(entries.size()); }
  std::string row(int at) const { return source ? source->row(at) : entries.at(at); }
  bool scrolls(const Rect& area) const { return count() > area.height; }
  // The cells the entries are written in: the area less the scroll bar's column.
  Rect text_rect(const Rect& area) const;

  // Removes an entry; an index outside the list removes nothing. Removing the selected
  // entry leaves none selected; the others keep their selection.
  void remove(int at, int rows);
  void clear();
  // Selects an entry (-1: none) and scrolls it into view; any other index changes nothing.
  void select(int at, int rows);
  void scroll_into_view(int rows);
  void scroll_by(int delta, int rows);
  // Where a navigation key (Up, Down, PgUp, PgDn, Home, End) moves the selection, by one or
  // by a page of rows; from no selection Up and Down go to the first entry. Empty for other
  // keys, and the current index when the list is empty.
  std::optional<int> target_of(Key key, int rows) const;
  // The entry shown at a screen cell of the area, or -1.
  int entry_at(const Rect& area, int row, int col) const;
  // Handles the wheel, presses on the scroll bar and drags of its thumb; returns false for
  // anything else, which the owner handles.
  bool scroll_mouse(const Rect& area, const MouseEvent& m);

  void draw(CellBuffer& out, const Rect& area, const std::function<std::string(int)>& shown, int fg,
            int bg) const;

 private:
  int max_top(int rows) const { return std::max(0, count() - rows); }
  // The scroll bar in the area's last column.
  ScrollBar bar(const Rect& area) const;
  bool dragging_ = false;
};

// A list box with a single-line border; a vertical scroll bar stands inside the right border
// when the entries do not fit. Entries stay in the order added. A click or an arrow key
// selects an entry and runs the click event; a double click also runs the double-click
// event, and so does Enter on an entry. Up, Down, Home, End, PgUp and PgDn move the selection, the
// wheel and the scroll bar only scroll.
class ListBox : public Control {
 public:
  ListBox(Form& form, const ControlDef& def);

  void add(std::string entry);
  // Replaces one entry's text, keeping the selection and what is in view; only when the text
  // differs is its row, if shown, marked to be drawn again. An index outside the entries (or
  // a list shown from a RowSource) changes nothing.
  void set_entry(int index, std::string entry);
  // An index outside the list removes nothing; removing the selected entry leaves none
  // selected.
  void remove(int index);
  void clear();
  // Trades the entries for `other`, none selected and the first in view: a long list kept
  // elsewhere comes and goes without a copy.
  void swap_entries(std::vector<std::string>& other);
  // The rows of `rows` (kept by the caller while they are listed) in place of the entries,
  // none selected and the first in view; null goes back to the entries.
  void show_rows(const RowSource* rows);
  int count() const { return pane_.count(); }
  std::string entry(int index) const;
  // The selected entry's index, or -1 when none is selected.
  int index() const { return pane_.index; }
  // Selects an entry (-1: none) and scrolls it into view, without running any event. An
  // index outside the list changes nothing.
  void set_index(int index);
  // The selected entry, or the empty text.
  std::string text() const;
  int top_index() const { return pane_.top; }
  // The last pick came from the mouse, not from a key: a click handler can tell a click on
  // an entry from a walk through the list.
  bool picked_by_mouse() const { return by_mouse_; }

  bool takes_focus() const override { return true; }
  void draw(CellBuffer& out) const override;
  // On the selected entry when it is in view, else on the first entry shown.
  std::optional<Cursor> cursor() const override;
  bool key(const KeyEvent& k) override;
  void mouse(const MouseEvent& m) override;

 protected:
  // Rows of entries inside the border.
  virtual Rect list_rect() const;
  int visible_rows() const { return list_rect().height; }
  bool has_scroll_bar() const { return pane_.scrolls(list_rect()); }
  void scroll_into_view() { pane_.scroll_into_view(visible_rows()); }
  // The user picked the entry (click, arrow keys): runs the click event.
  virtual void picked();
  // Enter on an entry, or a double click on it.
  virtual void activated() {}
  virtual std::string shown_text(int index) const { return pane_.row(index); }

  ListPane pane_;

 private:
  bool by_mouse_ = false;
};

}  // namespace orv::screen
