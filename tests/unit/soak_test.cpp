// The whole program headless under a seeded stream of random input: keys, typing, clicks
// and double clicks (mostly on the controls of the form in front), drags, moves, the wheel
// and redraws, through every form and box it reaches (TRACE RESULTS on F5 and the preview
// on F6 among them), with pastes, with some of its file writes failing on purpose, and with
// a tracer that at random fails, is killed, cannot start, prints hostile bytes and leaves
// damaged pictures. After every step the screen and the working folder are checked:
//   - every cell outside the visible forms is the desktop fill, in the desktop colours;
//   - the front form's caption row has the colours of settings 16 and 17;
//   - every file is as it was or holds exactly what the last whole write put there, the two
//     files of the program are well formed, and no temporary file is left behind.
// A failure names the seed and the step; ORVALIS_SOAK_SEED and ORVALIS_SOAK_EVENTS repeat
// or lengthen a run (see tests/soak/soak_support.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../soak/soak_support.h"
#include "base/utf8.h"
#include "panel_fixture.h"
#include "persist/atomic_file.h"
#include "screen/cp437.h"
#include "screen/picture_terminal.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using screen::Event;
using screen::Key;
using screen::KeyEvent;
using screen::MouseAction;
using screen::MouseEvent;

fs::path normal(const fs::path& p) { return fs::weakly_canonical(fs::absolute(p)); }

bool inside(const fs::path& path, const fs::path& dir) {
  const std::string p = normal(path).string(), d = dir.string();
  return p == d || p.rfind(d + "/", 0) == 0;
}

// Stands in for the system calls of the atomic writer: lets no write leave the working
// folder (the directory list can reach the whole file system), fails about one replacement
// in five at a random step, makes some writes short, and keeps what every whole write put
// in its file.
class WriteLedger {
 public:
  WriteLedger(std::uint32_t seed, fs::path sandbox) : rng_(seed ^ 0xF11E5u), sandbox_(sandbox) {
    persist::set_io_hooks_for_testing({
        .mkstemp = [this](char* name) { return create(name); },
        .write = [this](int fd, const void* d, std::size_t n) { return write(fd, d, n); },
        .fsync = [this](int fd) { return sync(fd); },
        .rename = [this](const char* from, const char* to) { return rename(from, to); },
    });
  }
  ~WriteLedger() { persist::set_io_hooks_for_testing({}); }
  WriteLedger(const WriteLedger&) = delete;
  WriteLedger& operator=(const WriteLedger&) = delete;

  // The bytes of the last whole write to a file, or nullptr when none reached it.
  const std::string* last_written(const fs::path& file) const {
    auto it = written_.find(file);
    return it == written_.end() ? nullptr : &it->second;
  }
  int whole = 0, failed = 0, kept_inside = 0;

 private:
  enum class Fault { None, Create, Write, Sync, Rename };

  int fail(int err) {
    ++failed;
    fault_ = Fault::None;
    errno = err;
    return -1;
  }
  int create(char* name) {
    if (!inside(normal(name).parent_path(), sandbox_)) {
      ++kept_inside;
      errno = EACCES;
      return -1;
    }
    fault_ = rng_() % 5 == 0 ? static_cast<Fault>(1 + rng_() % 4) : Fault::None;
    if (fault_ == Fault::Create) return fail(ENOSPC);
    const int fd = ::mkostemp(name, O_CLOEXEC);
    if (fd >= 0) open_[fd] = Temp{normal(name), {}};
    return fd;
  }
  ssize_t write(int fd, const void* data, std::size_t size) {
    auto it = open_.find(fd);
    if (it == open_.end()) return ::write(fd, data, size);
    if (fault_ == Fault::Write && rng_() % 2 == 0) {
      open_.erase(it);
      return fail(ENOSPC);
    }
    const std::size_t n = size > 1 && rng_() % 3 == 0 ? 1 + rng_() % (size - 1) : size;
    const ssize_t done = ::write(fd, data, n);
    if (done > 0) it->second.bytes.append(static_cast<const char*>(data), done);
    return done;
  }
  int sync(int fd) {
    auto it = open_.find(fd);
    if (it == open_.end()) return ::fsync(fd);  // the directory, after the rename
    if (fault_ == Fault::Write || fault_ == Fault::Sync) {
      open_.erase(it);
      return fail(fault_ == Fault::Sync ? EIO : ENOSPC);
    }
    closed_[it->second.path] = std::move(it->second.bytes);
    open_.erase(it);
    return ::fsync(fd);
  }
  int rename(const char* from, const char* to) {
    auto it = closed_.find(normal(from));
    if (it == closed_.end()) return ::rename(from, to);
    std::string bytes = std::move(it->second);
    closed_.erase(it);
    if (fault_ == Fault::Rename) return fail(EROFS);
    if (::rename(from, to) != 0) return -1;
    written_[normal(to)] = std::move(bytes);
    ++whole;
    return 0;
  }

