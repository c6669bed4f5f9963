// The animation form (F8): one picture per scene or the frames of a clock range, read from
// ANIMATE.CFG at every load and written back, each value checked first, by "RETURN TO
// CONTROL". The panel stays loaded underneath, its values and toggles untouched; Esc leaves
// without storing. MAKE VIDEO hands the last run's frames to the video maker the program
// wires in.
#include <string>
#include <vector>

#include "forms/forms.h"
#include "persist/animate_cfg.h"
#include "screen/defs/forms.h"
#include "shell/messages.h"
#include "shell/ray.h"

namespace orv::forms {
namespace {

using persist::AnimationSettings;
using screen::Form;
using screen::On;

// Each box with the file's key it holds.
struct Box {
  const char* box;
  const char* key;
};
constexpr Box kBoxes[] = {
    {"FirstFr_Txt", "first_frame"},
    {"LastFr_Txt", "last_frame"},
    {"FirstClk_Txt", "first_clock"},
    {"LastClk_Txt", "last_clock"},
    {"SubFirst_Txt", "subset_first"},
    {"SubLast_Txt", "subset_last"},
    {"Rate_Txt", "rate"},
};

void on_load(shell::Session& s, const VideoMaker& video, Form& f) {
  std::string error;
  const AnimationSettings a = persist::read_animation(persist::kAnimateFileName, &error);
  if (!error.empty())
    shell::warn(s.ui, error + "\r\n" + std::string(shell::msg::kAnimationOffUntilSaved),
                shell::msg::kAdvice);
  f.option("Still_Opt").value = !a.on;
  f.option("Frames_Opt").value = a.on;
  f.textbox("FirstFr_Txt").set_text(std::to_string(a.first_frame));
  f.textbox("LastFr_Txt").set_text(std::to_string(a.last_frame));
  f.textbox("FirstClk_Txt").set_text(a.first_clock);
  f.textbox("LastClk_Txt").set_text(a.last_clock);
  f.textbox("SubFirst_Txt").set_text(a.subset_first);
  f.textbox("SubLast_Txt").set_text(a.subset_last);
  f.check("Cyc_Chk").value = a.cyclic ? 1 : 0;
  f.textbox("Rate_Txt").set_text(std::to_string(a.rate));
  f.label("Video_Lbl").caption = video.status ? video.status() : std::string();
}

void leave(shell::Session& s) {
  s.ui.unload(screen::defs::form::kAnimate);
  s.ui.show(screen::defs::form::kOrvalis2);
}

// Checks every box and the boxes together, and stores the file; a value the file cannot
// hold, or a file that cannot be written, keeps the form open with everything typed.
bool store(shell::Session& s, Form& f) {
  std::string bytes = "animate=";
  bytes += f.option("Frames_Opt").value ? "on" : "off";
  bytes += "\r\n";
  for (const Box& b : kBoxes) {
    const std::string value = f.textbox(b.box).text();
    if (const std::string why = persist::check_animation_value(b.key, value); !why.empty()) {
      shell::warn(s.ui, why + ".", shell::msg::kWarning);
      f.set_focus(&f.textbox(b.box));
      return false;
    }
    bytes += std::string(b.key) + "=" + value + "\r\n";
  }
  bytes += f.check("Cyc_Chk").value == 1 ? "cyclic=yes\r\n" : "cyclic=no\r\n";
  std::string error;
  const std::optional<AnimationSettings> a = persist::parse_animation(bytes, &error);
  if (!a) {
    // Every value is fine alone: what is left is how they go together.
    shell::warn(s.ui, error + ".", shell::msg::kWarning);
    return false;
  }
  if (!persist::write_animation(persist::kAnimateFileName, *a, &error)) {
    shell::warn_unwritten(s.ui, error, persist::kAnimateFileName);
    return false;
  }
  return true;
}

void on_return(shell::Session& s, Form& f) {
  if (store(s, f)) leave(s);
}

const std::string& help() {
  static const std::string text = shell::help_text({
      {"Control..                      Action", "---------                      ------",
       "One picture        RAYTRACE as always.", "Frames             RAYTRACE renders a frame",
       "                   per clock step; F6 plays."},
      {"First/Last frame   The frames' numbers.", "First/Last clock   The clock's range; the",
       "                   Clock value gives way.", "Subset             Only these frames.",
       "Cyclic             Last frame wraps to first.", "Frames a second    Player and video."},
      {"MAKE VIDEO         NAME.mp4 from the last", "                   run's frames (ffmpeg).",
       "Return to Con...   Saves ANIMATE.CFG and", "                   returns to main panel.",
       "Esc                Returns without saving."},
  });
  return text;
}

}  // namespace

void define_animate(shell::Session& s, VideoMaker video) {
  s.ui.define(screen::defs::animate(),
              {
                  {"", On::Load, [&s, video](Form& f) { on_load(s, video, f); }},
                  {"RTC_Cmd", On::Click, [&s](Form& f) { on_return(s, f); }},
                  {"Video_Cmd", On::Click,
                   [&s, video](Form& f) {
                     // The video is made at the rate the form shows, so it is stored first.
                     if (store(s, f) && video.make) video.make(f);
                   }},
                  {"Help_Cmd", On::Click,
                   [&s](Form&) { shell::show_help(s.ui, help(), shell::msg::kAnimateHelp); }},
                  {"F1", On::Key, screen::click_on("Help_Cmd")},
                  {"Esc", On::Key, [&s](Form&) { leave(s); }},
              });
}

}  // namespace orv::forms
