// The modal message box and input box, built as small forms and run in nested loops that
// return the answer to the handler that opened them.
#include <algorithm>

#include "screen/facility.h"

namespace orv::screen {
namespace {

constexpr int kBoxFg = kBlack;
constexpr int kBoxBg = kWhite;
constexpr int kButtonBg = kBrightWhite;
constexpr int kButtonWidth = 10;

// Splits text into rows at each line break: CR LF, or a lone CR or LF.
std::vector<std::string> split_rows(std::string_view text) {
  std::vector<std::string> rows(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      rows.emplace_back();
    } else {
      rows.back() += c;
    }
  }
  return rows;
}

// The widest row a box on the 80-column screen can show: its frame and one blank each side.
constexpr int kMaxRowWidth = kCols - 4;

// Breaks a row too wide for the screen after its last blank or "/" that fits (a long path
// breaks between its directories), or else at the edge.
std::vector<std::string> wrap_row(const std::string& row) {
  std::vector<std::string> out;
  std::string_view rest = row;
  while (display_width(rest) > kMaxRowWidth) {
    std::size_t pos = 0, cut = 0, edge = 0;
    for (int n = 0; n < kMaxRowWidth; ++n) {
      decode_char(rest, pos);
      if (rest[pos - 1] == ' ' || rest[pos - 1] == '/') cut = pos;
      edge = pos;
    }
    if (cut == 0) cut = edge;
    std::string_view line = rest.substr(0, cut);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    out.emplace_back(line);
    rest.remove_prefix(cut);
  }
  out.emplace_back(rest);
  return out;
}

// The most rows of text a box can hold with its frame, margins and buttons on the screen.
constexpr std::size_t kMaxRows = kRows - 7;

std::vector<std::string> wrap_rows(const std::vector<std::string>& rows) {
  std::vector<std::string> out;
  for (const std::string& row : rows)
    for (std::string& line : wrap_row(row)) out.push_back(std::move(line));
  if (out.size() > kMaxRows) {
    // Longer texts are cut so that the buttons stay on the screen.
    out.resize(kMaxRows);
    out.back() = "...";
  }
  return out;
}

// Centres a box of the given size on the screen.
FormDef centred_box(std::string name, std::string_view title, int height, int width) {
  width = std::min(width, kCols);
  height = std::min(height, kRows);
  FormDef def;
  def.name = std::move(name);
  def.caption = std::string(title);
  def.height = height;
  def.width = width;
  def.top = (kRows - height) / 2;
  def.left = (kCols - width) / 2;
  def.fg = kBoxFg;
  def.bg = kBoxBg;
  def.border_style = 1;
  return def;
}

ControlDef button(std::string name, int row, int col, int tab) {
  return {name, Kind::Button, name, row, col, 3, kButtonWidth, kBoxFg, kButtonBg, tab};
}

// The buttons of a row, centred in the interior.
void add_buttons(FormDef& def, int row, const std::vector<std::string>& names) {
  const int inner = def.width - 2;
  const int total = static_cast<int>(names.size()) * (kButtonWidth + 2) - 2;
  int col = (inner - total) / 2;
  for (std::size_t i = 0; i < names.size(); ++i, col += kButtonWidth + 2)
    def.controls.push_back(button(names[i], row, col, static_cast<int>(i)));
}

bool is_key(const Event& e, Key key) {
  const auto* k = std::get_if<KeyEvent>(&e);
  return k && k->key == key;
}

// A message box's form: its rows of text, then its buttons in a row below them, as wide as
// the widest of the text, the title and the buttons (and never narrower than 24).
FormDef message_def(std::string_view text, std::string_view title,
                    const std::vector<std::string>& buttons) {
  const std::vector<std::string> rows = wrap_rows(split_rows(text));
  int text_width = 0;
  for (const std::string& r : rows) text_width = std::max(text_width, display_width(r));
  const int button_width = static_cast<int>(buttons.size()) * (kButtonWidth + 2) - 2;
  const int width = std::max({text_width + 4, display_width(title) + 4, button_width + 4, 24});
  const int n = static_cast<int>(rows.size());
  FormDef def = centred_box("MsgBox", title, n + 7, width);
  for (int i = 0; i < n; ++i)
    def.controls.push_back({"Row" + std::to_string(i + 1), Kind::Label, rows[i], 1 + i, 1, 1,
                            def.width - 4, kBoxFg, kBoxBg});
  add_buttons(def, n + 2, buttons);
  return def;
}

}  // namespace

