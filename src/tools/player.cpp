#include "tools/player.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include "screen/cells.h"
#include "screen/picture_terminal.h"
#include "shell/messages.h"
#include "shell/ray.h"
#include "tools/picture.h"
#include "trace/picture_size.h"
#include "trace/terminal_text.h"

namespace orv::tools {
namespace {

using Clock = std::chrono::steady_clock;

// As the preview: a screen of its own without the cursor, given back as it was.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view kLeave = "\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l";
constexpr std::string_view kKittyDeleteAll = "\x1b_Ga=d,d=A\x1b\\";

// The pictures decoded so far and not yet passed: the one shown and those ahead of it.
class FrameCache {
 public:
  explicit FrameCache(const std::vector<const trace::Frame*>& frames) : frames_(frames) {}

  // The picture of frame i, decoded now if it is not held; nullopt with the reason.
  const Picture* get(std::size_t i, std::string* error, const std::function<bool()>& give_up) {
    for (auto& [index, picture] : held_)
      if (index == i) return &picture;
    std::optional<Picture> p = decode_picture(frames_[i]->file, error, give_up);
    if (!p) return nullptr;
    held_.emplace_back(i, std::move(*p));
    return &held_.back().second;
  }

  // Keeps frame `shown` and the kFramesAhead after it (round the end), drops the rest.
  void keep_from(std::size_t shown) {
    std::erase_if(held_, [&](const auto& entry) { return !ahead(shown, entry.first); });
  }

  // Decodes the first frame ahead of `shown` not held yet; false when all are (or when
  // one cannot be decoded: it is told when its turn comes).
  bool decode_ahead(std::size_t shown, const std::function<bool()>& give_up) {
    for (std::size_t step = 1; step <= kFramesAhead && step < frames_.size(); ++step) {
      const std::size_t i = (shown + step) % frames_.size();
      if (std::any_of(held_.begin(), held_.end(), [&](const auto& e) { return e.first == i; }))
        continue;
      std::string error;
      std::optional<Picture> p = decode_picture(frames_[i]->file, &error, give_up);
      if (!p) return false;
      held_.emplace_back(i, std::move(*p));
      return true;
    }
    return false;
  }

  std::size_t held() const { return held_.size(); }

 private:
  bool ahead(std::size_t shown, std::size_t i) const {
    const std::size_t distance = (i + frames_.size() - shown) % frames_.size();
    return distance <= kFramesAhead;
  }

