#pragma once

#include "screen/control.h"

namespace orv::screen {

// A frame: a single-line box that holds other controls, which count their cells from the
// first cell inside its border.
class Frame : public Control {
 public:
  Frame(Form& form, const ControlDef& def);
  void draw(CellBuffer& out) const override;
};

}  // namespace orv::screen
