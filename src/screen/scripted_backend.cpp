/*
 * Plays a prepared queue of events to the program in place of a terminal, and keeps the last frame
 * presented so that its text can be looked up. The methods that add events return the object, so a
 * script can be written as a chain; the reading and waiting methods take events from the front.
 * Where a real terminal would block on an empty queue, ScriptExhausted is thrown, so a script that
 * is too short fails instead of hanging. play() runs a Facility through the queue.
 */
#include "screen/scripted_backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/utf8.h"

namespace orv::screen {

ScriptedBackend& ScriptedBackend::push(Event e) {
  queue_.push_back(std::move(e));
  return *this;
}

ScriptedBackend& ScriptedBackend::key(Key k, bool shift) { return push(KeyEvent{k, 0, shift}); }

ScriptedBackend& ScriptedBackend::type(std::string_view text) {
  // decode_char() moves pos past the character it read, so a character of several bytes becomes
  // one key event.
  for (std::size_t pos = 0; pos < text.size();) push(KeyEvent{Key::Char, decode_char(text, pos)});
  return *this;
}

ScriptedBackend& ScriptedBackend::press(int row, int col, int clicks) {
  return push(MouseEvent{MouseAction::Press, row, col, clicks});
}

ScriptedBackend& ScriptedBackend::release(int row, int col) {
  return push(MouseEvent{MouseAction::Release, row, col, 1});
}

ScriptedBackend& ScriptedBackend::drag(int row, int col) {
  return push(MouseEvent{MouseAction::Drag, row, col, 1});
}

ScriptedBackend& ScriptedBackend::move(int row, int col) {
  return push(MouseEvent{MouseAction::Move, row, col, 1});
}

ScriptedBackend& ScriptedBackend::click(int row, int col) {
  press(row, col);
  return release(row, col);
}

ScriptedBackend& ScriptedBackend::double_click(int row, int col) {
  click(row, col);
  // Only the second press carries the count 2; the first click arrives as an ordinary one, making
  // four events in all.
  press(row, col, 2);
  return release(row, col);
}

// A probe keeps its place among the events. wait_key_within() runs it, next_event() hands it to
// the caller, and wait_key() drops it without running it.
ScriptedBackend& ScriptedBackend::probe(std::function<void()> fn) {
  return push(Probe{std::move(fn)});
}

// Stops at the right edge, so fewer than len cells may come back; len counts cells, not bytes of
// the UTF-8 result.
std::string ScriptedBackend::text_at(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len && c < kCols; ++c)
    out += base::utf8::encode(screen_.at(row, c).ch);
  return out;
}

// Looks within single rows: a text that wraps onto the next row is not found.
bool ScriptedBackend::shows(std::string_view text) const {
  for (int r = 0; r < kRows; ++r)
    if (screen_.row_text(r).find(text) != std::string::npos) return true;
  return false;
}

// A terminal looks only at the rows the frame says changed: a row that differs from the
// frame before and is not among them would stay stale on a real screen.
void ScriptedBackend::present(const CellBuffer& cells, std::optional<Cursor> cursor) {
  // The first frame has no earlier one to be compared with. After that whole cells are compared,
  // so a change that leaves the text alike counts too, and the two printed rows can then look the
  // same.
  if (presents_ > 0)
    for (int r = 0; r < kRows; ++r)
      if (!cells.row_changed(r) &&
          std::memcmp(cells.row(r), screen_.row(r), sizeof(Cell) * kCols) != 0) {
        std::fprintf(stderr, "orvalis2: row %d changed but was not marked:\n  %s\n  %s\n", r,
                     screen_.row_text(r).c_str(), cells.row_text(r).c_str());
        std::abort();
      }
  screen_ = cells;
  cursor_ = cursor;
  ++presents_;
}

Event ScriptedBackend::next_event() {
  if (queue_.empty()) throw ScriptExhausted();
  Event e = std::move(queue_.front());
  queue_.pop_front();
  return e;
}

// No time passes here: an empty queue stands for a wait that ran out.
std::optional<Event> ScriptedBackend::next_event_within(std::chrono::milliseconds) {
  if (queue_.empty()) return std::nullopt;
  Event e = std::move(queue_.front());
  queue_.pop_front();
  return e;
}

void ScriptedBackend::hand_over() {
  ++hand_overs_;
  handed_over_ = true;
}

void ScriptedBackend::take_back() { handed_over_ = false; }

Key ScriptedBackend::wait_key() {
  ++key_waits_;
  // Mouse events while the terminal is handed over are not key presses.
  while (!queue_.empty() && !std::holds_alternative<KeyEvent>(queue_.front())) queue_.pop_front();
  if (queue_.empty()) throw ScriptExhausted();
  // Esc and Ctrl-C (the character 3) stop; any other key is just a key.
  const KeyEvent& k = std::get<KeyEvent>(queue_.front());
  const bool stops = k.key == Key::Esc || (k.key == Key::Char && k.ch == U'\x03');
  // k refers to the event in the queue, so the answer has to be worked out before pop_front()
  // destroys it.
  const Key key = stops ? Key::Esc : Key::Other;
  queue_.pop_front();
  return key;
}

std::optional<Key> ScriptedBackend::wait_key_or_resize() {
  while (!queue_.empty() && !std::holds_alternative<KeyEvent>(queue_.front()) &&
         !std::holds_alternative<Redraw>(queue_.front()))
    queue_.pop_front();
  if (!queue_.empty() && std::holds_alternative<Redraw>(queue_.front())) {
    // This path doesn't reach wait_key(), which does its own counting, so the wait is counted
    // here.
    ++key_waits_;
    queue_.pop_front();
    return std::nullopt;
  }
  return wait_key();
}

std::optional<Event> ScriptedBackend::wait_key_within(std::chrono::milliseconds) {
  while (!queue_.empty() && std::holds_alternative<MouseEvent>(queue_.front())) queue_.pop_front();
  if (queue_.empty()) throw ScriptExhausted();
  ++key_waits_;
  // The event is copied and removed before a probe runs, so the probe sees the queue without
  // itself and can push further events.
  Event e = queue_.front();
  queue_.pop_front();
  if (const auto* probe = std::get_if<Probe>(&e)) {
    probe->run();
    return std::nullopt;
  }
  if (const auto* k = std::get_if<KeyEvent>(&e); k && k->key == Key::Char && k->ch == U'\x03')
    return KeyEvent{Key::Esc};
  if (std::holds_alternative<Paste>(e)) return std::nullopt;
  return e;
}

}  // namespace orv::screen

#include "screen/facility.h"

namespace orv::screen {

// The backend has to be the one ui reads from. An event that opens a message box starts a nested
// loop inside dispatch(), which takes its events from the same queue, so the script must also hold
// the key or click that closes the box. Events left once ui has ended stay in the queue.
void play(Facility& ui, ScriptedBackend& backend) {
  // The first frame is painted whole, whatever was changed before; then, as the program's
  // own loop does, each frame draws again only what the event changed.
  ui.render();
  while (backend.pending() > 0 && !ui.ended()) {
    ui.dispatch(backend.next_event());
    ui.render_changes();
  }
}

}  // namespace orv::screen
