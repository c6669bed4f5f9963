// An animation: the frames of a clock range, each a picture, rendered by the tracer in one
// run. The options come from the tracer's profile; the frames' pictures are named as the
// profile says the tracer names them, looked at before and after the run that renders them,
// and what did not get written is told as ranges of frames. A run of part of the frames
// (one task of several) is an Animation with a subset; its frames are noted in the scene's
// one FrameList.
#pragma once

#include <climits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trace/command.h"
#include "trace/profile.h"
#include "trace/record.h"

namespace orv::trace {

struct Animation {
  int first_frame = 1, last_frame = 12;
  std::string first_clock = "0", last_clock = "1";  // passed as written
  std::optional<int> subset_first, subset_last;     // both or neither
  bool cyclic = false;

  // The frames rendered: the subset within the range, or the whole range.
  int from() const;
  int to() const;
};

// The frame options, as pieces of the command (role Frames), in the profile's words:
// "+KFI1 +KFF12 +KI0 +KF1", then "+SF5 +EF6" for a subset and "+KC" when cyclic.
std::vector<Piece> frame_pieces(const Animation& animation, const TracerProfile& tracer);

// The composed command of an animation: the clock piece gives way to the clock range, and
// the frame options follow the other pieces.
Command animated_command(Command command, const Animation& animation, const TracerProfile& tracer);

// How many digits the tracer pads a frame's number to in its picture's name.
int frame_digits(const Animation& animation, const TracerProfile& tracer);
// Frame `number`'s picture for the picture a still would be: the number, padded, before
// the extension ("spin.tga", 7, 2: "spin07.tga").
std::string frame_file(std::string_view picture, int number, int digits);

// The frames a scene renders, their pictures named, nothing looked at yet.
FrameList plan_frames(const Animation& animation, std::string_view picture,
                      const TracerProfile& tracer);

// What each frame's picture is now, as `before`.
void look_before(FrameList& list);
// What each frame from `from` to `to` is now, as `after`; those the run did not write get
// `why`, the run's ending in words.
void look_after(FrameList& list, std::string_view why, int from = INT_MIN, int to = INT_MAX);

// Frame numbers in ascending order as ranges: "7-12", "3, 5, 7-12".
std::string frame_ranges(std::span<const int> numbers);

// The frames a scene rendered well and those it did not, as ranges; empty when none.
std::string done_frames(const FrameList& list);
std::string failed_frames(const FrameList& list);

// What the failure warning says of a scene whose frames were not all written: one line for
// each way its frames failed, "spin.pov frames 7-12 of 12: povray exit status 1 - Parse
// Error at line 9" ("frame 7" for one); the scene's name made fit for the terminal.
std::vector<std::string> failed_frame_lines(const TraceRecord& record);

}  // namespace orv::trace