  struct Temp {
    fs::path path;
    std::string bytes;
  };
  std::mt19937 rng_;
  fs::path sandbox_;
  Fault fault_ = Fault::None;
  std::map<int, Temp> open_;
  std::map<fs::path, std::string> closed_;   // flushed temporaries, by name
  std::map<fs::path, std::string> written_;  // final files, by name
};

// Where the preview draws, headless: takes the bytes and counts the pictures drawn.
class PictureSink : public screen::PictureTerminal {
 public:
  screen::Graphics ask() override {
    ++drawn;
    if (on_draw) on_draw();
    return {};
  }
  std::function<void()> on_draw;  // the preview waits for a key once it has drawn
  void write(std::string_view bytes) override { sent += bytes.size(); }
  int drawn = 0;
  std::size_t sent = 0;
};

// Bytes no terminal should be sent raw: escape sequences that would switch modes, clear the
// screen or set the title, C1 controls, bytes that are no UTF-8, NULs and a long line.
std::string hostile_bytes(std::mt19937& rng) {
  static const std::string pieces[] = {"\x1b[2J\x1b[H",
                                       "\x1b[?1049l",
                                       "\x1b[?1000h\x1b[?1006h",
                                       "\x1b]0;title\x07",
                                       "\x9b"
                                       "31m",
                                       "\xff\xfe\xc3",
                                       std::string("\0\0", 2),
                                       "\x1bP+q\x1b\\",
                                       "\r\n",
                                       "\t",
                                       "\x1b(0lqk\x1b(B",
                                       "\x0e\x0f"};
  std::string out;
  for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n) {
    out += pieces[rng() % std::size(pieces)];
    out += soak::typed_text(rng, 12);
  }
  if (rng() % 8 == 0) out += std::string(3000 + rng() % 5000, 'y');
  return out;
}

// A picture file as a misbehaving tracer might leave it: empty, cut short, a header that
// lies about the size, or noise under a picture's name; sometimes a whole one.
std::string damaged_picture(std::mt19937& rng) {
  static const std::string png_start("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  std::string out;
  switch (rng() % 7) {
    case 5:
    case 6:
      out = "P6\n2 2\n255\n" + std::string(12, '\x7f');  // a whole picture, for once
      break;
    case 0:
      break;  // empty
    case 1:
      out = png_start;  // a PNG cut after its signature
      break;
    case 2:
      out = png_start + std::string("\x7f\xff\xff\xff\x7f\xff\xff\xff\x08\x02\0\0\0", 13);
      break;  // a 2 Gi x 2 Gi picture, and nothing of it
    case 3:
      out = std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\xff\xff\xff\xff\x18\0", 18);
      break;  // a TGA header of 65535 x 65535 with no pixels
    default:
      for (int n = static_cast<int>(rng() % 400); n > 0; --n) out += static_cast<char>(rng());
  }
  return out;
}

// One run of the program from start to EXIT (or to the end of the input), in a working
// folder of its own.
class Round : public PanelFixture {
 public:
  void TestBody() override {}
  using PanelFixture::backend;
  using PanelFixture::runner;
  using PanelFixture::session;
  using PanelFixture::start;
  using PanelFixture::ui;
  using PanelFixture::write;

  fs::path sandbox() const { return normal(dir); }
  void play() { PanelFixture::play(); }
};

// The scene folder: scenes, a text file, a program, a file too long for the editor and a
// link; an include folder beside it.
void fill_folder(Round& r, std::mt19937& rng) {
  const std::string sb = r.sandbox().string();
  r.write("POVRAY.DEF", "+l" + sb + "/include \r\n+l" + sb + "/scenes \r\n");
  if (rng() % 2 == 0) {
    std::string cfg = " 1  VGA 320x200\r\n t  Targa\r\n";
    for (int i = 0; i < 12; ++i) cfg += " " + std::to_string(i) + "\r\n";
    for (int i = 0; i < 6; ++i) cfg += (i % 2 ? "1\r\n" : "0\r\n");
    r.write("ORVALIS2.CFG", cfg);
  }
  r.write("CLUSTER.CFG", soak::cluster_settings(r.sandbox()));
  r.write("include/COLORS.INC", "#declare Red = rgb <1, 0, 0>;\r\n");
  r.write("scenes/BALL.POV", "sphere { <0, 1, 0>, 1 pigment { color Red } }\r\n");
  r.write("scenes/BOX.POV", "box { -1, 1 }\r\nplane { y, 0 }\r\n");
  r.write("scenes/NOTES.TXT", "lines\nwith bare\nline feeds");
  r.write("scenes/GAME.EXE", std::string("MZ\0\0\x90", 5));
  std::string big;
  while (big.size() < 40000) big += "// a long comment line to make the file too long \r\n";
  r.write("scenes/BIG.POV", big);
  fs::create_symlink("BALL.POV", r.sandbox() / "scenes" / "LINK.POV");
  fs::create_directory(r.sandbox() / "scenes" / "OLD");
}

// The files of a folder, links left out, with their bytes.
std::map<fs::path, std::string> files_in(const fs::path& dir) {
  std::map<fs::path, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_symlink() && e.is_regular_file()) {
      std::string error;
      out[e.path()] = persist::read_file(e.path(), &error).value_or("unreadable: " + error);
    }
  }
  return out;
}

