// A backend for tests: plays queued key and mouse events, records beeps and what was shown,
// and lets a test read any cell. Running out of events inside a loop fails at once with
// ScriptExhausted instead of waiting for input that never comes.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

#include "screen/backend.h"

namespace orv::screen {

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the scripted input ran out while the program waited") {}
};

class ScriptedBackend : public Backend {
 public:
  // Queue input.
  ScriptedBackend& push(Event e);
  ScriptedBackend& key(Key k, bool shift = false);
  ScriptedBackend& type(std::string_view utf8_text);
  ScriptedBackend& click(int row, int col);
  ScriptedBackend& double_click(int row, int col);
  ScriptedBackend& press(int row, int col, int clicks = 1);
  ScriptedBackend& drag(int row, int col);
  ScriptedBackend& release(int row, int col);
  ScriptedBackend& move(int row, int col);
  ScriptedBackend& probe(std::function<void()> fn);
  std::size_t pending() const { return queue_.size(); }

  // What the program did.
  int beeps() const { return beeps_; }
  int hand_overs() const { return hand_overs_; }
  int key_waits() const { return key_waits_; }
  bool handed_over() const { return handed_over_; }
  int presents() const { return presents_; }
  const CellBuffer& screen() const { return screen_; }
  const std::optional<Cursor>& cursor() const { return cursor_; }
  const Cell& cell(int row, int col) const { return screen_.at(row, col); }
  std::string row_text(int row) const { return screen_.row_text(row); }
  // len cells of a row from col, as UTF-8.
  std::string text_at(int row, int col, int len) const;
  // True when some row of the last frame holds the text.
  bool shows(std::string_view text) const;

  void present(const CellBuffer& cells, std::optional<Cursor> cursor) override;
  Event next_event() override;
  // The next scripted event; nothing, at once, when the script is used up, as if the
  // wait had passed.
  std::optional<Event> next_event_within(std::chrono::milliseconds wait) override;
  void beep() override { ++beeps_; }
  void hand_over() override;
  void take_back() override;
  Key wait_key() override;
  // A Redraw next in the script stands for a change of the terminal's size.
  std::optional<Key> wait_key_or_resize() override;
  // The next key or Redraw in the script; a Probe next in it stands for a wait that passed
  // with nothing (it runs, and nothing is answered). Ctrl-C answers as Esc.
  std::optional<Event> wait_key_within(std::chrono::milliseconds wait) override;

 private:
  std::deque<Event> queue_;
  CellBuffer screen_;
  std::optional<Cursor> cursor_;
  int beeps_ = 0, hand_overs_ = 0, key_waits_ = 0, presents_ = 0;
  bool handed_over_ = false;
};

}  // namespace orv::screen

namespace orv::screen {
class Facility;
// Plays every queued event through the facility's loop, then paints once more.
void play(Facility& ui, ScriptedBackend& backend);
}  // namespace orv::screen