void Facility::run_modal(Form& box, const std::function<bool()>& answered,
                         const std::function<bool(const Event&)>& box_keys,
                         const std::function<void()>& tick, std::chrono::milliseconds every) {
  using Clock = std::chrono::steady_clock;
  auto next_tick = Clock::now() + every;
  while (!answered() && !ended_) {
    render_changes();
    if (!tick) {
      const Event event = backend_.next_event();
      if (!box_keys(event)) dispatch_modal(box, event);
      continue;
    }
    if (backend_.end_requested()) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - Clock::now());
    if (std::optional<Event> event =
            backend_.next_event_within(std::max(left, std::chrono::milliseconds(1))))
      if (!box_keys(*event)) dispatch_modal(box, *event);
    if (Clock::now() >= next_tick) {
      tick();
      next_tick = Clock::now() + every;
    }
  }
}

int Facility::msgbox(std::string_view text, int type, std::string_view title) {
  const bool with_cancel = (type & 7) == kOkCancel;
  std::vector<std::string> buttons = {"OK"};
  if (with_cancel) buttons.push_back("Cancel");
  const FormDef def = message_def(text, title, buttons);

  int answer = 0;
  std::vector<Binding> bindings = {
      {"OK", On::Click, [&](Form&) { answer = kAnswerOk; }},
      {"Cancel", On::Click, [&](Form&) { answer = kAnswerCancel; }},
  };
  Form* box = push_form(def, bindings);
  box->modal = true;
  box->visible = true;
  const int first = std::clamp(type >> 8, 0, static_cast<int>(buttons.size()) - 1);
  box->set_focus(&box->control(buttons[first]));

  run_modal(
      *box, [&] { return answer != 0; },
      [&](const Event& event) {
        if (is_key(event, Key::Esc))
          answer = with_cancel ? kAnswerCancel : kAnswerOk;
        else if (is_key(event, Key::Left) || is_key(event, Key::Right))
          box->focus_next(is_key(event, Key::Left));
        else
          return false;
        return true;
      });
  remove_form(box);
  return answer == 0 ? kAnswerCancel : answer;
}

int Facility::choicebox(std::string_view text, const std::vector<std::string>& buttons,
                        std::string_view title, int first, int on_esc,
                        const std::function<void()>& tick, std::chrono::milliseconds every) {
  const FormDef def = message_def(text, title, buttons);
  int answer = -1;
  std::vector<Binding> bindings;
  for (std::size_t i = 0; i < buttons.size(); ++i)
    bindings.push_back(
        {buttons[i], On::Click, [&answer, i](Form&) { answer = static_cast<int>(i); }});
  Form* box = push_form(def, bindings);
  box->modal = true;
  box->visible = true;
  box->set_focus(&box->control(buttons[static_cast<std::size_t>(
      std::clamp(first, 0, static_cast<int>(buttons.size()) - 1))]));
  run_modal(
      *box, [&] { return answer >= 0; },
      [&](const Event& event) {
        if (is_key(event, Key::Esc))
          answer = on_esc;
        else if (is_key(event, Key::Left) || is_key(event, Key::Right))
          box->focus_next(is_key(event, Key::Left));
        else
          return false;
        return true;
      },
      tick, every);
  remove_form(box);
  return answer < 0 ? on_esc : answer;
}

std::string Facility::inputbox(std::string_view prompt, std::string_view title,
                               std::string_view default_text) {
  FormDef def = centred_box("InputBox", title, 12, 52);
  const int inner = def.width - 2;
  def.controls.push_back(
      {"Prompt", Kind::Label, std::string(prompt), 1, 2, 1, inner - 4, kBoxFg, kBoxBg});
  def.controls.push_back(
      {"Answer", Kind::TextBox, std::string(default_text), 2, 2, 3, inner - 4, kBoxFg, kBoxBg, 0});
  add_buttons(def, 6, {"OK", "Cancel"});
  for (ControlDef& c : def.controls)
    if (c.kind == Kind::Button) ++c.tab;

  enum { kOpen, kConfirmed, kCancelled } state = kOpen;
  std::vector<Binding> bindings = {
      {"OK", On::Click, [&](Form&) { state = kConfirmed; }},
      {"Cancel", On::Click, [&](Form&) { state = kCancelled; }},
  };
  Form* box = push_form(def, bindings);
  box->modal = true;
  box->visible = true;
  TextBox& answer = box->textbox("Answer");
  box->set_focus(&answer);
  answer.set_selection(0, display_width(answer.text()));

  run_modal(
      *box, [&] { return state != kOpen; },
      [&](const Event& event) {
        if (is_key(event, Key::Esc))
          state = kCancelled;
        else if (is_key(event, Key::Enter) && box->focus() == &answer)
          state = kConfirmed;
        else
          return false;
        return true;
      });
  std::string text = state == kConfirmed ? answer.text() : std::string();
  remove_form(box);
  return text;
}

}  // namespace orv::screen
