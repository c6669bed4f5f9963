#include "tools/preview.h"

#include <ctime>
#include <optional>
#include <string>

#include "base/utf8.h"
#include "persist/animate_cfg.h"
#include "screen/picture_terminal.h"
#include "shell/messages.h"
#include "shell/ray.h"
#include "tools/picture.h"
#include "tools/player.h"
#include "trace/launcher.h"
#include "trace/picture_size.h"
#include "trace/terminal_text.h"

namespace orv::tools {
namespace {

// The picture gets a screen of its own (the alternate one), without the cursor; the last
// row says how to go back.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view kLeave = "\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l";
constexpr std::string_view kKittyDeleteAll = "\x1b_Ga=d,d=A\x1b\\";

std::string footer(const trace::TraceRecord& r, const Picture& p, const screen::Graphics& g) {
  // The name comes from the scene: made safe to write to the terminal, cut between
  // characters.
  std::string text = trace::printable(r.output_file, 200) + "  " + std::to_string(p.file_width) +
                     "x" + std::to_string(p.file_height) +
                     "  Press any key to return to the panel.";
  if (static_cast<int>(text.size()) > g.cols) {
    text.resize(
        base::utf8::floor_to_character(text, static_cast<std::size_t>(std::max(g.cols, 0))));
  }
  return "\x1b[0m\x1b[" + std::to_string(g.rows) + ";1H" + text;
}

std::string local_time(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  char text[32] = "";
  if (localtime_r(&t, &parts) != nullptr)
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// A picture is shown as the trace's only while it is the file that trace wrote. Otherwise
// the advice says why, and when the file there now was written: an earlier run's picture
// is never passed off as this one's.
std::optional<std::string> not_this_traces(const trace::TraceRecord& r) {
  const trace::FileIdentity now = trace::file_identity(r.output_file);
  if (r.output_written && now == r.output_after) return std::nullopt;
  std::string text = trace::printable(shell::shortened(r.output_file, 40));
  if (!r.output_written) {
    text += " was not written by this trace.";
  } else {
    text += now.exists ? " has changed since this trace wrote it." : " is gone since this trace.";
  }
  if (now.exists) text += "\r\nThe file there is from " + local_time(now.mtime()) + ".";
  return text;
}

}  // namespace

void preview(shell::Session& s, const trace::TraceRecord* record) {
  if (!record) {
    shell::warn(s.ui, shell::msg::kNothingTraced, shell::msg::kAdvice);
    return;
  }
  if (record->frames) {
    // An animation plays at the rate the animation form keeps (its default when the file
    // is missing or damaged: the form tells of the damage).
    play_frames(s, *record, persist::read_animation(persist::kAnimateFileName, nullptr).rate);
    return;
  }
  if (record->output_file.empty()) {
    shell::warn(s.ui, shell::msg::kNoPicture, shell::msg::kAdvice);
    return;
  }
  if (const std::optional<std::string> why = not_this_traces(*record)) {
    shell::warn(s.ui, *why, shell::msg::kAdvice);
    return;
  }
  // Decoded while the panel still stands, so a picture that cannot be shown is reported in
  // the panel's own box.
  std::string error;
  const std::optional<Picture> picture =
      decode_picture(record->output_file, &error, [&] { return s.ui.end_requested(); });
  if (s.ui.end_requested()) return;  // the program ends now, without another box
  if (!picture) {
    shell::warn(s.ui, error, shell::msg::kAdvice);
    return;
  }
  screen::TtyPictureTerminal tty;
  screen::PictureTerminal& term = s.pictures ? *s.pictures : tty;
  s.ui.with_terminal_released([&] {
    // Drawn again for the new size whenever the terminal changes size meanwhile.
    for (;;) {
      const screen::Graphics g = term.ask();
      std::string out(kEnter);
      out += draw_picture(*picture, g, g.cols, std::max(g.rows - 1, 1));
      out += footer(*record, *picture, g);
      term.write(out);
      const bool resized = !s.ui.wait_key_or_resize();
      if (g.pixels == screen::PixelMode::Kitty) term.write(kKittyDeleteAll);
      if (!resized) break;
    }
    term.write(kLeave);
  });
}

void preview_last(shell::Session& s) {
  preview(s, s.last_run.records.empty() ? nullptr : &s.last_run.records.back());
}

}  // namespace orv::tools
