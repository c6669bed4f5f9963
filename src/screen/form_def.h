// Stored form definitions: one table per form, one row per control, with the columns the
// forms are designed in (name, kind, caption, row, column, height, width, colours, tab index,
// container).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "screen/appearance.h"

namespace orv::screen {

enum class Kind {
  Label,
  Button,
  CheckBox,
  Option,
  Frame,
  TextBox,
  EditBox,
  ListBox,
  ComboBox,
  FileList,
  DirList,
  HScroll,
};

// The less common properties of a control, named where a table row sets them.
struct ControlExtra {
  Pointer pointer = Pointer::Inherit;  // mouse pointer shape
  bool centred = false;                // label text centred in its width
  int border = 0;                      // label border: 2 draws a double line
  bool enabled = true;
  bool tab_stop = true;
  int value = 0;         // check box 0 or 1; option button 1 when selected; scroll bar value
  int min = 0, max = 0;  // scroll bar range
  int small_change = 1, large_change = 1;
};

struct ControlDef {
  std::string name;
  Kind kind = Kind::Label;
  std::string caption;                          // caption, or the initial text of a text box
  int row = 0, col = 0, height = 1, width = 1;  // inside the container's border
  int fg = 0, bg = 7;     // command buttons use only bg; their caption takes setting 4
  int tab = -1;           // tab index
  std::string container;  // the frame holding the control; empty for the form itself
  ControlExtra extra = {};
};

struct FormDef {
  std::string name;
  std::string caption;
  int top = 0, left = 0, height = 25, width = 80;  // outer frame on the screen
  int fg = 0, bg = 7;
  int border_style = 2;  // 1 fixed, 2 sizable: both a single-line frame
  std::vector<ControlDef> controls;
  Pointer pointer = Pointer::Inherit;
};

// Key: a key pressed anywhere on the form; the binding's control field holds the key's name
// (see key_name), and the key goes to the handler instead of the focused control.
enum class On { Load, Unload, Click, DblClick, Change, LostFocus, Key };

class Form;
using Handler = std::function<void(Form&)>;

// Binds a handler to an event of a control, or of the form itself when control is empty.
struct Binding {
  std::string control;
  On event;
  Handler handler;
};

}  // namespace orv::screen
