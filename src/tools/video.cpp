/*
 * Turns the frames of each animation in the last run into an mp4 by running ffmpeg as a child
 * process. make_videos walks the run's records and hands each one with frames to make_one, which
 * checks the frames, has run_ffmpeg write a temporary file, and then stores those bytes under the
 * video's name. While ffmpeg runs, the same loop reads its two pipes, redraws the form's label and
 * watches for Esc, so the form stays alive without a thread. Each record yields one sentence, and
 * the sentences are shown together in one box at the end.
 */
#include "tools/video.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "persist/animate_cfg.h"
#include "persist/atomic_file.h"
#include "screen/cells.h"
#include "shell/messages.h"
#include "shell/ray.h"
#include "tools/player.h"
#include "trace/frames.h"
#include "trace/process.h"
#include "trace/terminal_text.h"

extern char** environ;

namespace orv::tools {
namespace {

namespace fs = std::filesystem;
using trace::process::Fd;

constexpr std::string_view kFfmpeg = "ffmpeg";
// The longest error line a box shows.
constexpr std::size_t kErrorLine = 150;

// A name given to ffmpeg as a file in the working directory: "./" first, so a name
// beginning with '-' is no option and one with ':' no protocol.
std::string as_file(const std::string& name) {
  return name.empty() || name.front() == '/' ? name : "./" + name;
}

// The picture's name split at its extension: "spin.tga" -> "spin", ".tga".
std::pair<std::string, std::string> stem_and_extension(const std::string& picture) {
  // The extension comes from the last path component alone, so a dot in a directory name splits
  // nothing: "a.b/spin" gives "a.b/spin" and "".
  const fs::path p(picture);
  const std::string ext = p.extension().string();
  return {picture.substr(0, picture.size() - ext.size()), ext};
}

// What ffmpeg did: its exit, the frames its progress last named, its first error line.
struct Outcome {
  // Success needs started, signal 0 and status 0. The status begins at -1, so a run that was never
  // waited for cannot pass for a good one.
  bool started = false;
  bool stopped = false;  // Esc, or the program asked to end
  int status = -1, signal = 0;
  std::string first_error;
};

// The first line of ffmpeg's errors that says something.
std::string first_line(const std::string& text) {
  // Lines of nothing but blanks are passed over: "\r\n  \nNo such file\n" gives "No such file".
  // The last line counts even without a line end.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos)
      return trace::printable(line, kErrorLine);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return {};
}

// Runs ffmpeg without a shell: its progress (key=value lines on standard output) goes to
// `progress` as the frames it has made, its errors are kept; Esc on the form or the end of
// the program stops it.
Outcome run_ffmpeg(shell::Session& s, const std::vector<std::string>& argv,
                   const std::function<void(int)>& progress) {
  Outcome o;
  int out[2], err[2];
  // O_CLOEXEC keeps the parent's pipe ends from staying open in a program it executes.
  if (pipe2(out, O_CLOEXEC) != 0) return o;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return o;
  }
  pid_t pid = 0;
  const int spawned = trace::process::spawn_in_group(argv, out[1], err[1], &pid);
  // The parent's write ends must go before the reading starts: while they stay open, read never
  // reports the end of the stream and the loop below would not finish.
  close(out[1]);
  close(err[1]);
  Fd progress_fd(out[0]), error_fd(err[0]);
  if (spawned != 0) {
    o.first_error = std::string(kFfmpeg) + " cannot be started: " + std::strerror(spawned);
    return o;
  }
  o.started = true;
  std::string lines, errors;
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    // A pipe that has ended is passed as -1, which poll ignores. The 50 ms limit brings the loop
    // round to the keys even while ffmpeg is silent.
    pollfd p[2] = {{out_open ? progress_fd.get() : -1, POLLIN, 0},
                   {err_open ? error_fd.get() : -1, POLLIN, 0}};
    const int ready = poll(p, 2, 50);
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      // End of stream and a read error both retire this pipe; the loop goes on until the other has
      // ended too.
      if (n <= 0) {
        (i == 0 ? out_open : err_open) = false;
        continue;
      }
      if (i == 1) {
        // Past about 64 KB the errors are still read but dropped, because a full pipe would block
        // ffmpeg.
        if (errors.size() < 64 * 1024) errors.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      // A read may stop in the middle of a line, so the unfinished tail waits in `lines` for the
      // next one. "frame=12" passes 12 to `progress`; other keys are ignored.
      lines.append(buf, static_cast<std::size_t>(n));
      for (std::size_t nl = lines.find('\n'); nl != std::string::npos; nl = lines.find('\n')) {
        const std::string line = lines.substr(0, nl);
        lines.erase(0, nl + 1);
        if (line.rfind("frame=", 0) == 0) progress(std::atoi(line.c_str() + 6));
      }
    }
    // The form's keys meanwhile: Esc stops the video; nothing else is taken.
    if (s.ui.end_requested()) o.stopped = true;
    // A wait of zero takes an event only if one is already there, so the pipes are not held up.
    if (std::optional<screen::Event> e = s.ui.next_event_within(std::chrono::milliseconds(0))) {
      if (const auto* k = std::get_if<screen::KeyEvent>(&*e); k && k->key == screen::Key::Esc)
        o.stopped = true;
      if (const auto* probe = std::get_if<screen::Probe>(&*e)) probe->run();
    }
    if (o.stopped) {
      // The negative pid signals the whole process group, so processes ffmpeg started within it
      // end as well. The wait below still follows, to reap the child.
      kill(-pid, SIGKILL);
      break;
    }
  }
  int status = 0;
  trace::process::wait_for(pid, status);
  if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  o.first_error = first_line(errors);
  return o;
}

