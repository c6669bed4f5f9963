/*
 * Turns an animation into tracer options, names the picture of each frame and finds out which of
 * them a run wrote. plan_frames makes the list, look_before must fill it before the tracer runs
 * and look_after once it has ended, because a frame counts as written by comparing the two looks.
 * The range and warning texts are then built from the written and why fields alone.
 */
#include "trace/frames.h"

#include <algorithm>

#include "trace/picture_size.h"
#include "trace/terminal_text.h"

namespace orv::trace {
namespace {

// Flag and value run together with a blank after them, as in "+KFI1 "; an empty value leaves the
// flag alone, as for cyclic.
Piece piece(std::string_view flag, std::string_view value) {
  std::string text(flag);
  text += value;
  text += ' ';
  return {Role::Frames, std::move(text)};
}

int digits_of(int n) {
  int d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

}  // namespace

int Animation::from() const {
  // A subset is cut to the range: 5 to 20 of frames 1 to 12 gives 5 to 12. One wholly outside,
  // such as 15 to 20, makes from() greater than to(), and plan_frames then lists no frames.
  return subset_first ? std::max(*subset_first, first_frame) : first_frame;
}
int Animation::to() const { return subset_last ? std::min(*subset_last, last_frame) : last_frame; }

std::vector<Piece> frame_pieces(const Animation& a, const TracerProfile& tracer) {
  const AnimationHabits& h = tracer.animation;
  std::vector<Piece> pieces = {
      piece(h.initial_frame, std::to_string(a.first_frame)),
      piece(h.final_frame, std::to_string(a.last_frame)),
      piece(h.initial_clock, a.first_clock),
      piece(h.final_clock, a.last_clock),
  };
  if (a.subset_first && a.subset_last) {
    pieces.push_back(piece(h.subset_start, std::to_string(*a.subset_first)));
    pieces.push_back(piece(h.subset_end, std::to_string(*a.subset_last)));
  }
  if (a.cyclic) pieces.push_back(piece(h.cyclic, ""));
  return pieces;
}

Command animated_command(Command command, const Animation& animation, const TracerProfile& tracer) {
  std::erase_if(command.pieces, [](const Piece& p) { return p.role == Role::Clock; });
  for (Piece& p : frame_pieces(animation, tracer)) command.pieces.push_back(std::move(p));
  return command;
}

int frame_digits(const Animation& a, const TracerProfile& tracer) {
  // The last frame of the whole range sets the width, not that of the subset, so runs of different
  // parts name their pictures alike. Frames 1 to 9 take one digit, but two when a cyclic run pads
  // for one more, as 9 + 1 is 10.
  const bool one_more = a.cyclic && tracer.animation.cyclic_pads_one_more;
  return digits_of(a.last_frame + (one_more ? 1 : 0));
}

std::string frame_file(std::string_view picture, int number, int digits) {
  std::string n = std::to_string(number);
  // A number already wider than digits stays whole. The test also protects the subtraction, which
  // is unsigned and would wrap.
  if (static_cast<int>(n.size()) < digits) n.insert(0, digits - n.size(), '0');
  // The extension is what follows the last dot of the name itself, not of a folder.
  const std::size_t slash = picture.rfind('/');
  // A dot in a folder or right after the slash starts no extension: "a.b/spin" with 07 becomes
  // "a.b/spin07", and "out/.spin" becomes "out/.spin07".
  const std::size_t dot = picture.rfind('.');
  const bool has_extension =
      dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1);
  std::string name(picture.substr(0, has_extension ? dot : picture.size()));
  name += n;
  if (has_extension) name += picture.substr(dot);
  return name;
}

FrameList plan_frames(const Animation& a, std::string_view picture, const TracerProfile& tracer) {
  FrameList list;
  list.first = a.first_frame;
  list.last = a.last_frame;
  const int digits = frame_digits(a, tracer);
  for (int n = a.from(); n <= a.to(); ++n) {
    Frame f;
    f.number = n;
    f.file = frame_file(picture, n, digits);
    list.frames.push_back(std::move(f));
  }
  return list;
}

void look_before(FrameList& list) {
  for (Frame& f : list.frames) f.before = file_identity(f.file);
}

void look_after(FrameList& list, std::string_view why, int from, int to) {
  for (Frame& f : list.frames) {
    // Frames outside from and to keep what an earlier call noted, so runs of separate parts can
    // share one list.
    if (f.number < from || f.number > to) continue;
    f.after = file_identity(f.file);
    // A picture left by an earlier run is there but unchanged, so it does not count as written.
    f.written = f.after.exists && f.after != f.before;
    f.why = f.written ? std::string() : std::string(why);
  }
}

std::string frame_ranges(std::span<const int> numbers) {
  std::string text;
  // i starts a range and j runs on while numbers follow by one: 3, 5, 7, 8, 9 gives "3, 5, 7-9". A
  // repeated number would start a range of its own.
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(numbers[i]);
    if (j > i) text += "-" + std::to_string(numbers[j]);
    i = j + 1;
  }
  return text;
}

namespace {

std::string ranges_where(const FrameList& list, bool written) {
  std::vector<int> numbers;
  for (const Frame& f : list.frames)
    if (f.written == written) numbers.push_back(f.number);
  return frame_ranges(numbers);
}

}  // namespace

std::string done_frames(const FrameList& list) { return ranges_where(list, true); }
std::string failed_frames(const FrameList& list) { return ranges_where(list, false); }

std::vector<std::string> failed_frame_lines(const TraceRecord& record) {
  std::vector<std::string> lines;
  if (!record.frames) return lines;
  const FrameList& list = *record.frames;
  // The ways frames failed, in the order their first frame comes.
  std::vector<std::string> whys;
  for (const Frame& f : list.frames)
    if (!f.written && std::find(whys.begin(), whys.end(), f.why) == whys.end())
      whys.push_back(f.why);
  // Frames are grouped by the text of their reason, even when apart: 3 and 9 failing alike share
  // one line, "frames 3, 9 of 12".
  for (const std::string& why : whys) {
    std::vector<int> numbers;
    for (const Frame& f : list.frames)
      if (!f.written && f.why == why) numbers.push_back(f.number);
    std::string line = printable(record.scene);
    line += numbers.size() == 1 ? " frame " : " frames ";
    line += frame_ranges(numbers) + " of " + std::to_string(list.total()) + ": " + why;
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace orv::trace
