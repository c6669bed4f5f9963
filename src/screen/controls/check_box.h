#pragma once

#include "screen/control.h"

namespace orv::screen {

// A check box: value 1 checked, 0 unchecked; a click or Space toggles it, then runs the click
// event.
class CheckBox : public Control {
 public:
  CheckBox(Form& form, const ControlDef& def);
  int value;
  bool checked() const { return value == 1; }
  bool takes_focus() const override { return true; }
  void draw(CellBuffer& out) const override;
  std::optional<Cursor> cursor() const override;
  bool key(const KeyEvent& k) override;
  void mouse(const MouseEvent& m) override;

 private:
  void toggle();
};

}  // namespace orv::screen