class Soak {
 public:
  explicit Soak(std::uint32_t seed) : seed_(seed), rng_(seed) {}
  int previews() const { return pictures_.drawn; }

  void run(int budget) {
    left_ = budget;
    while (!stopped_) {
      ledger_.reset();
      round_.reset();  // the old round puts the working directory back first
      round_ = std::make_unique<Round>();
      ledger_ = std::make_unique<WriteLedger>(seed_ + rounds_, round_->sandbox());
      prepare_round();
      round_->backend.probe([this] { step(); });
      try {
        round_->play();
      } catch (const screen::ScriptExhausted&) {
        // After a failure the input stops wherever the program is; otherwise it stops only
        // once every box is closed, so the program must not be waiting for more.
        if (!stopped_) fail("the program waited for input after every box was closed");
      }
      tally_round();
      if (!round_->ui.ended()) break;  // input used up and every box closed
      ++rounds_;
    }
    if (!stopped_) check();
    ledger_.reset();
    round_.reset();
  }

  void report() const {
    std::cout << "[ soak     ] seed " << seed_ << ": " << actions_ << " actions (" << events_
              << " events), " << rounds_ + 1 << " runs to EXIT or end, " << traces_ << " traces, "
              << writes_ << " whole writes, " << failed_writes_ << " failed writes, "
              << kept_inside_ << " writes kept inside, " << failed_traces_ << " failed traces, "
              << pictures_.drawn << " previews drawn; forms shown:";
    for (const auto& [name, n] : shown_) std::cout << " " << name << "=" << n;
    std::cout << "\n";
  }
  const std::map<std::string, int>& shown() const { return shown_; }
  bool failed() const { return stopped_; }

 private:
  screen::Facility& ui() { return round_->ui; }
  screen::ScriptedBackend& backend() { return round_->backend; }

  void prepare_round() {
    fill_folder(*round_, rng_);
    originals_ = files_in(round_->sandbox());
    RecordingRunner& runner = round_->runner;
    runner.version = rng_() % 2 ? "Stand-in tracer 1.0" : "POV-Ray 3.7.0.10";
    runner.result = rng_() % 8 ? trace::RunResult{true, 0, 0, ""}
                               : trace::RunResult{false, -1, 0, "Cannot run povray: not found"};
    round_->session.pictures = &pictures_;
    // The preview waits for a key, as the pause after a trace does (see below).
    pictures_.on_draw = [this] {
      backend().push(random_key());
      backend().probe([this] { step(); });
    };
    // Most runs start with work files chosen, so that the trace buttons trace and TRACE
    // RESULTS and the preview have something to show.
    if (rng_() % 4 != 0) {
      auto& settings = round_->session.settings;
      settings.WorkFiles = {"BALL.POV", rng_() % 2 ? "BOX.POV" : "", "", "", ""};
      settings.WorkCount = settings.WorkFiles[1].empty() ? 1 : 2;
    }
    // "Error On" makes the panel wait for a key after a trace, and that wait drops mouse
    // events and probes: a key, and a probe to go on with, follow every trace.
    runner.during_run = [this] {
      ++traces_;
      misbehave();
      backend().push(random_key());
      backend().probe([this] { step(); });
    };
    round_->start();
  }