// Makes one scene's video; the sentence that says what became of it.
std::string make_one(shell::Session& s, screen::Form& form, const trace::TraceRecord& r, int rate,
                     bool* failed) {
  *failed = true;
  // Failure is assumed from the start and cleared only once the finished video has been stored, so
  // the early returns need not set it.
  const std::string name = video_file(r);
  const std::string shown = trace::printable(shell::shortened(name, 40));
  const std::vector<const trace::Frame*> frames = playable_frames(r);
  // One missing frame is enough to refuse the video. The missing ones are found by address, which
  // relies on playable_frames pointing into this record's own frames.
  if (frames.size() != r.frames->frames.size()) {
    std::vector<int> missing;
    for (const trace::Frame& f : r.frames->frames)
      if (std::find(frames.begin(), frames.end(), &f) == frames.end()) missing.push_back(f.number);
    return shown + " was not made: frames " + trace::frame_ranges(missing) +
           " are not the last run's.";
  }
  // The temporary file beside the video, hidden, whose name no other run takes.
  const fs::path target(name);
  // For "out/spin.mp4" the template is "out/.spin.mp4.XXXXXX"; mkstemp replaces the X's in `temp`
  // itself and creates the file. The descriptor is closed at once because ffmpeg opens the file by
  // name.
  const std::string hidden = "." + target.filename().string() + ".XXXXXX";
  std::string temp = target.has_parent_path() ? (target.parent_path() / hidden).string() : hidden;
  const int fd = mkstemp(temp.data());
  if (fd < 0) return shown + " was not made: " + std::strerror(errno) + ".";
  close(fd);
  screen::Label& label = form.label("Video_Lbl");
  const std::string total = std::to_string(frames.size());
  auto progress = [&](int made) {
    label.caption =
        "Making " + shown + ": frame " + std::to_string(made) + " of " + total + " (Esc stops)";
    s.ui.render();
  };
  // Shows frame 0 before ffmpeg has reported anything.
  progress(0);
  const Outcome o = run_ffmpeg(s, video_arguments(r, rate, temp), progress);
  label.caption = video_status();
  s.ui.render();
  std::string text;
  // Stopping is tested first, since the kill also leaves a signal in the outcome and would
  // otherwise be told as ffmpeg's failure.
  if (o.stopped) {
    text = shown + " was not made: it was stopped.";
  } else if (!o.started) {
    text = shown + " was not made: " + o.first_error + ".";
  } else if (o.signal != 0 || o.status != 0) {
    text = shown + " was not made: ffmpeg " +
           (o.signal != 0 ? "killed by signal " + std::to_string(o.signal)
                          : "exit status " + std::to_string(o.status));
    if (!o.first_error.empty()) text += "\r\n" + o.first_error;
  } else {
    std::string error;
    // An exit status of 0 is not taken as proof: an empty file counts as failure, and an existing
    // video is not replaced by it.
    const std::optional<std::string> bytes = persist::read_file(temp, &error);
    if (!bytes || bytes->empty()) {
      text = shown + " was not made: ffmpeg wrote nothing.";
    } else if (!persist::replace_file(name, *bytes, &error)) {
      text = trace::printable(error, 200);
    } else {
      *failed = false;
      text = shown + " made: " + total + " frames at " + std::to_string(rate) + " frames a second.";
    }
  }
  // Reached after success and failure alike, so the temporary file does not outlive the attempt. A
  // failed removal is ignored.
  std::error_code ec;
  fs::remove(temp, ec);
  return text;
}

}  // namespace

