/*
 * Turns a control's stored placement into screen cells and passes its redraw requests, scrolls and
 * events on to the form that owns the focus and the colours. Position and enabled state are worked
 * out on each call by walking up the containers, so nothing needs refreshing when a frame changes.
 */
#include "screen/control.h"

#include "screen/form.h"

namespace orv::screen {

Control::Control(Form& form, const ControlDef& def)
    : caption(def.caption),
      fg(def.fg),
      bg(def.bg),
      enabled(def.extra.enabled),
      pointer(def.extra.pointer),
      tab_index(def.tab),
      tab_stop(def.extra.tab_stop),
      row(def.row),
      col(def.col),
      height(def.height),
      width(def.width),
      form_(form),
      name_(def.name),
      kind_(def.kind) {}

Rect Control::rect() const {
  // A control's cells count from the first cell inside its container's border.
  int top = form_.top + 1, left = form_.left + 1;
  if (container_) {
    // Recurses through nested frames: a frame at screen row 5 puts a control with row 2 at 5 + 1 +
    // 2 = 8.
    const Rect frame = container_->rect();
    top = frame.row + 1;
    left = frame.col + 1;
  }
  return {top + row, left + col, height, width};
}

Rect Control::inner_rect() const {
  const Rect r = rect();
  // A one-row control gets height 0 here, not -1.
  return {r.row + 1, r.col + 1, std::max(0, r.height - 2), std::max(0, r.width - 2)};
}

bool Control::focused() const { return form_.focus() == this; }

bool Control::is_enabled() const { return enabled && (!container_ || container_->is_enabled()); }

bool Control::focusable() const { return takes_focus() && tab_stop && visible && is_enabled(); }

// Covers the present placement only, not cells the control has just moved away from.
void Control::changed() const { form_.damage(rect()); }

void Control::changed(const Rect& cells) const { form_.damage(cells); }

void Control::scrolled(const Rect& area, int rows) const { form_.scroll(area, rows); }

void Control::fire(On event) { form_.fire(this, event); }

int Control::text_fg() const {
  // Asking is_enabled() rather than the flag also dims controls inside a disabled frame.
  return is_enabled() ? fg : form_.appearance(Appearance::DisabledText);
}

}  // namespace orv::screen