  // What the tracer does this time: mostly succeeds; else exits with a parse error, is
  // killed, cannot start, or prints hostile bytes; and now and then it leaves a damaged
  // picture under the names the preview looks for.
  void misbehave() {
    RecordingRunner& runner = round_->runner;
    const std::vector<std::string>& argv = runner.runs.back();
    std::string scene;
    for (const std::string& a : argv)
      if (a.rfind("+i", 0) == 0) scene = a.substr(2);
    if (!scene.empty() && scene.front() == '"') scene = scene.substr(1, scene.size() - 2);
    trace::RunResult r{true, 0, 0, ""};
    switch (rng_() % 8) {
      case 0:
        r.exit_status = 1;
        r.output = "File '" + scene + "' line " + std::to_string(1 + rng_() % 40) +
                   ": Parse Error: " + soak::typed_text(rng_, 20) + "\n";
        break;
      case 1:
        r.exit_status = -1;
        r.signal = rng_() % 2 ? 9 : 11;
        break;
      case 2:
        r = trace::RunResult{false, -1, 0, "Cannot run povray: " + soak::typed_text(rng_)};
        break;
      case 3:
        r.exit_status = static_cast<int>(rng_() % 3);
        r.output = hostile_bytes(rng_);
        break;
      default:
        r.output = "POV-Ray finished\n";
    }
    runner.result = r;
    if (!r.started || r.exit_status != 0) ++failed_traces_;
    if (rng_() % 4 == 0 || scene.empty()) return;
    const fs::path stem = round_->sandbox() / fs::path(scene).stem();
    for (const char* ext : {".png", ".tga", ".ppm"}) {
      const fs::path picture = fs::path(stem.string() + ext);
      std::ofstream(picture, std::ios::binary) << damaged_picture(rng_);
      tracer_files_.insert(normal(picture));
    }
  }

  void tally_round() {
    writes_ += ledger_->whole;
    failed_writes_ += ledger_->failed;
    kept_inside_ += ledger_->kept_inside;
  }

  // Runs inside whichever loop reads it (the main one, a message box's, the input box's):
  // checks, then queues the next action and itself, unless input is already queued.
  void step() {
    check();
    if (stopped_ || backend().pending() != 0) return;
    const screen::Form* top = ui().active();
    if (top) ++shown_[top->modal ? "(box)" : top->name()];
    if (left_ > 0) {
      --left_;
      ++actions_;
      for (const Event& e : action()) {
        backend().push(e);
        ++events_;
      }
    } else if (top && top->modal) {
      backend().key(Key::Esc);  // winding down: close what is open
    } else {
      return;
    }
    backend().probe([this] { step(); });
  }

  void fail(const std::string& what) {
    std::string recent;
    for (const std::string& a : log_) recent += "\n  " + a;
    ADD_FAILURE() << what << "\nseed " << seed_ << ", run " << rounds_ + 1 << ", action "
                  << actions_ << "; the last actions, oldest first:" << recent;
    stopped_ = true;
  }
  void check() {
    if (stopped_) return;
    if (std::string p = screen_problem(); !p.empty()) return fail(p);
    if (std::string p = files_problem(); !p.empty()) return fail(p);
  }