std::string find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  // An unset PATH falls back to two system directories; an empty entry, as in "/bin::/usr/bin",
  // means the working directory.
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (true) {
    const std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + std::string(name);
    // The regular-file test is needed besides X_OK, because a directory that may be entered passes
    // X_OK too.
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

std::string video_status() {
  if (find_on_path(kFfmpeg).empty()) return std::string(shell::msg::kFfmpegNotInstalled);
  return std::string(shell::msg::kVideoOfTheFrames);
}

std::string video_file(const trace::TraceRecord& r) {
  return stem_and_extension(r.output_file).first + ".mp4";
}

// The record must have at least one frame, and the first frame's name must be the picture's stem,
// a number and the extension. For "spin.tga" and "spin01.tga" the digits are 10 - 4 - 4 = 2, so
// the pattern is "spin%02d.tga".
std::vector<std::string> video_arguments(const trace::TraceRecord& r, int rate,
                                         const std::string& out) {
  const auto [stem, ext] = stem_and_extension(r.output_file);
  const trace::Frame& first = r.frames->frames.front();
  const std::size_t digits = first.file.size() - stem.size() - ext.size();
  // The frames as ffmpeg's numbered pattern; a '%' of the name itself is doubled.
  std::string pattern;
  for (const char c : stem) pattern += c == '%' ? std::string("%%") : std::string(1, c);
  pattern += "%0" + std::to_string(digits) + "d";
  for (const char c : ext) pattern += c == '%' ? std::string("%%") : std::string(1, c);
  const std::string fps = std::to_string(rate);
  // -nostdin keeps ffmpeg off the terminal's input, and -y is needed because mkstemp has already
  // created the output file. The container is named with -f since the temporary name does not end
  // in .mp4. The scale filter rounds odd sides down: 321 becomes trunc(160.5) * 2 = 320.
  return {std::string(kFfmpeg), "-hide_banner", "-nostdin", "-loglevel", "error", "-progress",
          "pipe:1", "-y", "-framerate", fps, "-start_number", std::to_string(first.number), "-i",
          as_file(pattern), "-frames:v", std::to_string(r.frames->frames.size()),
          // H.264 in 4:2:0 takes even sides only.
          "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
          "-r", fps, "-f", "mp4", as_file(out)};
}

void make_videos(shell::Session& s, screen::Form& form) {
  if (find_on_path(kFfmpeg).empty()) {
    shell::warn(s.ui, shell::msg::kFfmpegNotInstalled, shell::msg::kAdvice);
    return;
  }
  const int rate = persist::read_animation(persist::kAnimateFileName, nullptr).rate;
  std::string text;
  bool any = false, failed = false;
  for (const trace::TraceRecord& r : s.last_run.records) {
    // Records without frames are skipped silently; this also guards video_arguments, which takes
    // the first frame unasked.
    if (!r.frames || r.frames->frames.empty()) continue;
    any = true;
    bool this_failed = false;
    const std::string said = make_one(s, form, r, rate, &this_failed);
    // One failure turns the closing box into a warning, though it lists the videos that were made
    // as well.
    failed = failed || this_failed;
    text += (text.empty() ? "" : "\r\n") + said;
    // When the program is asked to end, the remaining records are left and no box is opened.
    if (s.ui.end_requested()) return;
  }
  if (!any) {
    shell::warn(s.ui, shell::msg::kNoAnimationTraced, shell::msg::kAdvice);
    return;
  }
  if (failed)
    shell::warn(s.ui, text, shell::msg::kWarning);
  else
    shell::notify(s.ui, text, shell::msg::kAdvice);
}

}  // namespace orv::tools
