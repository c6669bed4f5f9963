#pragma once

#include <vector>

#include "screen/control.h"

namespace orv::screen {

// An option button; the option buttons of one container form a group in which exactly one is
// selected. Selecting one clears the others. Only the selected one of a group is a tab stop;
// the arrow keys move the selection within the group.
class OptionButton : public Control {
 public:
  OptionButton(Form& form, const ControlDef& def);
  bool value;
  // Selects this option, clears the others of its group and runs the click event.
  void select();
  std::vector<OptionButton*> group() const;
  bool takes_focus() const override { return true; }
  bool focusable() const override;
  void draw(CellBuffer& out) const override;
  std::optional<Cursor> cursor() const override;
  bool key(const KeyEvent& k) override;
  void mouse(const MouseEvent& m) override;
};

}  // namespace orv::screen
