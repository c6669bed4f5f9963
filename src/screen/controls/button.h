#pragma once

#include "screen/control.h"

namespace orv::screen {

// A command button: a box with its caption centred on its middle row (one-row buttons show
// the caption alone). The caption takes the colour of screen-appearance setting 4.
class Button : public Control {
 public:
  Button(Form& form, const ControlDef& def);
  bool takes_focus() const override { return true; }
  void draw(CellBuffer& out) const override;
  bool key(const KeyEvent& k) override;
  void mouse(const MouseEvent& m) override;
  // Presses the button as a click would.
  void press() { fire(On::Click); }
};

}  // namespace orv::screen
