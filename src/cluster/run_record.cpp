/*
 * Turns a cluster run's record into lines of text and back, and finds, reads and locks such
 * records on disk. compose_record writes a fixed first line, then lines of blank-separated fields
 * with free text escaped by field(), and "end" last. read_record checks a file's kind, owner and
 * size and hands its bytes to parse_record, whose line readers fill one shared RunRecord and keep
 * the first fault in one shared Reader. Later lines point at scenes by index, so scenes come
 * before frames and frames before tasks. What can only be judged on the whole text, such as
 * missing lines or frames, is checked after the last line.
 */
#include "cluster/run_record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/numbers.h"
#include "persist/private_files.h"
#include "trace/frames.h"

namespace orv::cluster {
namespace {

namespace fs = std::filesystem;

// Closes its descriptor when it goes.
struct OpenFile {
  int fd;
  ~OpenFile() {
    // A failed open leaves -1 here, and then there is nothing to close.
    if (fd >= 0) ::close(fd);
  }
  int get() const { return fd; }
};

// parse_record compares the whole first line with this, so changing it makes every record written
// before the change unreadable.
constexpr std::string_view kFirstLine = "orvalis2-cluster-run 1";
// Capitals only: hex_digit takes no small letters, so the two have to change together.
constexpr char kHex[] = "0123456789ABCDEF";

// Escapes text so that it holds no blank, newline or other control byte, which lets parse_record
// cut the text at newlines and split cut a line at blanks. Bytes outside printable ASCII, and '%'
// itself, become '%' and two hex digits: "a b" gives "a%20b" and "50%" gives "50%25".
std::string field(std::string_view bytes) {
  if (bytes.empty()) return "%";  // an empty field still takes its place
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, byte 0xC3 would be negative and its shifted value no index into kHex.
    // Unsigned it is 195, which gives the digits 12 and 3, written "C3".
    const auto u = static_cast<unsigned char>(c);
    if (u > ' ' && u < 0x7f && c != '%') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// Gives -1 for anything field() would not have written as a digit.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes field(), giving nullopt for a '%' without two capital hex digits after it. A lone "%" can
// stand for the empty text because field() puts two digits after every '%' it writes for other
// text. Characters field() would have escaped are taken as they stand.
std::optional<std::string> unfield(std::string_view text) {
  if (text == "%") return std::string();
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: for "%41" the last index needed is 2 and the size 3,
    // so it goes on; for "%4" the size is 2 and the text is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%2F" gives 2 * 16 + 15 = 47, which is '/'.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

using base::number;

// The pieces are views into the line and live no longer than its text. Two blanks in a row give an
// empty piece between them, a blank at the end gives none, so only an empty line has no pieces at
// all.
std::vector<std::string_view> split(std::string_view line) {
  std::vector<std::string_view> out;
  while (!line.empty()) {
    const std::size_t blank = line.find(' ');
    out.push_back(line.substr(0, blank));
    // Without a further blank the whole rest goes, which ends the loop; npos + 1 would wrap to 0,
    // remove nothing and loop for ever.
    line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
  }
  return out;
}

// Reads a record's lines one by one, each field checked; the first fault is kept.
struct Reader {
  // Empty means no fault so far; parse_record reads on only while it is.
  std::string why;
  // Returns false so that a line reader can note its fault and give up in one statement.
  bool fail(std::string text) {
    if (why.empty()) why = std::move(text);
    return false;
  }
  std::optional<std::string> text(std::string_view f, const char* what) {
    std::optional<std::string> t = unfield(f);
    if (!t) fail(std::string("a damaged ") + what);
    return t;
  }
  // Accepts 0 to `most`, with `most` itself included. A caller that passes a vector's size as
  // `most` therefore still has to refuse an index equal to that size.
  template <class Number>
  std::optional<Number> count(std::string_view f, const char* what, Number most) {
    std::optional<Number> n = number<Number>(f);
    if (!n || *n < 0 || *n > most) {
      fail(std::string("a damaged ") + what);
      return std::nullopt;
    }
    return n;
  }
};

// A file's identity in six fields from f[at]: exists, device, inode, size, seconds and
// nanoseconds of its time.
bool read_identity(Reader& r, const std::vector<std::string_view>& f, std::size_t at,
                   trace::FileIdentity& out) {
  // Needs f[at + 5] to exist: the callers check the number of fields first, 16 with `at` 10 for a
  // scene and 10 with `at` 4 for a frame. `out` is filled only when all six values hold.
  const auto exists = r.count<int>(f[at], "picture identity", 1);
  const auto device = r.count<std::uint64_t>(f[at + 1], "picture identity", UINT64_MAX);
  const auto inode = r.count<std::uint64_t>(f[at + 2], "picture identity", UINT64_MAX);
  const auto size = r.count<std::uintmax_t>(f[at + 3], "picture identity", UINTMAX_MAX);
  // A time the system clock can hold (a picture's time beyond ±300 years is none).
  const auto seconds = number<std::int64_t>(f[at + 4]);
  const auto nanoseconds = r.count<long>(f[at + 5], "picture identity", 999'999'999);
  // Seconds are negative for a time before 1970, so they bypass count(), which refuses negative
  // numbers, and get their range here.
  if (!seconds || *seconds < -10'000'000'000LL || *seconds > 10'000'000'000LL)
    return r.fail("a damaged picture identity");
  if (!exists || !device || !inode || !size || !nanoseconds) return false;
  out.exists = *exists == 1;
  out.device = *device;
  out.inode = *inode;
  out.size = *size;
  out.mtime_seconds = *seconds;
  out.mtime_nanoseconds = *nanoseconds;
  return true;
}

// The order must stay that of read_identity, which takes the fields by position.
std::vector<std::string> identity_fields(const trace::FileIdentity& id) {
  return {id.exists ? "1" : "0",
          std::to_string(id.device),
          std::to_string(id.inode),
          std::to_string(id.size),
          std::to_string(id.mtime_seconds),
          std::to_string(id.mtime_nanoseconds)};
}

// A file name of the working directory itself: no folder in it, not "." or "..", no NUL.
bool plain_name(std::string_view name) {
  // The empty name fails here. read_scene lets an empty picture through before it asks, while a
  // frame's file has to pass.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Sixteen fields are the key, nine of the scene's own and the six of its picture's identity from
// f[10]. Success adds one entry each to scenes, pictures_before and frames_before, so one index
// serves all three; a fault adds none. Whether the rows run the right way is left to read_task.
bool read_scene(Reader& r, const std::vector<std::string_view>& f, RunRecord& out) {
  if (f.size() != 16) return r.fail("a scene line with " + std::to_string(f.size()) + " fields");
  ScenePlan scene;
  trace::FileIdentity before;
  const auto name = r.text(f[1], "scene name"), picture = r.text(f[2], "picture name");
  const auto width = r.count<int>(f[3], "width", 1 << 20);
  const auto height = r.count<int>(f[4], "height", 1 << 20);
  const auto extension = r.text(f[5], "picture type");
  const auto first = r.count<int>(f[6], "row", 1 << 20), last = r.count<int>(f[7], "row", 1 << 20);
  const auto command = r.text(f[8], "command"), note = r.text(f[9], "note");
  if (!read_identity(r, f, 10, before)) return false;
  if (!name || !picture || !width || !height || !extension || !command || !note || !first || !last)
    return false;
  // The stitch writes the scene's picture where the panel runs: a plain name in the working
  // directory, or none.
  if (!picture->empty() && !plain_name(*picture))
    return r.fail("a scene picture that is not a plain name");
  scene.scene = *name;
  scene.picture = *picture;
  scene.command = *command;
  scene.note = *note;
  scene.width = *width;
  scene.height = *height;
  scene.extension = *extension;
  scene.first_row = *first;
  scene.last_row = *last;
  out.plan.scenes.push_back(std::move(scene));
  out.pictures_before.push_back(before);
  // No list yet: the scene counts as a still until a frames line gives it one.
  out.frames_before.emplace_back();
  return true;
}

// "frames SCENE FIRST LAST COUNT": the scene's animation, its frames' lines to follow.
bool read_frames(Reader& r, const std::vector<std::string_view>& f, RunRecord& out,
                 std::vector<std::size_t>& counts) {
  if (f.size() != 5) return r.fail("a frames line with " + std::to_string(f.size()) + " fields");
  // With 3 scenes, index 3 passes count() and is refused below as frames of no scene, while 4 is
  // already a damaged field.
  const auto scene = r.count<std::size_t>(f[1], "frames' scene", out.plan.scenes.size());
  const auto first = r.count<int>(f[2], "frame number", kMostRecordFrameNumber);
  const auto last = r.count<int>(f[3], "frame number", kMostRecordFrameNumber);
  const auto count = r.count<std::size_t>(f[4], "frame count", kMostRecordFrames);
  if (!scene || !first || !last || !count) return false;
  if (*scene >= out.plan.scenes.size()) return r.fail("frames of no scene");
  if (out.frames_before[*scene]) return r.fail("a scene's frames twice");
  // Numbers 5 to 8 leave room for at most 8 - 5 + 1 = 4 frames. Fewer are accepted, since the
  // numbers may have gaps.
  if (*first > *last || *count == 0 || *count > static_cast<std::size_t>(*last - *first + 1))
    return r.fail("a damaged frame range");
  trace::FrameList list;
  list.first = *first;
  list.last = *last;
  out.frames_before[*scene] = std::move(list);
  // Kept aside because the list itself is still empty: read_frame refuses more frames than this,
  // and parse_record refuses fewer once all lines are read.
  counts[*scene] = *count;
  return true;
}

// The paddings of a frame's number (least and most digits) under which `file` is frame
// `number` of `picture` named as frames are: all up to the number's own length when the
// name pads nothing, one when it does; nullopt when none.
std::optional<std::pair<int, int>> frame_name_digits(std::string_view file,
                                                     std::string_view picture, int number) {
  std::optional<std::pair<int, int>> out;
  // For frame 12, a name with plain "12" matches digits 0, 1 and 2 and gives (0, 2); one with
  // "0012" matches only 4 and gives (4, 4).
  for (int digits = 0; digits <= 12; ++digits)
    if (trace::frame_file(picture, number, digits) == file) {
      if (!out) out = std::make_pair(digits, digits);
      out->second = digits;
    }
  return out;
}

// "frame SCENE NUMBER FILE" and the frame's identity before the run.
bool read_frame(Reader& r, const std::vector<std::string_view>& f, RunRecord& out,
                const std::vector<std::size_t>& counts, std::vector<std::pair<int, int>>& digits) {
  if (f.size() != 10) return r.fail("a frame line with " + std::to_string(f.size()) + " fields");
  const auto scene = r.count<std::size_t>(f[1], "frame's scene", out.plan.scenes.size());
  const auto number = r.count<int>(f[2], "frame number", kMostRecordFrameNumber);
  const auto file = r.text(f[3], "frame picture name");
  trace::Frame frame;
  if (!scene || !number || !file || !read_identity(r, f, 4, frame.before)) return false;
  if (*scene >= out.plan.scenes.size() || !out.frames_before[*scene])
    return r.fail("a frame of no animation");
  trace::FrameList& list = *out.frames_before[*scene];
  if (list.frames.size() >= counts[*scene]) return r.fail("more frames than its scene has");
  // Numbers must rise strictly within the list's range, which also keeps a frame from coming
  // twice.
  if (*number < list.first || *number > list.last ||
      (!list.frames.empty() && *number <= list.frames.back().number))
    return r.fail("a frame out of order");
  // A frame's picture is read where the panel runs: a plain name in the working directory,
  // the scene's picture's with the frame's number, padded alike for every frame.
  const bool plain = plain_name(*file);
  const auto d = frame_name_digits(*file, out.plan.scenes[*scene].picture, *number);
  std::pair<int, int>& alike = digits[*scene];
  // Narrows the scene's range to the paddings that fit every frame so far. "9" gives (0, 1) and
  // "10" gives (0, 2), leaving (0, 1); had "010" followed "9", (3, 3) would leave (3, 1), a range
  // with nothing in it, and the frame is refused.
  if (d) alike = {std::max(alike.first, d->first), std::min(alike.second, d->second)};
  if (!plain || !d || alike.first > alike.second)
    return r.fail("a frame picture that is not the scene's");
  frame.number = *number;
  frame.file = *file;
  list.frames.push_back(std::move(frame));
  return true;
}

// "task SCENE BAND FIRST_ROW LAST_ROW PART ARGV..." for a band, "frame_task SCENE BAND
// FIRST_ROW LAST_ROW FIRST_FRAME LAST_FRAME ARGV..." for a run of an animation's frames.
bool read_task(Reader& r, const std::vector<std::string_view>& f, RunRecord& out, bool frames) {
  // Seven fields are the key, scene, band, two rows, the part and at least one argument. A frame
  // task has two frame numbers in place of the part and so needs eight, checked below.
  if (f.size() < 7) return r.fail("a task line with " + std::to_string(f.size()) + " fields");
  if (out.plan.tasks.size() >= kMostRecordTasks) return r.fail("too many tasks");
  BandTask task;
  const auto scene = r.count<std::size_t>(f[1], "task's scene", out.plan.scenes.size());
  const auto band = r.count<int>(f[2], "band", 1 << 20);
  const auto first = r.count<int>(f[3], "row", 1 << 20), last = r.count<int>(f[4], "row", 1 << 20);
  // Starts as an empty text, not as nullopt, because a frame task has no part and must still pass
  // the test for missing values below.
  std::optional<std::string> part = std::string();
  if (frames) {
    if (f.size() < 8) return r.fail("a task line with " + std::to_string(f.size()) + " fields");
    const auto first_frame = r.count<int>(f[5], "task's frame", kMostRecordFrameNumber);
    const auto last_frame = r.count<int>(f[6], "task's frame", kMostRecordFrameNumber);
    if (!first_frame || !last_frame) return false;
    if (*first_frame > *last_frame) return r.fail("a task whose frames are the wrong way round");
    task.first_frame = *first_frame;
    task.last_frame = *last_frame;
  } else {
    part = r.text(f[5], "band picture name");
  }
  if (!scene || !band || !first || !last || !part) return false;
  if (*scene >= out.plan.scenes.size()) return r.fail("a task of no scene");
  ScenePlan& owner = out.plan.scenes[*scene];
  // The band has to equal the number of tasks the scene already has, so bands run 0, 1, 2 without
  // gaps and a band's number is its place in owner.tasks. Tasks of different scenes may still be
  // mixed.
  if (*band != static_cast<int>(owner.tasks.size())) return r.fail("a band out of order");
  // A scene in one piece, or a frame task's, has the scene's rows: none (1 to 0) when its
  // command says none. A scene in bands has rows in every band.
  if (*first > *last &&
      (*first != owner.first_row || *last != owner.last_row || (!frames && *band > 0)))
    return r.fail("a band whose rows are the wrong way round");
  // An animation's scene has frame tasks only, within its frames; a still's none.
  const std::optional<trace::FrameList>& list = out.frames_before[*scene];
  // Reading this from frames_before works only because parse_record takes no frames line once a
  // task has been read.
  if (frames != list.has_value()) return r.fail("a task that does not fit its scene");
  if (frames && (task.first_frame < list->first || task.last_frame > list->last))
    return r.fail("a task's frames outside its scene's");
  task.scene = *scene;
  task.band = *band;
  task.rows = {*first, *last};
  task.part = *part;
  // The arguments start after the two frame numbers or after the part, and run to the end of the
  // line.
  for (std::size_t i = frames ? 7 : 6; i < f.size(); ++i) {
    std::optional<std::string> a = r.text(f[i], "task argument");
    if (!a) return false;
    task.argv.push_back(std::move(*a));
  }
  // Before the push below, the size is the index the new task is about to get; after it, the scene
  // would point one too far.
  owner.tasks.push_back(out.plan.tasks.size());
  out.plan.tasks.push_back(std::move(task));
  return true;
}

}  // namespace

// Writes the lines in the order parse_record asks for: scenes, then frames, then tasks. It applies
// no limits of its own; those are checked on reading. A new field needs the same place in the
// matching read function and in its field count.
std::string compose_record(const RunRecord& record) {
  std::string out(kFirstLine);
  out += '\n';
  auto line = [&](std::string_view key, std::initializer_list<std::string> fields) {
    out += key;
    for (const std::string& f : fields) out += ' ' + f;
    out += '\n';
  };
  // The whole settings text becomes one field, its newlines written as %0A.
  line("settings", {field(persist::compose_cluster(record.settings))});
  line("work_dir", {field(record.work_dir)});
  line("tag", {field(record.tag)});
  line("folder", {field(record.folder)});
  line("job", {field(record.job)});
  // Whole milliseconds only, so a finer time comes back from the record slightly earlier.
  line("submitted", {std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        record.submitted.time_since_epoch())
                                        .count())});
  line("dialect", {record.plan.dialect == trace::Dialect::PovRay3 ? "povray3" : "other"});
  for (std::size_t j = 0; j < record.plan.scenes.size(); ++j) {
    const ScenePlan& s = record.plan.scenes[j];
    const trace::FileIdentity before =
        j < record.pictures_before.size() ? record.pictures_before[j] : trace::FileIdentity{};
    line("scene", {field(s.scene), field(s.picture), std::to_string(s.width),
                   std::to_string(s.height), field(s.extension), std::to_string(s.first_row),
                   std::to_string(s.last_row), field(s.command), field(s.note)});
    // Takes back the newline line() added, so that the six identity fields join the scene's line
    // and bring it to the sixteen read_scene expects.
    out.pop_back();
    for (const std::string& id : identity_fields(before)) out += ' ' + id;
    out += '\n';
  }
  for (std::size_t j = 0; j < record.plan.scenes.size(); ++j) {
    const std::optional<trace::FrameList>& kept =
        j < record.frames_before.size() ? record.frames_before[j] : std::nullopt;
    // The frames looked at before the run come first; without them the plan's own list is written,
    // with whatever identities it carries.
    const std::optional<trace::FrameList>& frames = kept ? kept : record.plan.scenes[j].frames;
    if (!frames) continue;
    line("frames", {std::to_string(j), std::to_string(frames->first), std::to_string(frames->last),
                    std::to_string(frames->frames.size())});
    // As many frame lines follow as the count just written, which parse_record checks.
    for (const trace::Frame& fr : frames->frames) {
      out += "frame " + std::to_string(j) + " " + std::to_string(fr.number) + " " + field(fr.file);
      for (const std::string& id : identity_fields(fr.before)) out += ' ' + id;
      out += '\n';
    }
  }
  for (const BandTask& t : record.plan.tasks) {
    out += (t.renders_frames() ? "frame_task " : "task ") + std::to_string(t.scene) + " " +
           std::to_string(t.band) + " " + std::to_string(t.rows.first_row) + " " +
           std::to_string(t.rows.last_row) + " ";
    if (t.renders_frames())
      out += std::to_string(t.first_frame) + " " + std::to_string(t.last_frame);
    else
      out += field(t.part);
    // An empty argument is written as "%", so the number and order of the arguments survive.
    for (const std::string& a : t.argv) out += " " + field(a);
    out += '\n';
  }
  // Lets parse_record tell a whole record from one cut off between two lines.
  out += "end\n";
  return out;
}

// Gives the record only when every check holds; otherwise nullopt, with the first fault in *why.
// `why` must point at a string, as it is written without a test, and it stays untouched on
// success.
std::optional<RunRecord> parse_record(std::string_view bytes, std::string* why) {
  Reader r;
  RunRecord out;
  bool ended = false, first = true;
  bool have[7] = {};  // settings, work_dir, tag, job, submitted, dialect, folder
  std::size_t line_no = 0;
  // Each scene's frames as its frames line says, and the digits its frames' names pad to.
  std::vector<std::size_t> frame_counts;
  std::vector<std::pair<int, int>> frame_digits;
  std::size_t frames_read = 0;
  while (!bytes.empty() && r.why.empty()) {
    const std::size_t nl = bytes.find('\n');
    if (nl == std::string_view::npos) {
      r.fail("it ends in the middle of a line");
      break;
    }
    const std::string_view line = bytes.substr(0, nl);
    bytes.remove_prefix(nl + 1);
    ++line_no;
    if (first) {
      if (line != kFirstLine) r.fail("it is not a cluster run's record");
      first = false;
      continue;
    }
    if (ended) {
      r.fail("it goes on after its end");
      break;
    }
    const std::vector<std::string_view> f = split(line);
    if (f.empty()) {
      r.fail("an empty line");
      break;
    }
    const std::string_view key = f[0];
    // Reads a line that has one value and may come once: the slot is marked on first use, so a
    // second such line or an extra field is a fault.
    auto one = [&](int slot) -> std::optional<std::string> {
      if (f.size() != 2 || have[slot]) {
        r.fail("a damaged " + std::string(key) + " line");
        return std::nullopt;
      }
      have[slot] = true;
      return r.text(f[1], std::string(key).c_str());
    };
    if (key == "settings") {
      if (const auto text = one(0)) {
        std::string error;
        if (auto settings = persist::parse_cluster(*text, &error))
          out.settings = std::move(*settings);
        else
          r.fail("its settings: " + error);
      }
    } else if (key == "work_dir") {
      if (const auto text = one(1)) out.work_dir = *text;
    } else if (key == "tag") {
      if (const auto text = one(2)) out.tag = *text;
    } else if (key == "folder") {
      if (const auto text = one(6)) out.folder = *text;
    } else if (key == "job") {
      if (const auto text = one(3)) out.job = *text;
    } else if (key == "submitted") {
      if (const auto text = one(4)) {
        // Milliseconds since 1970, before 2100: the system clock holds them.
        auto ms = number<long long>(*text);
        if (!ms || *ms < 0 || *ms > 4'102'444'800'000LL) {
          r.fail("a damaged submitted line");
          // A refused number is replaced before the conversion below, where a huge count of
          // milliseconds could overflow the clock's finer unit.
          ms = 0;
        }
        out.submitted = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::milliseconds(ms.value_or(0))));
      }
    } else if (key == "dialect") {
      if (const auto text = one(5)) {
        if (*text == "povray3")
          out.plan.dialect = trace::Dialect::PovRay3;
        else if (*text == "other")
          out.plan.dialect = trace::Dialect::Other;
        else
          r.fail("an unknown dialect");
      }
    } else if (key == "scene") {
      if (!out.plan.tasks.empty())
        r.fail("a scene after the tasks");
      else if (std::any_of(out.frames_before.begin(), out.frames_before.end(),
                           [](const auto& list) { return list.has_value(); }))
        r.fail("a scene after the frames");
      else if (out.plan.scenes.size() >= kMostRecordTasks)
        r.fail("too many scenes");
      else if (read_scene(r, f, out)) {
        frame_counts.push_back(0);
        // The full range frame_name_digits tries; each frame read can only narrow it.
        frame_digits.emplace_back(0, 12);
      }
    } else if (key == "frames" || key == "frame") {
      if (!out.plan.tasks.empty())
        r.fail("frames after the tasks");
      else if (key == "frames")
        read_frames(r, f, out, frame_counts);
      else if (++frames_read > kMostRecordFrames)
        r.fail("too many frames");
      else
        read_frame(r, f, out, frame_counts, frame_digits);
    } else if (key == "task" || key == "frame_task") {
      read_task(r, f, out, key == "frame_task");
    } else if (key == "end" && f.size() == 1) {
      ended = true;
    } else {
      r.fail("an unknown line (" + std::to_string(line_no) + ")");
    }
  }
  // With no bytes the loop never ran and `first` is still set.
  if (r.why.empty() && first) r.fail("it is empty");
  if (r.why.empty() && !ended) r.fail("it was not written to its end");
  if (r.why.empty() && !std::all_of(std::begin(have), std::end(have), [](bool b) { return b; }))
    r.fail("a line is missing");
  // The lines were there, but "%" is a valid empty field, so these three are checked for content
  // as well.
  if (r.why.empty() && (out.tag.empty() || out.job.empty() || out.work_dir.empty()))
    r.fail("it names no job");
  if (r.why.empty() && out.plan.scenes.empty()) r.fail("it has no scene");
  // The tag names the run's files and each band's picture: a record cannot lead the panel
  // to read, write or remove any other file.
  if (r.why.empty() && !std::all_of(out.tag.begin(), out.tag.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      }))
    r.fail("a damaged tag");
  // Its own folder is one the run made in a run folder, named by its tag.
  if (r.why.empty() && (!out.folder.starts_with('/') ||
                        !fs::path(out.folder).filename().string().starts_with(out.tag + ".") ||
                        fs::path(out.folder).lexically_normal() != fs::path(out.folder)))
    r.fail("a damaged folder");
  // With tag "k7", the part of band 2 has to contain ".k7-2". Frame tasks have an empty part and
  // are passed over.
  if (r.why.empty())
    for (const BandTask& t : out.plan.tasks)
      if (!t.part.empty() &&
          t.part.find("." + out.tag + "-" + std::to_string(t.band)) == std::string::npos)
        r.fail("a band picture that is not the run's");
  // Has to come before the next check, which takes the front of each scene's tasks.
  if (r.why.empty())
    for (const ScenePlan& s : out.plan.scenes)
      if (s.tasks.empty()) r.fail("a scene has no task");
  // read_task lets band 0 of a still have rows 1 to 0 when its scene does, as it can't know yet
  // whether more bands follow. Here the number is known, and such rows are kept only for a scene
  // in one piece.
  if (r.why.empty())
    for (std::size_t j = 0; j < out.plan.scenes.size(); ++j) {
      const ScenePlan& s = out.plan.scenes[j];
      const Band& rows = out.plan.tasks[s.tasks.front()].rows;
      if (!out.frames_before[j] && s.tasks.size() > 1 && rows.first_row > rows.last_row)
        r.fail("a band whose rows are the wrong way round");
    }
  if (r.why.empty())
    for (std::size_t j = 0; j < out.plan.scenes.size(); ++j)
      if (out.frames_before[j] && out.frames_before[j]->frames.size() != frame_counts[j])
        r.fail("a scene's frames are not all there");
  if (!r.why.empty()) {
    *why = r.why;
    return std::nullopt;
  }
  // The plan names each attempt's band pictures after the run's tag.
  out.plan.tag = out.tag;
  // An animated scene's plan has its frames named, as planned, not looked at.
  for (std::size_t j = 0; j < out.plan.scenes.size(); ++j)
    if (const std::optional<trace::FrameList>& kept = out.frames_before[j]) {
      // A copy with the identities cleared; the ones read stay in frames_before, which
      // compose_record prefers when the record is written again.
      trace::FrameList named = *kept;
      for (trace::Frame& fr : named.frames) fr.before = {};
      out.plan.scenes[j].frames = std::move(named);
    }
  return out;
}

