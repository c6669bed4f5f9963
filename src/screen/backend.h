// The only link between the facility and a terminal.
#pragma once

#include <chrono>
#include <optional>

#include "screen/cells.h"
#include "screen/event.h"

namespace orv::screen {

class Backend {
 public:
  virtual ~Backend() = default;

  // Makes the terminal show the buffer; the cursor is shown at the given cell, or hidden.
  virtual void present(const CellBuffer& cells, std::optional<Cursor> cursor) = 0;
  // Blocks until the next event.
  virtual Event next_event() = 0;
  // Waits at most about `wait` for the next event; nothing when none came. Work that goes on
  // while the screen is shown (watching a cluster run) reads its events this way.
  virtual std::optional<Event> next_event_within(std::chrono::milliseconds wait) = 0;
  virtual void beep() = 0;

  // Hands the terminal to a child process (normal modes, the user's screen) and back.
  // After take_back() the next present() repaints the whole screen.
  virtual void hand_over() = 0;
  virtual void take_back() = 0;
  // True when a hand-over puts what the screen shows away unseen (the terminal's alternate
  // screen is left): a frame drawn just before one would never be seen.
  virtual bool hand_over_hides_screen() const { return false; }
  // While the terminal is handed over: waits for one key press and tells a key that stops
  // (Esc, or the terminal's interrupt character, Ctrl-C), answered as Key::Esc, from any
  // other key (Key::Other).
  virtual Key wait_key() = 0;
  // As wait_key(), and a change of the terminal's size ends the wait too: nullopt then.
  virtual std::optional<Key> wait_key_or_resize() { return wait_key(); }
  // While the terminal is handed over: the next key within about `wait`, read as the forms
  // read keys (Space a character, the arrows, Home, End), Esc and the terminal's interrupt
  // character as Esc; a Redraw when the terminal changed size instead; nothing when neither
  // came in time. A player waits for its next frame so.
  virtual std::optional<Event> wait_key_within(std::chrono::milliseconds wait) = 0;
  // True once the program has been asked to end (SIGTERM, SIGHUP): long work stops early so
  // the event loop can end it.
  virtual bool end_requested() const { return false; }
};

}  // namespace orv::screen
