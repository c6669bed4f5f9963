#include "screen/form.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "screen/facility.h"

namespace orv::screen {
namespace {

std::unique_ptr<Control> make_control(Form& form, const ControlDef& def) {
  switch (def.kind) {
    case Kind::Label:
      return std::make_unique<Label>(form, def);
    case Kind::Button:
      return std::make_unique<Button>(form, def);
    case Kind::CheckBox:
      return std::make_unique<CheckBox>(form, def);
    case Kind::Option:
      return std::make_unique<OptionButton>(form, def);
    case Kind::Frame:
      return std::make_unique<Frame>(form, def);
    case Kind::TextBox:
      return std::make_unique<TextBox>(form, def);
    case Kind::EditBox:
      return std::make_unique<EditBox>(form, def);
    case Kind::ListBox:
      return std::make_unique<ListBox>(form, def);
    case Kind::ComboBox:
      return std::make_unique<ComboBox>(form, def);
    case Kind::FileList:
      return std::make_unique<FileList>(form, def);
    case Kind::DirList:
      return std::make_unique<DirList>(form, def);
    case Kind::HScroll:
      return std::make_unique<HScroll>(form, def);
  }
  return nullptr;
}

[[noreturn]] void no_such_control(const std::string& form, std::string_view name) {
  std::fprintf(stderr, "orvalis2: form %s has no control %.*s\n", form.c_str(),
               static_cast<int>(name.size()), name.data());
  std::abort();
}

}  // namespace

Form::Form(Facility& ui, const FormDef& def, const std::vector<Binding>& bindings)
    : caption(def.caption),
      top(def.top),
      left(def.left),
      height(def.height),
      width(def.width),
      fg(def.fg),
      bg(def.bg),
      border_style(def.border_style),
      pointer(def.pointer),
      ui_(ui),
      name_(def.name),
      bindings_(bindings) {
  for (const ControlDef& c : def.controls) controls_.push_back(make_control(*this, c));
  // Containers are linked in a second pass, so a control may be listed before its frame. Index i
  // pairs each control with its definition, as both lists have the same order. A container name
  // the form lacks aborts in control().
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const std::string& frame = def.controls[i].container;
    if (!frame.empty()) controls_[i]->set_container(&control(frame));
  }
}

Control* Form::find(std::string_view name) const {
  for (const auto& c : controls_)
    if (c->name() == name) return c.get();
  return nullptr;
}

Control& Form::control(std::string_view name) const {
  if (Control* c = find(name)) return *c;
  no_such_control(name_, name);
}

std::vector<Control*> Form::tab_order() const {
  std::vector<Control*> order;
  for (const auto& c : controls_)
    if (c->focusable()) order.push_back(c.get());
  // The sort is stable: controls with equal tab_index keep their definition order.
  std::stable_sort(order.begin(), order.end(),
                   [](const Control* a, const Control* b) { return a->tab_index < b->tab_index; });
  return order;
}

void Form::set_focus(Control* target) {
  if (target == focus_) return;
  // Called from a focus-loss handler: the handler chooses where the focus goes.
  if (in_focus_loss_) {
    // Only the marks are redrawn here. The outer set_focus() still has to call
    // focus_changed(true), and does so on whichever control holds the focus when the handler
    // returns.
    if (focus_) focus_->changed();
    focus_ = target;
    if (focus_) focus_->changed();
    return;
  }
  // The new focus is in place before the handler runs, so the handler can override it. Moving from
  // A to B, a handler that calls set_focus(A) leaves focus_ at A; A then gets focus_changed(true)
  // and B gets no focus_changed() call.
  Control* old = focus_;
  focus_ = target;
  // Both controls show the focus (a caption colour, a marked entry).
  if (old) old->changed();
  if (focus_) focus_->changed();
  if (old) {
    old->focus_changed(false);
    in_focus_loss_ = true;
    fire(old, On::LostFocus);
    in_focus_loss_ = false;
  }
  if (focus_) focus_->focus_changed(true);
}

void Form::focus_next(bool backwards) {
  const std::vector<Control*> order = tab_order();
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), focus_);
  std::size_t i;
  if (it == order.end()) {
    // The focus holder left the tab order (disabled, or an option no longer selected): go
    // on from where it stood in it.
    const int from = focus_ ? focus_->tab_index : -1;
    // With tab indexes 1, 4 and 6 in the order and a lost holder at 3, forwards goes to 4 and
    // backwards to 1. Past the last index, forwards wraps to the first control and backwards takes
    // the last.
    auto next = std::find_if(order.begin(), order.end(),
                             [&](const Control* c) { return c->tab_index > from; });
    i = next == order.end() ? 0 : static_cast<std::size_t>(next - order.begin());
    if (backwards) i = (i + order.size() - 1) % order.size();
  } else {
    const std::size_t at = static_cast<std::size_t>(it - order.begin());
    // Adding the size before subtracting keeps the unsigned index from going below zero: at
    // position 0 of 3, backwards gives 2.
    i = backwards ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
  }
  set_focus(order[i]);
}