// Lists the records one level below the run folder. A folder that can't be used gives an empty
// list and an error on the way ends the search with what was found; the reason is not passed on in
// either case.
std::vector<std::string> find_records(const std::string& run_folder) {
  std::vector<std::string> out;
  std::string why;
  const std::optional<std::string> real = persist::safe_folder(run_folder, &why);
  if (!real) return out;
  std::error_code ec;
  for (fs::directory_iterator it(*real, ec), end; !ec && it != end; it.increment(ec)) {
    // A run's own folder is named by its tag and a dot; its record by the tag.
    const std::string name = it->path().filename().string();
    const std::size_t dot = name.find('.');
    // For "k7.x" the tag is "k7", the text before the first dot. That cut is exact because
    // parse_record allows only letters and digits in a tag. A name with no dot, or with a leading
    // one, has no tag.
    if (dot == std::string::npos || dot == 0) continue;
    if (!persist::is_private_folder(it->path().string(), &why)) continue;
    const fs::path record = it->path() / (name.substr(0, dot) + std::string(kRecordSuffix));
    std::error_code lost;
    // symlink_status looks at the entry itself, so a link is not taken for a record. The separate
    // `lost` keeps a missing record from setting `ec`, which would end the loop.
    if (fs::is_regular_file(fs::symlink_status(record, lost))) out.push_back(record.string());
  }
  // A directory is listed in no particular order; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// Takes over the descriptor: it is closed here on failure and by the lock's destructor otherwise.
// LOCK_NB makes a lock held elsewhere an immediate nullopt instead of a wait, and the caller can't
// tell that from a file that failed to open.
std::optional<RecordLock> RecordLock::take(int fd) {
  if (fd < 0) return std::nullopt;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return RecordLock(fd);
}

std::optional<RecordLock> RecordLock::take(const std::string& file) {
  // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps a pipe from
  // blocking the open. O_CLOEXEC matters for the lock: a program started meanwhile would otherwise
  // inherit the descriptor and hold the lock after it is closed here.
  return take(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

// The source is left with -1, so its destructor doesn't close the descriptor and drop the lock
// just moved.
RecordLock::RecordLock(RecordLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RecordLock& RecordLock::operator=(RecordLock&& other) noexcept {
  if (this != &other) {
    // Releases the lock held so far before taking over the other's.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

RecordLock::~RecordLock() {
  // Closing the descriptor is what releases the lock; there is no separate unlock.
  if (fd_ >= 0) ::close(fd_);
}

// Gives nullopt with the reason in *why, which must point at a string. The checks go from cheap to
// costly, and nothing is parsed before kind, owner and size hold.
std::optional<RunRecord> read_record(const std::string& file, std::string* why) {
  OpenFile fd{::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (fd.get() < 0) {
    *why = std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  // Asks the open descriptor, not the path, so the answers are about the very file read below even
  // if the name is replaced meanwhile.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "it is not a regular file";
    return std::nullopt;
  }
  if (st.st_uid != geteuid()) {
    *why = "it belongs to another user";
    return std::nullopt;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > kMostRecordBytes) {
    *why = "it is larger than a record can be";
    return std::nullopt;
  }
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    // A signal cut the read short before any byte came; it is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *why = std::strerror(errno);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // Checked again while reading, since the file may have grown after fstat. At most one buffer
    // beyond the limit is held.
    if (bytes.size() > kMostRecordBytes) {
      *why = "it is larger than a record can be";
      return std::nullopt;
    }
  }
  std::optional<RunRecord> record = parse_record(bytes, why);
  // A record names the folder it is in: one moved elsewhere names no run there.
  if (record && fs::path(record->folder) != fs::path(file).parent_path()) {
    *why = "it names another folder than its own";
    return std::nullopt;
  }
  return record;
}

}  // namespace orv::cluster
