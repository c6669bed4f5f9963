#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "screen/control.h"
#include "screen/controls/edit_lines.h"
#include "screen/controls/scroll_bar.h"

namespace orv::screen {

// A multi-line text box with a single-line border and both scroll bars. The text is bytes;
// lines end with CR LF (a lone LF or CR also ends a line on screen). Positions (selection
// start and length) count bytes from 0 and never fall inside a UTF-8 character or a CR LF
// pair. Tab characters show as blanks up to the next multiple of 8.
//
// Inside the border the last column is the vertical scroll bar and the last row the
// horizontal one (arrows at both ends, a shaded track with a square thumb); the cell where
// they meet stays blank and the rest is the text area. The selection stays, and stays
// marked, while another control has the focus, so buttons can act on it.
class EditBox : public Control {
 public:
  EditBox(Form& form, const ControlDef& def);

  const std::string& text() const { return text_; }
  // Caret to the start, nothing selected, the view at the top. The line end Enter inserts
  // follows the text's first line end: LF when that is a lone LF, otherwise (CR LF, a lone
  // CR, or no line end at all) CR LF.
  void set_text(std::string text);
  int sel_start() const { return std::min(anchor_, caret_); }
  int sel_length() const { return std::abs(caret_ - anchor_); }
  // Selects length bytes from start, the caret at the end. A start inside a character (or
  // between CR and LF) moves back to that character's start, an end inside one moves on to
  // its end, so a selection always covers whole characters.
  void set_selection(int start, int length);
  std::string selected_text() const;
  // Replaces the selection with bytes, as typing does, the caret after them. Refused with a
  // beep, returning false, when the text would grow past max_length().
  bool replace_selection(std::string_view bytes);
  // The moving end of the selection, where the terminal cursor stands.
  int caret() const { return caret_; }

  const std::string& line_end() const { return line_end_; }
  void set_line_end(std::string line_end) { line_end_ = std::move(line_end); }

  int line_count() const { return lines_.count(); }
  int top_line() const { return top_line_; }     // first line in view, from 0
  int left_column() const { return left_col_; }  // first screen column in view, from 0

  // The most bytes the box holds unless told otherwise; typing and pasting stop there.
  static constexpr int kMaxLength = 65535;
  // The most bytes this box holds: every change that would make the text longer than this
  // is refused whole with a beep (a shorter text is always taken). A text set whole by
  // set_text() is not cut.
  int max_length() const { return max_length_; }
  void set_max_length(int bytes) { max_length_ = bytes; }
  // Lines one turn of the mouse wheel scrolls.
  static constexpr int kWheelLines = 3;

  bool takes_focus() const override { return true; }
  // Tab types a tab character; Shift-Tab leaves the box.
  bool takes_tab() const override { return true; }
  void draw(CellBuffer& out) const override;
  std::optional<Cursor> cursor() const override;
  bool key(const KeyEvent& k) override;
  // Replaces the selection as one edit: each line break (CR LF, LF or CR) becomes the
  // text's own line end, a tab stays a tab, other control characters are left out. What
  // would grow the text past max_length() is cut there, with one beep.
  void paste(std::string_view text) override;
  void mouse(const MouseEvent& m) override;
  // Only the lines an event touched are drawn again: the view scrolled, all of them.
  void before_event() override;
  void after_event() override;

 private:
  // What the box showed before an event, to tell which of its lines changed.
  struct Shown {
    long edits;
    int top, left, lines;
    int from, to;        // the selection, empty at the caret
    int first, last;     // the lines it stands on
    int vthumb, hthumb;  // where the scroll bars' thumbs stand
  };
  Shown shown() const;
  enum class Dragging { Nothing, Text, VerticalThumb, HorizontalThumb };

  Rect text_rect() const;
  int vertical_bar_col() const { return inner_rect().right(); }
  int horizontal_bar_row() const { return inner_rect().bottom(); }
  ScrollBar vertical_bar() const;
  ScrollBar horizontal_bar() const;
  int max_top() const;
  int max_left() const;

  // Screen column (from the line's start, tabs expanded) of a byte position.
  int column_of(int pos) const;
  // The position on a line before the character covering a screen column, or the line's
  // end when the line is shorter.
  int pos_at_column(int line, int col) const;
  int pos_at_cell(int row, int col) const;

  bool edit_key(const KeyEvent& k);
  bool erase(bool forward);
  bool replace(int from, int to, std::string_view bytes);
  bool move_key(const KeyEvent& k);
  void move_caret(int to, bool extend);
  void move_lines(int delta, bool extend, bool page);
  void scroll_to_caret();
  void scroll_lines(int delta);
  void scroll_cols(int delta);

  void press(const MouseEvent& m);
  void press_vertical_bar(int row);
  void press_horizontal_bar(int col);
  void drag_to(const MouseEvent& m);

  void draw_line(CellBuffer& out, int row, int line, int f) const;
  void draw_bars(CellBuffer& out, int f) const;

  std::string text_;
  edit::LineIndex lines_;
  std::string line_end_ = "\r\n";
  int caret_ = 0;
  int max_length_ = kMaxLength;
  int anchor_ = 0;     // the fixed end of a selection being extended
  int goal_col_ = -1;  // the column Up and Down aim for; -1 until one of them runs
  int top_line_ = 0, left_col_ = 0;
  Dragging dragging_ = Dragging::Nothing;
  long edits_ = 0;  // changes to the text so far
  Shown before_{};
};

}  // namespace orv::screen