  std::string screen_problem() {
    const screen::Facility& u = ui();
    std::vector<screen::Rect> covered;
    for (const std::string& name : u.defined_names())
      if (const screen::Form* f = u.loaded(name); f && f->visible) covered.push_back(f->rect());
    const screen::Form* top = u.active();
    if (top && top->modal) covered.push_back(top->rect());
    using screen::Appearance;
    const screen::Cell desktop{
        screen::cp437(static_cast<std::uint8_t>(u.appearance(Appearance::DesktopFill))),
        static_cast<std::uint8_t>(u.appearance(Appearance::DesktopText) & 15),
        static_cast<std::uint8_t>(u.appearance(Appearance::DesktopBackground) & 15)};
    const screen::CellBuffer& s = u.screen();
    auto pointer = [&](int r, int c) { return r == u.mouse_row() && c == u.mouse_col(); };
    for (int r = 0; r < screen::kRows; ++r) {
      for (int c = 0; c < screen::kCols; ++c) {
        bool on_form = false;
        for (const screen::Rect& rect : covered) on_form |= rect.contains(r, c);
        if (!on_form && !pointer(r, c) && !(s.at(r, c) == desktop))
          return "desktop cell (" + std::to_string(r) + ", " + std::to_string(c) +
                 ") is not the fill:\n" + s.row_text(r);
      }
    }
    if (!top) return {};
    const screen::Rect rect = top->rect();
    for (int c = rect.col + 1; c < rect.col + rect.width - 1 && c < screen::kCols; ++c) {
      const screen::Cell& cell = s.at(rect.row, c);
      if (pointer(rect.row, c) || !screen::CellBuffer::inside(rect.row, c)) continue;
      if (cell.fg != u.appearance(Appearance::CaptionText) ||
          cell.bg != u.appearance(Appearance::CaptionBackground))
        return "caption row of " + top->name() + " at column " + std::to_string(c) +
               " is not in the colours of settings 16 and 17:\n" + s.row_text(rect.row);
    }
    return {};
  }

  std::string files_problem() {
    const fs::path sb = round_->sandbox();
    for (const fs::path& temp : soak::temporary_files_under(sb))
      return "a temporary file is left behind: " + temp.string();
    const std::map<fs::path, std::string> now = files_in(sb);
    for (const auto& [file, bytes] : originals_)
      if (!now.count(file)) return file.string() + " is gone";
    for (const auto& [file, bytes] : now) {
      if (tracer_files_.count(file)) continue;  // the tracer's pictures are its own
      const std::string* expected = ledger_->last_written(file);
      if (!expected) {
        auto it = originals_.find(file);
        if (it == originals_.end()) return file.string() + " appeared from no write";
        expected = &it->second;
      }
      if (bytes != *expected) return file.string() + " is not what was last written to it";
      std::string bad;
      if (file == sb / "POVRAY.DEF") bad = soak::def_problem(bytes);
      if (file == sb / "ORVALIS2.CFG") bad = soak::cfg_problem(bytes);
      if (!bad.empty()) return file.string() + " is malformed: " + bad;
    }
    if (!fs::is_symlink(sb / "scenes" / "LINK.POV")) return "scenes/LINK.POV is no longer a link";
    return {};
  }

  // ---- the random input ------------------------------------------------------

  std::vector<Event> action() {
    const int roll = static_cast<int>(rng_() % 100);
    std::vector<Event> out;
    if (roll < 28)
      out = {random_key()};
    else if (roll < 36)
      out = typing();
    else if (roll < 68)
      out = click(pick_cell(true), 1);
    else if (roll < 76)
      out = click(pick_cell(true), 2);
    else if (roll < 82)
      out = click(pick_cell(false), 1);
    else if (roll < 88)
      out = drag();
    else if (roll < 95)
      out = {mouse(MouseAction::Move, pick_cell(rng_() % 2))};
    else if (roll < 97)
      out = {wheel()};
    else if (roll < 98)
      out = {paste()};
    else
      out = {screen::Redraw{}};
    remember(out);
    return out;
  }

  KeyEvent random_key() {
    static const Key keys[] = {Key::Tab,     Key::BackTab, Key::Enter, Key::Esc,  Key::Backspace,
                               Key::Delete,  Key::Insert,  Key::Up,    Key::Down, Key::Left,
                               Key::Right,   Key::Home,    Key::End,   Key::PgUp, Key::PgDn,
                               Key::F1,      Key::F2,      Key::F3,    Key::F4,   Key::F5,
                               Key::F5,      Key::F6,      Key::F6,    Key::F7,   Key::CtrlHome,
                               Key::CtrlEnd, Key::Other};
    const unsigned n = rng_() % 31;
    if (n >= std::size(keys)) return KeyEvent{Key::Char, n % 2 ? U' ' : U'x'};
    KeyEvent k{keys[n], 0, rng_() % 4 == 0};
    // Enter on a directory list entry outside the working folder would open it.
    if (k.key == Key::Enter && opens_outside(focused_dir_entry())) k.key = Key::Down;
    return k;
  }

