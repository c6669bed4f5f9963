// A video of an animation's frames: ffmpeg, where it is installed, makes NAME.mp4 (H.264,
// yuv420p, at the animation's rate) from the frames the last run wrote, run without a shell,
// its progress on the animation form, its failure told with its first error line, the video
// written as every file is (a temporary file, then the rename).
#pragma once

#include <string>
#include <vector>

#include "screen/form.h"
#include "shell/session.h"
#include "trace/record.h"

namespace orv::tools {

// The program `name` as the PATH finds it, an executable file; empty when it is not there.
std::string find_on_path(std::string_view name);

// What the animation form says of videos: that ffmpeg is not installed, or what MAKE VIDEO
// does.
std::string video_status();

// The video's name for a scene's frames: the still picture's name with ".mp4".
std::string video_file(const trace::TraceRecord& record);

// ffmpeg's arguments for the record's frames, all of them, written to `out` at `rate`.
std::vector<std::string> video_arguments(const trace::TraceRecord& record, int rate,
                                         const std::string& out);

// MAKE VIDEO: a video of each animation of the last run whose frames are all this run's,
// the progress on the form's Video_Lbl (Esc stops it), one box at the end with what became
// of each.
void make_videos(shell::Session& s, screen::Form& form);

}  // namespace orv::tools
