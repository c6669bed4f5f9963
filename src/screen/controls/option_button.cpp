/*
 * Makes the option buttons of one container exclude each other. group() collects the members from
 * the form's controls on each call, in tab order, and selecting, focus and arrow keys all work
 * from that list. Space, arrows and mouse presses lead to select(), which sets the value of every
 * member before firing the click event.
 */
#include "screen/controls/option_button.h"

#include <algorithm>

#include "screen/form.h"

namespace orv::screen {

OptionButton::OptionButton(Form& form, const ControlDef& def)
    : Control(form, def), value(def.extra.value != 0) {}

std::vector<OptionButton*> OptionButton::group() const {
  std::vector<OptionButton*> members;
  for (const auto& c : form().controls())
    if (auto* o = dynamic_cast<OptionButton*>(c.get()); o && o->container() == container())
      members.push_back(o);
  // Stable, so options with equal tab indexes keep the order they have in the form.
  std::stable_sort(members.begin(), members.end(),
                   [](const auto* a, const auto* b) { return a->tab_index < b->tab_index; });
  return members;
}

void OptionButton::select() {
  for (OptionButton* o : group()) {
    // Calls changed() just for options whose value is about to flip; the comparison needs the old
    // value, so it precedes the assignment.
    if (o->value != (o == this)) o->changed();
    o->value = (o == this);
  }
  fire(On::Click);
}

bool OptionButton::focusable() const {
  if (!visible || !is_enabled()) return false;
  // One tab stop per group, whatever each option's own tab stop says: the selected option,
  // or the first when none is selected.
  if (value) return true;
  const std::vector<OptionButton*> members = group();
  const bool any = std::any_of(members.begin(), members.end(), [](auto* o) { return o->value; });
  return !any && !members.empty() && members.front() == this;
}

void OptionButton::draw(CellBuffer& out) const {
  const Rect r = rect();
  out.fill(r, U' ', text_fg(), bg);
  out.text(r.row, r.col, value ? "(\xE2\x80\xA2) " : "( ) ", text_fg(), bg, r.width);
  out.text(r.row, r.col + 4, caption, text_fg(), bg, r.width - 4);
}

std::optional<Cursor> OptionButton::cursor() const { return Cursor{rect().row, rect().col + 1}; }

bool OptionButton::key(const KeyEvent& k) {
  const bool back = k.key == Key::Up || k.key == Key::Left;
  const bool fwd = k.key == Key::Down || k.key == Key::Right;
  if (k.key == Key::Char && k.ch == U' ') {
    if (!value) select();
    return true;
  }
  if (!back && !fwd) return false;
  std::vector<OptionButton*> members = group();
  // Arrow keys pass over hidden and disabled options, though these still belong to the group.
  std::erase_if(members, [](auto* o) { return !o->visible || !o->is_enabled(); });
  auto it = std::find(members.begin(), members.end(), this);
  if (it == members.end() || members.size() < 2) return true;
  const std::size_t at = static_cast<std::size_t>(it - members.begin());
  // Adding size - 1 steps back without taking the unsigned index below zero: from 0 of 3, (0 + 2)
  // % 3 wraps to 2.
  OptionButton* next = members[(at + (back ? members.size() - 1 : 1)) % members.size()];
  form().set_focus(next);
  // Selects the option only if it really received the focus, so selection and focus stay together.
  if (form().focus() == next) next->select();
  return true;
}

void OptionButton::mouse(const MouseEvent& m) {
  if (m.action == MouseAction::Press) select();
}

}  // namespace orv::screen
