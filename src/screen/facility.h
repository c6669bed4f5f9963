// The forms facility: stored form definitions, the loaded forms, the screen-appearance
// settings, the event loop with its nested modal loops, message and input boxes, the clipboard.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/appearance.h"
#include "screen/backend.h"
#include "screen/cells.h"
#include "screen/form.h"
#include "screen/form_def.h"

namespace orv::screen {

// Message box type codes and answers.
inline constexpr int kOkOnly = 0;
inline constexpr int kOkCancel = 1;
inline constexpr int kSecondButtonFirst = 256;
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;

class Facility {
 public:
  explicit Facility(Backend& backend);
  ~Facility();
  Facility(const Facility&) = delete;
  Facility& operator=(const Facility&) = delete;

  // Stores a form definition with its event bindings, under the form's name.
  void define(FormDef def, std::vector<Binding> bindings = {});
  // Stores how to define a form: `definer` calls define() for it the first time the form is
  // asked for (shown, or its definition or bindings looked up), so a program with many forms
  // builds at start only those it shows.
  void define_when_needed(std::string_view name, std::function<void()> definer);
  bool defined(std::string_view name) const;
  const FormDef* definition(std::string_view name) const;
  const std::vector<Binding>* bindings(std::string_view name) const;
  std::vector<std::string> defined_names() const;

  // Shows a form, loading it first (and running its load event) when it is not loaded; a
  // shown form comes to the front and becomes the active form.
  Form& show(std::string_view name);
  void hide(std::string_view name);
  // Erases what was printed on the form's surface; the forms print nothing outside their
  // controls, so the screen is what the remaining forms and the desktop show.
  void clear(std::string_view name);
  // Runs the unload event, then discards the form and its control values.
  void unload(std::string_view name);
  Form* loaded(std::string_view name) const;
  // The form that gets the keyboard: the top-most visible one.
  Form* active() const;

  int appearance(Appearance setting) const {
    return appearance_.at(static_cast<std::size_t>(setting));
  }
  void set_appearance(Appearance setting, int value);

  // A modal message box; returns 1 for OK, 2 for Cancel.
  int msgbox(std::string_view text, int type, std::string_view title);
  // A modal box with the caller's buttons (captions of up to 8 cells): the index of the
  // button chosen, `on_esc` for Esc. While it is open, `tick` (when given) is called about
  // every `every`, so work beneath it goes on and the view under it stays current.
  int choicebox(std::string_view text, const std::vector<std::string>& buttons,
                std::string_view title, int first, int on_esc,
                const std::function<void()>& tick = {},
                std::chrono::milliseconds every = std::chrono::milliseconds(250));
  // A modal input box; returns the typed text, or the empty text when cancelled.
  std::string inputbox(std::string_view prompt, std::string_view title,
                       std::string_view default_text = {});

  void beep() { backend_.beep(); }
  std::string clipboard;

  // Delivers events one at a time until end() is called.
  void run();
  void end() { ended_ = true; }
  bool ended() const { return ended_; }
  // The next event within about `wait`, nothing when none came (see Backend).
  std::optional<Event> next_event_within(std::chrono::milliseconds wait) {
    return backend_.next_event_within(wait);
  }
  // Handles one event, as the loop does.
  void dispatch(const Event& event);
  // Paints every form into the cell buffer and hands it to the backend.
  void render();
  // As render(), drawing again only what changed since the last frame: the cells of the
  // controls events went to, or everything after a handler ran or a form came or went.
  void render_changes();
  // Marks cells to draw again at the next render_changes().
  void damage(const Rect& cells);
  // The cells of `area` on `form` move by `rows` rows (CellBuffer::move_rows) at the next
  // render_changes(), before the damaged cells are drawn again, so a view that scrolls by a
  // line draws only the line that came in. Taken as damage to the whole area instead when
  // the move could show anything stale: something else is to be drawn again already, or
  // the form is not the top one.
  void scroll(const Form& form, const Rect& area, int rows);
  // The next render_changes() paints everything.
  void repaint_all() { repaint_all_ = true; }
  const CellBuffer& screen() const { return screen_; }

  // Runs work (a child process) with the terminal handed over, then takes it back.
  template <class Work>
  auto with_terminal_released(Work&& work) {
    backend_.hand_over();
    struct TakeBack {
      Backend& b;
      ~TakeBack() { b.take_back(); }
    } take_back{backend_};
    return work();
  }
  // A hand-over puts the screen away unseen: a frame drawn just before it need not be.
  bool hand_over_hides_screen() const { return backend_.hand_over_hides_screen(); }
  // While the terminal is handed over: waits for a key press.
  Key wait_key() { return backend_.wait_key(); }
  // As wait_key(); nullopt when the terminal changed size instead.
  std::optional<Key> wait_key_or_resize() { return backend_.wait_key_or_resize(); }
  // As the backend's wait_key_within: a key, a Redraw, or nothing within `wait`.
  std::optional<Event> wait_key_within(std::chrono::milliseconds wait) {
    return backend_.wait_key_within(wait);
  }
  bool end_requested() const { return backend_.end_requested(); }

  int mouse_row() const { return mouse_row_; }
  int mouse_col() const { return mouse_col_; }

 private:
  struct Stored {
    FormDef def;
    std::vector<Binding> bindings;
  };
  // The stored form of that name, defined now if its definition was left for later.
  const Stored* stored(std::string_view name) const;
  Form* push_form(const FormDef& def, const std::vector<Binding>& bindings);
  void remove_form(Form* form);
  void dispatch_modal(Form& form, const Event& event);
  // A message or input box's nested loop: until answered(), paints what changed and reads an
  // event, which goes to box_keys first (true when it took it) and otherwise to the box.
  void run_modal(Form& box, const std::function<bool()>& answered,
                 const std::function<bool(const Event&)>& box_keys,
                 const std::function<void()>& tick = {},
                 std::chrono::milliseconds every = std::chrono::milliseconds(250));
  void dispatch_to(Form& form, const Event& event);
  void key_to(Form& form, const KeyEvent& key);
  void mouse_to(Form& form, const MouseEvent& mouse);
  void paint(CellBuffer& out, const Rect* area) const;
  void paint_pointer();
  void present();
  // Hands the event to the control between its before_event() and after_event().
  template <class Deliver>
  void deliver(Control& control, Deliver&& deliver);
  void bring_to_front(Form* form);
  Form* form_at(int row, int col) const;
  void reap();

  Backend& backend_;
  std::map<std::string, Stored, std::less<>> stored_;
  // Forms whose definition is made when first needed; stored() moves them to stored_. A
  // lookup may define one, so the const lookups change these two.
  mutable std::map<std::string, std::function<void()>, std::less<>> deferred_;
  std::vector<std::unique_ptr<Form>> forms_;     // bottom to top
  std::vector<std::unique_ptr<Form>> unloaded_;  // kept until the event that unloaded them ends
  std::array<int, kAppearanceCount> appearance_;
  CellBuffer screen_;
  Control* captured_ = nullptr;  // the control a mouse press went to, for drags and release
  int mouse_row_ = -1, mouse_col_ = -1;
  // What the last frame drew: the pointer's cell and what it covers there, and the cells
  // to draw again at the next one.
  int pointer_row_ = -1, pointer_col_ = -1;
  Cell under_pointer_;
  std::vector<Rect> damage_;
  struct Scroll {
    Rect area;
    int rows = 0;
  };
  std::optional<Scroll> scroll_;  // to apply before the damage is drawn
  bool repaint_all_ = true;
  int depth_ = 0;
  bool ended_ = false;
};

}  // namespace orv::screen
