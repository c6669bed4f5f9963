// The four option forms, one module each.
#pragma once

#include <functional>
#include <string>

#include "screen/form.h"
#include "shell/session.h"

namespace orv::forms {

void define_dirpath(shell::Session& s);   // library paths
void define_filepath(shell::Session& s);  // work files
void define_display(shell::Session& s);   // display options
void define_trace(shell::Session& s);     // tracing options

// The cluster form (F7): where RAYTRACE runs. Shown over the panel, which stays loaded.
void define_cluster(shell::Session& s);

// What the animation form asks of the video maker, which it does not know: the line that
// says whether a video can be made (ffmpeg installed or not), and the making, with the form
// to show its progress on.
struct VideoMaker {
  std::function<std::string()> status;
  std::function<void(screen::Form&)> make;
};
// The animation form (F8): one picture per scene or frames over a clock range. Shown over
// the panel, which stays loaded.
void define_animate(shell::Session& s, VideoMaker video);

}  // namespace orv::forms
