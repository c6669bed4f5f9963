// The base of every control kind: placement, colours, state and the hooks the facility calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "screen/cells.h"
#include "screen/event.h"
#include "screen/form_def.h"

namespace orv::screen {

class Form;

class Control {
 public:
  Control(Form& form, const ControlDef& def);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& name() const { return name_; }
  Kind kind() const { return kind_; }
  Form& form() const { return form_; }
  // The frame holding this control, or nullptr when it stands on the form.
  Control* container() const { return container_; }
  void set_container(Control* frame) { container_ = frame; }

  // Properties a handler may read and write.
  std::string caption;
  int fg, bg;
  bool enabled;
  bool visible = true;
  Pointer pointer;
  int tab_index;
  bool tab_stop;
  int row, col, height, width;  // inside the container's border

  Rect rect() const;        // on the screen
  Rect inner_rect() const;  // inside a one-cell border
  bool focused() const;
  bool is_enabled() const;  // enabled, and so is its frame
  // True for kinds that can hold the input focus at all.
  virtual bool takes_focus() const { return false; }
  // A tab stop that can take the focus now.
  virtual bool focusable() const;

  virtual void draw(CellBuffer& out) const = 0;
  // Where the terminal cursor stands while this control has the focus.
  virtual std::optional<Cursor> cursor() const { return std::nullopt; }
  // True for a control that takes the Tab key itself (a text editor inserts a tab); Shift-Tab
  // still moves the focus on.
  virtual bool takes_tab() const { return false; }
  // Returns true when the key meant something here.
  virtual bool key(const KeyEvent&) { return false; }
  // Text pasted into the terminal while this control has the focus; kinds that hold no
  // text ignore it.
  virtual void paste(std::string_view /*text*/) {}
  // Mouse events on the control's cells, and drags and releases after a press on it.
  virtual void mouse(const MouseEvent&) {}
  // Called when the control gains or loses the input focus.
  virtual void focus_changed(bool /*gained*/) {}

  // The facility brackets every event it hands the control: before_event() may note what
  // the control shows now, after_event() tells the facility which cells may have changed
  // (by default all of them).
  virtual void before_event() {}
  virtual void after_event() { changed(); }
  // Tells the facility that the control's cells must be drawn again at the next frame.
  void changed() const;
  void changed(const Rect& cells) const;
  // Tells the facility that the control's cells in `area` moved up by `rows` rows (down for
  // a negative count), as a view scrolls; the rows that came in are for the control to mark
  // changed. The facility may take the whole area as changed instead.
  void scrolled(const Rect& area, int rows) const;

 protected:
  // Runs the handler bound to this control for the event, if any.
  void fire(On event);
  // Text colour: the control's own, or that of setting 8 while disabled.
  int text_fg() const;

 private:
  Form& form_;
  std::string name_;
  Kind kind_;
  Control* container_ = nullptr;
};

}  // namespace orv::screen