bool Form::has_handler(const Control* control, On event) const {
  // An empty control name in a binding stands for the form itself.
  const std::string_view name = control ? std::string_view(control->name()) : "";
  return std::any_of(bindings_.begin(), bindings_.end(),
                     [&](const Binding& b) { return b.event == event && b.control == name; });
}

// Runs all bindings that match, in their stored order, unlike fire_key(), which stops at the
// first.
void Form::fire(const Control* control, On event) {
  const std::string_view name = control ? std::string_view(control->name()) : "";
  for (const Binding& b : bindings_) {
    if (b.event == event && b.control == name) {
      // A handler may change anything on any form.
      ui_.repaint_all();
      b.handler(*this);
    }
  }
}

Handler click_on(std::string control) {
  return [control = std::move(control)](Form& f) {
    // The control is looked up by name at each call, so a wrong name aborts when the handler runs,
    // not when it is made.
    const Control& c = f.control(control);
    if (c.visible && c.is_enabled()) f.fire(&c, On::Click);
  };
}

// For key bindings the control field holds the key's name. A true result tells Facility::key_to()
// that the key is used up, so a bound key does not reach the focused control.
bool Form::fire_key(Key key) {
  const std::string_view name = key_name(key);
  // Without this test an unnamed key would match a key binding whose name is empty.
  if (name.empty()) return false;
  for (const Binding& b : bindings_) {
    if (b.event == On::Key && b.control == name) {
      ui_.repaint_all();
      b.handler(*this);
      return true;
    }
  }
  return false;
}

std::vector<const Control*> Form::draw_order() const {
  // Frames first, so that what they hold is drawn over them; otherwise definition order.
  std::vector<const Control*> order;
  for (const auto& c : controls_)
    if (c->kind() == Kind::Frame) order.push_back(c.get());
  for (const auto& c : controls_)
    if (c->kind() != Kind::Frame) order.push_back(c.get());
  return order;
}

void Form::draw(CellBuffer& out, bool active, const Rect* area) const {
  const Rect r = rect();
  out.fill(r, U' ', fg, bg);
  out.box(r, 1, fg, bg);
  // The caption row: the top frame row, centred caption; the active form's row takes the
  // colours of settings 16 (background) and 17 (text).
  const int cap_fg = active ? ui_.appearance(Appearance::CaptionText) : fg;
  const int cap_bg = active ? ui_.appearance(Appearance::CaptionBackground) : bg;
  // The fill leaves out the first and last column, so the frame's corners keep the form's colours.
  if (active) out.fill({r.row, r.col + 1, 1, r.width - 2}, U' ', cap_fg, cap_bg);
  // A caption row outside the clip area is not measured or walked.
  if (!out.row_clipped(r.row)) {
    const int room = r.width - 2;
    // Capping the length keeps the offset from going negative. A caption of 10 in a form 40 wide
    // has room 38 and starts 15 columns right of the form's edge; one that is too long starts at
    // column 1.
    const int len = std::min(display_width(caption), room);
    out.text(r.row, r.col + 1 + (room - len) / 2, caption, cap_fg, cap_bg, room);
  }
  // In draw_order(), walked without making the list: this runs for every frame.
  for (const bool frames : {true, false})
    for (const auto& c : controls_)
      if ((c->kind() == Kind::Frame) == frames && c->visible && (!area || c->rect().meets(*area)))
        c->draw(out);
}

// The topmost control at the cell: draw_order() from its end, without making the list.
Control* Form::hit(int row, int col) const {
  // Controls that are not frames come first, so a button inside a frame is found before the frame.
  // Disabled controls are found too; Facility::mouse_to() turns them away.
  for (const bool frames : {false, true})
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
      if (((*it)->kind() == Kind::Frame) == frames && (*it)->visible &&
          (*it)->rect().contains(row, col))
        return it->get();
  return nullptr;
}

Pointer Form::pointer_at(int row, int col) const {
  // Inherit passes the question on to the container, and past the outermost one to the form.
  for (const Control* c = hit(row, col); c; c = c->container())
    if (c->pointer != Pointer::Inherit) return c->pointer;
  return pointer;
}

void Form::beep() const { ui_.beep(); }

int Form::appearance(Appearance setting) const { return ui_.appearance(setting); }

// The facility cuts the area to the screen and drops it when nothing is left, so callers need not
// clip it.
void Form::damage(const Rect& cells) const { ui_.damage(cells); }

void Form::scroll(const Rect& area, int rows) const { ui_.scroll(*this, area, rows); }

}  // namespace orv::screen
