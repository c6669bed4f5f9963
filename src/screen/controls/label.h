#pragma once

#include "screen/control.h"

namespace orv::screen {

// A caption, left-aligned or centred; with border 2 a one-cell-wide or one-row-high label
// shows only a double line. A click runs its click event.
class Label : public Control {
 public:
  Label(Form& form, const ControlDef& def);
  bool centred;
  int border;
  void draw(CellBuffer& out) const override;
  void mouse(const MouseEvent& m) override;
};

}  // namespace orv::screen
