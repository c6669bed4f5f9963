#include "screen/facility.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "screen/cp437.h"

namespace orv::screen {
namespace {

// Start values of the screen-appearance settings. 0: access keys and one-row default button
// captions; 4: command button captions; 5, 6, 7: desktop background, text and fill
// character; 8: disabled text; 16, 17: the active form's caption row background and text.
constexpr std::array<int, kAppearanceCount> kAppearanceStart = {15, 0, 7, 7, 0, 0, 7, 176, 8,
                                                                7,  0, 7, 0, 7, 0, 7, 0,   15};

}  // namespace

Facility::Facility(Backend& backend) : backend_(backend), appearance_(kAppearanceStart) {}

Facility::~Facility() = default;

void Facility::define(FormDef def, std::vector<Binding> bindings) {
  std::string name = def.name;
  if (auto later = deferred_.find(name); later != deferred_.end()) deferred_.erase(later);
  stored_[name] = Stored{std::move(def), std::move(bindings)};
}

void Facility::define_when_needed(std::string_view name, std::function<void()> definer) {
  deferred_.insert_or_assign(std::string(name), std::move(definer));
}

const Facility::Stored* Facility::stored(std::string_view name) const {
  if (auto later = deferred_.find(name); later != deferred_.end()) {
    const std::function<void()> definer = std::move(later->second);
    deferred_.erase(later);
    definer();  // calls define(), which stores the form under its name
  }
  auto it = stored_.find(name);
  return it == stored_.end() ? nullptr : &it->second;
}

bool Facility::defined(std::string_view name) const {
  return stored_.find(name) != stored_.end() || deferred_.find(name) != deferred_.end();
}

const FormDef* Facility::definition(std::string_view name) const {
  const Stored* s = stored(name);
  return s == nullptr ? nullptr : &s->def;
}

const std::vector<Binding>* Facility::bindings(std::string_view name) const {
  const Stored* s = stored(name);
  return s == nullptr ? nullptr : &s->bindings;
}

std::vector<std::string> Facility::defined_names() const {
  std::vector<std::string> names;
  for (const auto& [name, stored] : stored_) names.push_back(name);
  for (const auto& [name, definer] : deferred_) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

Form* Facility::push_form(const FormDef& def, const std::vector<Binding>& bindings) {
  repaint_all();
  forms_.push_back(std::make_unique<Form>(*this, def, bindings));
  return forms_.back().get();
}

Form& Facility::show(std::string_view name) {
  Form* form = loaded(name);
  if (!form) {
    const Stored* it = stored(name);
    if (it == nullptr) {
      std::fprintf(stderr, "orvalis2: no form named %.*s\n", static_cast<int>(name.size()),
                   name.data());
      std::abort();
    }
    form = push_form(it->def, it->bindings);
    form->fire(nullptr, On::Load);
    // The load handler may have unloaded the form again.
    if (loaded(name) != form) return *form;
    if (!form->focus()) {
      const std::vector<Control*> order = form->tab_order();
      if (!order.empty()) form->set_focus(order.front());
    }
  }
  form->visible = true;
  bring_to_front(form);
  repaint_all();
  return *form;
}

void Facility::bring_to_front(Form* form) {
  auto it =
      std::find_if(forms_.begin(), forms_.end(), [&](const auto& f) { return f.get() == form; });
  if (it == forms_.end()) return;
  // A modal box stays above everything else.
  auto modal = std::find_if(forms_.begin(), forms_.end(), [](const auto& f) { return f->modal; });
  if (modal != forms_.end() && !form->modal && modal < it) return;
  repaint_all();
  std::unique_ptr<Form> keep = std::move(*it);
  forms_.erase(it);
  auto dest = std::find_if(forms_.begin(), forms_.end(), [](const auto& f) { return f->modal; });
  forms_.insert(form->modal ? forms_.end() : dest, std::move(keep));
}

void Facility::hide(std::string_view name) {
  if (Form* form = loaded(name)) form->visible = false;
  repaint_all();
}

void Facility::clear(std::string_view name) { (void)name; }

void Facility::unload(std::string_view name) {
  Form* form = loaded(name);
  if (!form) return;
  form->fire(nullptr, On::Unload);
  remove_form(form);
}

void Facility::remove_form(Form* form) {
  auto it =
      std::find_if(forms_.begin(), forms_.end(), [&](const auto& f) { return f.get() == form; });
  if (it == forms_.end()) return;
  repaint_all();
  if (captured_ && &captured_->form() == form) captured_ = nullptr;
  // The handler that unloaded the form may still be running on it: keep the object until
  // the event that unloaded it has been handled.
  unloaded_.push_back(std::move(*it));
  forms_.erase(it);
}

Form* Facility::loaded(std::string_view name) const {
  for (const auto& f : forms_)
    if (f->name() == name && !f->modal) return f.get();
  return nullptr;
}

Form* Facility::active() const {
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
    if ((*it)->visible) return it->get();
  return nullptr;
}

void Facility::set_appearance(Appearance setting, int value) {
  appearance_.at(static_cast<std::size_t>(setting)) = value;
  // Every form is painted afresh from the settings at the next render.
  repaint_all();
}

void Facility::run() {
  while (!ended_) {
    render_changes();
    dispatch(backend_.next_event());
  }
}

void Facility::reap() {
  if (depth_ == 0) unloaded_.clear();
}

void Facility::dispatch(const Event& event) {
  ++depth_;
  if (const auto* probe = std::get_if<Probe>(&event)) {
    // A probe may look at anything and change anything.
    repaint_all();
    probe->run();
  } else if (std::holds_alternative<Redraw>(event)) {
    // The backend repaints everything itself; nothing changes in the forms.
    repaint_all();
  } else if (const auto* m = std::get_if<MouseEvent>(&event)) {
    mouse_row_ = m->row;
    mouse_col_ = m->col;
    Form* target = nullptr;
    if (m->action == MouseAction::Press || m->action == MouseAction::WheelUp ||
        m->action == MouseAction::WheelDown) {
      target = form_at(m->row, m->col);
      if (target && target != active()) bring_to_front(target);
    } else if (captured_) {
      target = &captured_->form();
    }
    if (target) mouse_to(*target, *m);
  } else if (Form* form = active()) {
    dispatch_to(*form, event);
  }
  --depth_;
  reap();
}

void Facility::dispatch_modal(Form& form, const Event& event) {
  if (const auto* m = std::get_if<MouseEvent>(&event)) {
    mouse_row_ = m->row;
    mouse_col_ = m->col;
    // Outside the box the mouse only moves the pointer.
    const bool inside = form.rect().contains(m->row, m->col);
    if (inside || (captured_ && &captured_->form() == &form)) mouse_to(form, *m);
    return;
  }
  ++depth_;
  if (const auto* probe = std::get_if<Probe>(&event)) {
    repaint_all();
    probe->run();
  } else if (!std::holds_alternative<Redraw>(event)) {
    dispatch_to(form, event);
  } else {
    repaint_all();
  }
  --depth_;
}

void Facility::dispatch_to(Form& form, const Event& event) {
  if (const auto* k = std::get_if<KeyEvent>(&event)) key_to(form, *k);
  if (const auto* p = std::get_if<Paste>(&event))
    if (Control* focus = form.focus()) deliver(*focus, [&] { focus->paste(p->text); });
}

void Facility::key_to(Form& form, const KeyEvent& key) {
  if (form.fire_key(key.key)) return;
  const bool tab_to_control = key.key == Key::Tab && form.focus() && form.focus()->takes_tab();
  if (!tab_to_control && (key.key == Key::Tab || key.key == Key::BackTab)) {
    form.focus_next(key.key == Key::BackTab);
    return;
  }
  if (Control* focus = form.focus()) deliver(*focus, [&] { focus->key(key); });
}

template <class Deliver>
void Facility::deliver(Control& control, Deliver&& deliver) {
  control.before_event();
  deliver();
  control.after_event();
}

void Facility::mouse_to(Form& form, const MouseEvent& m) {
  if (m.action == MouseAction::Move) return;
  if (m.action == MouseAction::Drag || m.action == MouseAction::Release) {
    if (Control* c = captured_) deliver(*c, [&] { c->mouse(m); });
    if (m.action == MouseAction::Release) captured_ = nullptr;
    return;
  }
  Control* target = form.hit(m.row, m.col);
  if (!target || !target->visible || !target->is_enabled()) return;
  if (m.action == MouseAction::Press) {
    captured_ = target;
    if (target->takes_focus()) form.set_focus(target);
    // The focus-loss handler may have unloaded the form, disabled what was clicked or kept
    // the focus elsewhere.
    if (loaded(form.name()) != &form && !form.modal) return;
    if (!target->is_enabled() || (target->takes_focus() && form.focus() != target)) return;
  }
  deliver(*target, [&] { target->mouse(m); });
}

Form* Facility::form_at(int row, int col) const {
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
    if ((*it)->modal && (*it)->visible) return it->get();
    if ((*it)->visible && (*it)->rect().contains(row, col)) return it->get();
  }
  return nullptr;
}

void Facility::damage(const Rect& cells) {
  if (repaint_all_) return;
  // Past a handful of areas one full paint costs less than many small ones.
  if (damage_.size() >= 16) {
    repaint_all();
    return;
  }
  const Rect area = cells.intersect({0, 0, kRows, kCols});
  if (area.empty()) return;
  // Rows of one column span that touch the last area (a view's lines updated one by one)
  // join it, so a view that changes many of its lines stays a handful of areas.
  if (!damage_.empty()) {
    Rect& last = damage_.back();
    if (last.col == area.col && last.width == area.width && area.row <= last.row + last.height &&
        last.row <= area.row + area.height) {
      const int bottom = std::max(last.row + last.height, area.row + area.height);
      last.row = std::min(last.row, area.row);
      last.height = bottom - last.row;
      return;
    }
  }
  damage_.push_back(area);
}

void Facility::scroll(const Form& form, const Rect& area, int rows) {
  if (repaint_all_) return;
  const Rect moved = area.intersect({0, 0, kRows, kCols});
  if (!damage_.empty() || scroll_ || active() != &form || rows == 0 ||
      std::abs(rows) >= moved.height) {
    damage(area);
    return;
  }
  scroll_ = Scroll{moved, rows};
}

// The desktop, then every visible form bottom to top; with an area, only the forms and
// controls that cover part of it (the caller has set the buffer's clip area to it).
void Facility::paint(CellBuffer& out, const Rect* area) const {
  const char32_t fill = cp437(static_cast<std::uint8_t>(appearance(Appearance::DesktopFill)));
  out.fill(Cell{fill, static_cast<std::uint8_t>(appearance(Appearance::DesktopText) & 15),
                static_cast<std::uint8_t>(appearance(Appearance::DesktopBackground) & 15)});
  const Form* top = active();
  for (const auto& f : forms_)
    if (f->visible && (!area || f->rect().meets(*area))) f->draw(out, f.get() == top, area);
}

void Facility::render() {
  screen_.clear_clip();
  paint(screen_, nullptr);
  repaint_all_ = false;
  damage_.clear();
  scroll_.reset();
  paint_pointer();
  screen_.set_changed_rows(CellBuffer::kAllRows);
  present();
}

void Facility::render_changes() {
  if (repaint_all_) {
    render();
    return;
  }
  // Take the pointer off, so that the buffer holds only what the forms drew. The rows
  // drawn on here are the only ones the terminal needs to compare.
  CellBuffer::RowMask rows = 0;
  if (CellBuffer::inside(pointer_row_, pointer_col_)) {
    screen_.put_cell(pointer_row_, pointer_col_, under_pointer_);
    rows |= CellBuffer::rows_of({pointer_row_, 0, 1, kCols});
  }
  if (scroll_) {
    screen_.move_rows(scroll_->area, scroll_->rows);
    rows |= CellBuffer::rows_of(scroll_->area);
    scroll_.reset();
  }
  for (const Rect& area : damage_) {
    screen_.set_clip(area);
    paint(screen_, &area);
    rows |= CellBuffer::rows_of(area);
  }
  screen_.clear_clip();
  damage_.clear();
  paint_pointer();
  if (CellBuffer::inside(pointer_row_, pointer_col_))
    rows |= CellBuffer::rows_of({pointer_row_, 0, 1, kCols});
  screen_.set_changed_rows(rows);
#ifndef NDEBUG
  // What was drawn again must make the very screen a full paint makes.
  CellBuffer whole;
  paint(whole, nullptr);
  if (CellBuffer::inside(pointer_row_, pointer_col_))
    whole.put_cell(pointer_row_, pointer_col_, screen_.at(pointer_row_, pointer_col_));
  if (!(whole == screen_)) {
    // The first stale cell names the position and colours, which the rows' text alone does
    // not show when only a colour is stale.
    std::fprintf(stderr, "orvalis2: the partial paint differs from a full paint at %s\n",
                 first_difference(whole, screen_).c_str());
    for (int r = 0; r < kRows; ++r)
      if (whole.row_text(r) != screen_.row_text(r))
        std::fprintf(stderr, "orvalis2: stale row %d:\n  %s\n  %s\n", r,
                     screen_.row_text(r).c_str(), whole.row_text(r).c_str());
    std::abort();
  }
#endif
  present();
}

void Facility::present() {
  const Form* top = active();
  std::optional<Cursor> cursor;
  if (top && top->focus()) cursor = top->focus()->cursor();
  backend_.present(screen_, cursor);
}

void Facility::paint_pointer() {
  pointer_row_ = mouse_row_;
  pointer_col_ = mouse_col_;
  if (!CellBuffer::inside(mouse_row_, mouse_col_)) return;
  const Form* form = form_at(mouse_row_, mouse_col_);
  const Pointer shape = form && form->rect().contains(mouse_row_, mouse_col_)
                            ? form->pointer_at(mouse_row_, mouse_col_)
                            : Pointer::Inherit;
  const Cell cell = screen_.at(mouse_row_, mouse_col_);
  under_pointer_ = cell;
  if (shape == Pointer::Face) {
    screen_.put_char(mouse_row_, mouse_col_, glyph::kSmiley);
  } else if (shape == Pointer::Sun) {
    screen_.put_char(mouse_row_, mouse_col_, glyph::kSun);
  } else {
    // The default pointer: the cell in inverted colours.
    screen_.put(mouse_row_, mouse_col_, cell.ch, cell.bg, cell.fg);
  }
}

}  // namespace orv::screen
