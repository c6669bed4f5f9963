// The player: an animation's frames in the terminal, full screen, through the same picture
// paths as the preview of a still (the terminal's own graphics, sixels, or symbols), at a
// chosen rate, until Esc; then the panel comes back whole.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "shell/session.h"
#include "trace/record.h"

namespace orv::tools {

// The frames decoded ahead of the one shown: the most pictures the player holds at once is
// one more than this, whatever the number of frames.
inline constexpr std::size_t kFramesAhead = 3;

// The frames of the record this trace wrote that are still as it wrote them, in order: the
// only ones the player shows. An older run's frame (kept by a frame that failed), or one
// changed since, is left out.
std::vector<const trace::Frame*> playable_frames(const trace::TraceRecord& record);

// What the last row says while a frame is shown: its picture, its number, where it stands
// among those played, the rate and the keys; cut to `cols` cells.
std::string player_footer(const trace::Frame& frame, std::size_t index, std::size_t count, int rate,
                          bool paused, int cols);

// Plays the record's frames at `rate` frames a second: Space pauses and goes on, Left and
// Right step a frame (and pause), Home and End go to the first and the last, Esc (or Ctrl-C)
// returns. A change of the terminal's size draws again for the new size. A record with no
// frame of its own to show, or a frame that cannot be decoded, gives an ADVICE box.
void play_frames(shell::Session& s, const trace::TraceRecord& record, int rate);

}  // namespace orv::tools