  // A bracketed paste: text with line breaks and tabs, now and then a long one.
  screen::Paste paste() {
    std::string text;
    for (int n = 1 + static_cast<int>(rng_() % 5); n > 0; --n) {
      text += soak::typed_text(rng_, 30);
      text += rng_() % 2 ? "\r\n" : rng_() % 2 ? "\t" : "\n";
    }
    if (rng_() % 10 == 0) text += std::string(2000 + rng_() % 40000, 'p');
    return screen::Paste{text};
  }

  MouseEvent wheel() {
    const MouseAction way = rng_() % 2 ? MouseAction::WheelUp : MouseAction::WheelDown;
    return mouse(way, pick_cell(true));
  }

  std::vector<Event> typing() {
    std::vector<Event> out;
    const std::string text = soak::typed_text(rng_);
    for (std::size_t pos = 0; pos < text.size();)
      out.push_back(KeyEvent{Key::Char, screen::decode_char(text, pos)});
    return out;
  }

  MouseEvent mouse(MouseAction a, screen::Cursor at, int clicks = 1) {
    return MouseEvent{a, at.row, at.col, clicks};
  }

  std::vector<Event> click(screen::Cursor at, int clicks) {
    if (clicks == 2 && opens_outside(dir_entry_at(at))) clicks = 1;
    std::vector<Event> out = {mouse(MouseAction::Press, at), mouse(MouseAction::Release, at)};
    if (clicks == 2) {
      out.push_back(mouse(MouseAction::Press, at, 2));
      out.push_back(mouse(MouseAction::Release, at));
    }
    return out;
  }

  std::vector<Event> drag() {
    screen::Cursor at = pick_cell(true);
    std::vector<Event> out = {mouse(MouseAction::Press, at)};
    for (int n = 1 + static_cast<int>(rng_() % 6); n > 0; --n) {
      at.row = std::clamp(at.row + static_cast<int>(rng_() % 5) - 2, 0, screen::kRows - 1);
      at.col = std::clamp(at.col + static_cast<int>(rng_() % 9) - 4, 0, screen::kCols - 1);
      out.push_back(mouse(MouseAction::Drag, at));
    }
    out.push_back(mouse(MouseAction::Release, at));
    return out;
  }

  // How often a control is picked: those that do something more than plain labels, EXIT
  // seldom, so that most runs last.
  static int weight(const screen::Form& form, const screen::Control& c) {
    if (!c.visible) return 0;
    if (c.name() == "Exit_Cmd") return 1;
    switch (c.kind()) {
      case screen::Kind::Button:
        return 40;
      case screen::Kind::ListBox:
      case screen::Kind::FileList:
      case screen::Kind::DirList:
      case screen::Kind::ComboBox:
        return 30;
      case screen::Kind::Label:
        return form.has_handler(&c, screen::On::Click) ? 20 : 4;
      case screen::Kind::Frame:
        return 4;
      default:
        return 20;
    }
  }

  // A cell of a visible control of the front form, or any cell of the screen.
  screen::Cursor pick_cell(bool on_control) {
    const screen::Form* top = ui().active();
    if (on_control && top) {
      std::vector<const screen::Control*> targets;
      std::vector<int> weights;
      for (const auto& c : top->controls()) {
        targets.push_back(c.get());
        weights.push_back(weight(*top, *c));
      }
      const int total = std::accumulate(weights.begin(), weights.end(), 0);
      if (total > 0) {
        int pick = static_cast<int>(rng_() % static_cast<unsigned>(total));
        std::size_t i = 0;
        while (pick >= weights[i]) pick -= weights[i++];
        const screen::Rect r = targets[i]->rect();
        const int row = r.row + static_cast<int>(rng_() % std::max(1, r.height));
        const int col = r.col + static_cast<int>(rng_() % std::max(1, r.width));
        return {std::clamp(row, 0, screen::kRows - 1), std::clamp(col, 0, screen::kCols - 1)};
      }
    }
    return {static_cast<int>(rng_() % screen::kRows), static_cast<int>(rng_() % screen::kCols)};
  }

