// A loaded form: its controls, their values and the input focus.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "screen/control.h"
#include "screen/controls/button.h"
#include "screen/controls/check_box.h"
#include "screen/controls/combo_box.h"
#include "screen/controls/dir_list.h"
#include "screen/controls/edit_box.h"
#include "screen/controls/file_list.h"
#include "screen/controls/frame.h"
#include "screen/controls/hscroll.h"
#include "screen/controls/label.h"
#include "screen/controls/list_box.h"
#include "screen/controls/option_button.h"
#include "screen/controls/text_box.h"
#include "screen/form_def.h"

namespace orv::screen {

class Facility;

class Form {
 public:
  Form(Facility& ui, const FormDef& def, const std::vector<Binding>& bindings);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& name() const { return name_; }
  Facility& ui() const { return ui_; }
  // What the controls ask of the facility, which they do not see: the beep, a
  // screen-appearance setting, and the cells to draw again at the next frame.
  void beep() const;
  int appearance(Appearance setting) const;
  void damage(const Rect& cells) const;
  void scroll(const Rect& area, int rows) const;

  std::string caption;
  int top, left, height, width;
  int fg, bg;
  int border_style;
  Pointer pointer;
  bool visible = false;
  bool modal = false;

  Rect rect() const { return {top, left, height, width}; }

  // The control of that name; a name the form does not have is a programming error.
  Control& control(std::string_view name) const;
  Control* find(std::string_view name) const;
  template <class T>
  T& get(std::string_view name) const {
    return dynamic_cast<T&>(control(name));
  }
  Label& label(std::string_view n) const { return get<Label>(n); }
  Button& button(std::string_view n) const { return get<Button>(n); }
  CheckBox& check(std::string_view n) const { return get<CheckBox>(n); }
  OptionButton& option(std::string_view n) const { return get<OptionButton>(n); }
  TextBox& textbox(std::string_view n) const { return get<TextBox>(n); }
  EditBox& editbox(std::string_view n) const { return get<EditBox>(n); }
  ListBox& list(std::string_view n) const { return get<ListBox>(n); }
  ComboBox& combo(std::string_view n) const { return get<ComboBox>(n); }
  FileList& files(std::string_view n) const { return get<FileList>(n); }
  DirList& dirs(std::string_view n) const { return get<DirList>(n); }
  HScroll& scroll(std::string_view n) const { return get<HScroll>(n); }

  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }

  Control* focus() const { return focus_; }
  // Moves the input focus; the control that loses it gets its focus-loss event.
  void set_focus(Control* target);
  void focus_next(bool backwards);
  // The focusable controls in tab order.
  std::vector<Control*> tab_order() const;

  // Runs the handler bound to the control (nullptr: the form) for the event, if any.
  void fire(const Control* control, On event);
  bool has_handler(const Control* control, On event) const;
  // Runs the handler bound to the key, if any; answers whether there was one.
  bool fire_key(Key key);

  // Draws the form; with an area, only the controls that cover part of it (the buffer's
  // clip area keeps the rest as it is).
  void draw(CellBuffer& out, bool active, const Rect* area = nullptr) const;
  // The top-most visible control at a screen cell, or nullptr.
  Control* hit(int row, int col) const;
  // The pointer shape over a screen cell: the control's, else its frame's, else the form's.
  Pointer pointer_at(int row, int col) const;

 private:
  std::vector<const Control*> draw_order() const;

  Facility& ui_;
  std::string name_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<Binding> bindings_;
  Control* focus_ = nullptr;
  bool in_focus_loss_ = false;  // a focus-loss handler is running
};

// A handler that does what a click on the named control does, for a key bound to a button
// or a clickable label; nothing while the control is hidden or disabled.
Handler click_on(std::string control);

}  // namespace orv::screen
