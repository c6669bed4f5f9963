// What one trace did, kept for the rest of the program's run: the command, how the tracer
// ended, the picture it left and everything it printed. Nothing here knows the panel.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trace/profile.h"

namespace orv::trace {

// What a file was at one moment: enough to tell whether something wrote it since. Two
// looks at a file that nobody wrote in between give equal identities.
struct FileIdentity {
  bool exists = false;  // a file of any kind but a directory (a link followed)
  std::uint64_t device = 0, inode = 0;
  std::uintmax_t size = 0;
  std::int64_t mtime_seconds = 0;
  long mtime_nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;

  std::chrono::system_clock::time_point mtime() const {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(mtime_seconds) + std::chrono::nanoseconds(mtime_nanoseconds)));
  }
};

// How a trace ended.
enum class Ending {
  NotStarted,  // the tracer could not be started (or was refused before it ran)
  Exited,      // it exited; exit_status says with what
  Signalled,   // a signal ended it; signal says which
  // Every part of it ended well, but its picture could not be made from them (bands that
  // would not stitch); error says why.
  NoPicture,
};

// One frame of an animation: its number, the picture the tracer names it by, what that file
// was just before and just after the run that renders it, and, when that run did not write
// it, how the run ended. A frame is this run's only when that run wrote it.
struct Frame {
  int number = 0;
  std::string file;
  FileIdentity before, after;
  bool written = false;  // there afterwards, and not the file that was there before
  std::string why;       // empty when written: the ending of the run that should have
};

// The frames of one scene: the animation's whole range, whose count a message names ("of
// 12"), and the frames this scene renders (all of them, or a subset), in order. One trace
// here renders them all in one run; each run of a part of them (a task on a cluster) looks
// at its own frames before and after, and notes its ending on those it did not write.
struct FrameList {
  int first = 0, last = 0;
  std::vector<Frame> frames;
  int total() const { return last - first + 1; }
  bool all_written() const {
    for (const Frame& f : frames)
      if (!f.written) return false;
    return true;
  }
};

struct TraceRecord {
  std::string scene;                 // the work file as the panel names it
  std::string command;               // the composed command text
  Dialect dialect = Dialect::Other;  // the tracer's, whose profile reads its ending
  std::vector<std::string> argv;     // the arguments actually run
  // The library directories the tracer was given (+l), in order, without the quotes the
  // dialect may have put round them: where it looked for the files its messages name.
  std::vector<std::string> library_dirs;
  std::chrono::system_clock::time_point started{};
  std::chrono::milliseconds duration{0};

  Ending ending = Ending::NotStarted;
  int exit_status = -1;  // when Exited
  int signal = 0;        // when Signalled
  std::string error;     // why it did not start, or what went wrong around it
  // The user typed the interrupt character (Ctrl-C) while it ran: the run ends after it,
  // whatever the tracer made of it.
  bool interrupt_typed = false;

  // The picture: the file the command names, or the tracer's default when it names none
  // (the input's stem with ".png", in the working directory). It is this trace's only when
  // the trace wrote it: a file there before that is still the same afterwards (a failed or
  // skipped scene's picture from an earlier run) is not.
  std::string output_file;
  FileIdentity output_before;   // just before the trace ran
  FileIdentity output_after;    // just after it ended; for a scene not run, when it was skipped
  bool output_written = false;  // there afterwards, and not the file that was there before
  bool output_exists = false;   // there afterwards, whoever wrote it
  std::uintmax_t output_size = 0;
  int image_width = 0, image_height = 0;  // 0 when the format does not tell

  std::string output;             // what the tracer printed (its last bytes when capped)
  bool output_truncated = false;  // the start of the output was dropped to keep the cap

  // For a trace a batch engine ended without a picture: the engine's name of how it ended
  // ("TIMEOUT", "CANCELLED", "NODE_FAIL"), which F5 shows as its outcome; empty otherwise.
  std::string end_state;

  // An animation's frames, each with its picture; none for a still picture.
  std::optional<FrameList> frames;

  // It exited with status 0, and an animation wrote every frame.
  bool succeeded() const {
    return ending == Ending::Exited && exit_status == 0 && (!frames || frames->all_written());
  }
};

// The scenes of the last RAYTRACE or QWKTRACE, in the order they ran.
struct TraceRun {
  bool quick = false;
  std::vector<TraceRecord> records;
};

}  // namespace orv::trace