  const std::vector<const trace::Frame*>& frames_;
  std::deque<std::pair<std::size_t, Picture>> held_;
};

}  // namespace

std::vector<const trace::Frame*> playable_frames(const trace::TraceRecord& record) {
  std::vector<const trace::Frame*> frames;
  if (!record.frames) return frames;
  for (const trace::Frame& f : record.frames->frames)
    if (f.written && trace::file_identity(f.file) == f.after) frames.push_back(&f);
  return frames;
}

std::string player_footer(const trace::Frame& frame, std::size_t index, std::size_t count, int rate,
                          bool paused, int cols) {
  std::string text = trace::printable(frame.file, 200) + "  frame " + std::to_string(frame.number) +
                     " (" + std::to_string(index + 1) + " of " + std::to_string(count) + ")  " +
                     std::to_string(rate) + " frames a second  " +
                     (paused ? "paused - Space: play" : "Space: pause") +
                     "  Left/Right  Home/End  Esc: back";
  return screen::cut_to_cells(text, std::max(cols - 1, 0), "", false);
}

void play_frames(shell::Session& s, const trace::TraceRecord& record, int rate) {
  const std::vector<const trace::Frame*> frames = playable_frames(record);
  if (frames.empty()) {
    shell::warn(s.ui,
                trace::printable(shell::shortened(record.scene, 40)) +
                    std::string(shell::msg::kNoFrameOfThisTrace),
                shell::msg::kAdvice);
    return;
  }
  rate = std::clamp(rate, 1, 60);
  const auto period = std::chrono::microseconds(1'000'000 / rate);
  const auto give_up = [&] { return s.ui.end_requested(); };
  FrameCache cache(frames);
  std::string error;
  // The first frame is decoded while the panel still stands, so a frame that cannot be
  // shown is told in the panel's own box.
  if (!cache.get(0, &error, give_up)) {
    if (!s.ui.end_requested()) shell::warn(s.ui, error, shell::msg::kAdvice);
    return;
  }
  screen::TtyPictureTerminal tty;
  screen::PictureTerminal& term = s.pictures ? *s.pictures : tty;
  s.ui.with_terminal_released([&] {
    screen::Graphics g = term.ask();
    std::size_t shown = 0;
    bool paused = false, drawn_once = false;
    int last_width = 0, last_height = 0;
    term.write(kEnter);
    auto draw = [&]() -> bool {
      const Picture* p = cache.get(shown, &error, give_up);
      if (!p) return false;
      std::string out;
      if (drawn_once && g.pixels == screen::PixelMode::Kitty) out += kKittyDeleteAll;
      // A frame of another size than the last leaves none of the last behind.
      if (drawn_once && (p->width != last_width || p->height != last_height))
        out += "\x1b[0m\x1b[2J";
      last_width = p->width;
      last_height = p->height;
      out += "\x1b[0m\x1b[H";
      out += draw_picture(*p, g, g.cols, std::max(g.rows - 1, 1));
      out += "\x1b[0m\x1b[" + std::to_string(g.rows) + ";1H\x1b[2K";
      out += player_footer(*frames[shown], shown, frames.size(), rate, paused, g.cols);
      term.write(out);
      drawn_once = true;
      cache.keep_from(shown);
      return true;
    };
    if (!draw()) return;
    auto due = Clock::now() + period;
    for (;;) {
      if (s.ui.end_requested()) break;
      // Decoding ahead takes the time until the next frame is due, a frame at a time, so a
      // key is never kept waiting longer than one decoding.
      std::chrono::milliseconds wait{0};
      if (!cache.decode_ahead(shown, give_up)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
        wait = paused ? std::chrono::milliseconds(1000) : std::max(left, wait);
      }
      const std::optional<screen::Event> e = s.ui.wait_key_within(wait);
      if (e && std::holds_alternative<screen::Redraw>(*e)) {
        if (g.pixels == screen::PixelMode::Kitty) term.write(kKittyDeleteAll);
        g = term.ask();
        term.write("\x1b[0m\x1b[H\x1b[2J");
        if (!draw()) break;
        continue;
      }
      if (const auto* k = e ? std::get_if<screen::KeyEvent>(&*e) : nullptr) {
        const std::size_t last = frames.size() - 1;
        bool moved = true;
        switch (k->key) {
          case screen::Key::Esc:
            goto done;
          case screen::Key::Char:
            moved = k->ch == U' ';
            if (moved) paused = !paused;
            break;
          case screen::Key::Right:
            shown = shown == last ? 0 : shown + 1;
            paused = true;
            break;
          case screen::Key::Left:
            shown = shown == 0 ? last : shown - 1;
            paused = true;
            break;
          case screen::Key::Home:
            shown = 0;
            break;
          case screen::Key::End:
            shown = last;
            break;
          default:
            moved = false;
        }
        if (moved) {
          if (!draw()) break;
          due = Clock::now() + period;
        }
        continue;
      }
      if (paused || Clock::now() < due) continue;
      shown = (shown + 1) % frames.size();
      if (!draw()) break;
      due += period;
      // Far behind (a slow terminal): the next frame is a period from now, not at once.
      if (due < Clock::now()) due = Clock::now() + period;
    }
  done:
    if (g.pixels == screen::PixelMode::Kitty) term.write(kKittyDeleteAll);
    term.write(kLeave);
  });
  if (!error.empty() && !s.ui.end_requested()) shell::warn(s.ui, error, shell::msg::kAdvice);
}

}  // namespace orv::tools