  // The directory a double click at a cell, or Enter, would open; empty when none.
  std::string dir_entry_at(screen::Cursor at) {
    const screen::Form* top = ui().active();
    if (!top || top->modal) return {};
    for (const auto& c : top->controls()) {
      const auto* d = dynamic_cast<const screen::DirList*>(c.get());
      if (!d || !d->rect().contains(at.row, at.col)) continue;
      const int i = at.row - d->rect().row - 1 + d->top_index();
      return i >= 0 && i < d->count() ? d->full_path(i) : std::string();
    }
    return {};
  }
  std::string focused_dir_entry() {
    const screen::Form* top = ui().active();
    const auto* d = top ? dynamic_cast<const screen::DirList*>(top->focus()) : nullptr;
    return d && d->index() >= 0 ? d->full_path(d->index()) : std::string();
  }
  // The directory list can reach the whole file system; the soak keeps to its own folder,
  // so that a seed plays the same way on any machine.
  bool opens_outside(const std::string& dir) {
    return !dir.empty() && !inside(dir, round_->sandbox());
  }

  void remember(const std::vector<Event>& events) {
    std::string line;
    for (const Event& e : events) {
      // In the order of screen::Key.
      static const char* const keys[] = {
          "",   "Enter", "Tab",  "BackTab", "Esc",    "Backspace", "Delete", "Insert",
          "Up", "Down",  "Left", "Right",   "Home",   "End",       "PgUp",   "PgDn",
          "F1", "F2",    "F3",   "F4",      "F5",     "F6",        "F7",     "F8",
          "F9", "F10",   "F11",  "F12",     "C-Home", "C-End",     "Other"};
      static_assert(std::size(keys) == static_cast<std::size_t>(Key::Other) + 1);
      static const char* const actions[] = {"press", "release",  "move",
                                            "drag",  "wheel-up", "wheel-down"};
      if (const auto* k = std::get_if<KeyEvent>(&e))
        line += (k->shift ? "S-" : "") +
                (k->key == Key::Char ? "'" + base::utf8::encode(k->ch) + "'"
                                     : std::string(keys[static_cast<int>(k->key)])) +
                " ";
      else if (const auto* p = std::get_if<screen::Paste>(&e))
        line += "paste of " + std::to_string(p->text.size()) + " bytes ";
      else if (const auto* m = std::get_if<MouseEvent>(&e))
        line += std::string(actions[static_cast<int>(m->action)]) + (m->clicks == 2 ? "x2" : "") +
                "@" + std::to_string(m->row) + "," + std::to_string(m->col) + " ";
      else
        line += "redraw ";
    }
    const screen::Form* top = ui().active();
    log_.push_back((top ? top->name() + ": " : "") + line);
    if (log_.size() > 12) log_.pop_front();
  }

  std::uint32_t seed_;
  std::mt19937 rng_;
  std::unique_ptr<Round> round_;
  std::unique_ptr<WriteLedger> ledger_;
  std::map<fs::path, std::string> originals_;
  std::set<fs::path> tracer_files_;  // pictures the tracer left, which no check follows
  PictureSink pictures_;
  std::deque<std::string> log_;
  std::map<std::string, int> shown_;
  int left_ = 0, actions_ = 0, events_ = 0, rounds_ = 0, traces_ = 0;
  int writes_ = 0, failed_writes_ = 0, kept_inside_ = 0, failed_traces_ = 0;
  bool stopped_ = false;
};

TEST(SoakHeadless, RandomInputKeepsTheScreenAndTheFilesSound) {
  const int budget = soak::events(1800);
  const auto began = std::chrono::steady_clock::now();
  for (const std::uint32_t seed : soak::seeds()) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (ORVALIS_SOAK_SEED=" + std::to_string(seed) +
                 " repeats it)");
    Soak soak(seed);
    soak.run(budget);
    soak.report();
    if (soak.failed()) continue;
    // The input went round the program: every option form was in front at some point.
    for (const char* form : {"Orvalis2", "Dirpath", "Filepath", "Display", "Trace", "Results"})
      EXPECT_GT(soak.shown().count(form), 0u) << form << " was never shown";
  }
  const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began);
  std::cout << "[ soak     ] " << took.count() << " s in all\n";
}

}  // namespace
}  // namespace orv::test
