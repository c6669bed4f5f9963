// The trace results: one list row per scene of the last run, the tracer's messages for the
// scene selected, a line that names a scene file opening the editor there, the preview of
// the selected scene's picture. Everything shown comes from the session's record of the
// run; nothing is read from or written to disk but the file the user opens.
#include "tools/results.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screen/cells.h"
#include "screen/defs/forms.h"
#include "shell/messages.h"
#include "shell/ray.h"
#include "tools/editor.h"
#include "tools/preview.h"
#include "tools/scene_link.h"
#include "trace/ending.h"
#include "trace/frames.h"
#include "trace/profile.h"
#include "trace/terminal_text.h"

namespace orv::tools {
namespace {

namespace fs = std::filesystem;
using screen::Form;
using screen::ListBox;
using screen::On;
using trace::TraceRecord;

constexpr std::string_view kNoOutput = "(the tracer printed nothing)";
constexpr std::string_view kOutputCut = "(the start of the output was dropped)";

// List columns: scene, outcome, time, picture; the widths add up to the rows of the list.
constexpr int kSceneWidth = 16, kOutcomeWidth = 27, kTimeWidth = 9;
// Message rows: the list's width inside its border, less the column of its scroll bar.
constexpr int kMessageWidth = 75;
// What is left of a row for the picture, after the blank it begins with and the columns.
constexpr int kPictureWidth =
    kMessageWidth - 1 - (kSceneWidth - 2) - 1 - kOutcomeWidth - kTimeWidth;

// The message rows of one scene, made when they are shown: each line of the tracer's output
// as the terminal left it, the lines the tracer folded at its width joined again, then
// wrapped to the list's width. A line that needs no cleaning (printable ASCII, its line end
// aside) is read where it stands in the record; only the few that need cleaning or joining
// are copied. The scan looks at many bytes at a time, a row's text is made only when the list
// shows it, and a line that may name a scene line is read as one when it is first asked
// about.
class Messages final : public screen::RowSource {
 public:
  explicit Messages(const TraceRecord& r);
  int count() const override { return rows_; }
  std::string row(int index) const override;
  // The scene line behind a row, -1 when it names none.
  int link_at(int row) const;
  // The first row that names a scene line, -1 when none does.
  int first_linked_row() const;
  const trace::SceneLine& link(int k) const { return links_[static_cast<std::size_t>(k)]; }

 private:
  enum class Kind : std::uint8_t { Ascii, Text, Rule };
  static constexpr std::int32_t kNoLink = -1, kNotRead = -2;  // kNotRead: it may name one
  struct Line {
    std::uint32_t at = 0, size = 0;  // in the record's output, or in own_ when `own`
    std::uint32_t first_row = 0;
    std::int32_t link = kNoLink;  // or the index of its scene line in links_
    std::uint32_t breaks = 0;     // Text: where its rows' starts stand in breaks_
    Kind kind = Kind::Ascii;
    bool own = false;
  };
  std::string_view text(const Line& l) const {
    return (l.own ? std::string_view(own_) : out_).substr(l.at, l.size);
  }
  const Line& line_of_row(int row) const;
  // The line's scene line, read the first time it is asked for.
  int link_of(const Line& l) const;
  // The line begins, after its blanks, as the tracer's scene lines begin.
  bool may_name_a_scene_line(std::string_view t) const {
    const std::string_view lead = tracer_.scene_line_lead;
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    return lead.empty() || (t.size() - i >= lead.size() && t[i] == lead[0] &&
                            std::memcmp(t.data() + i, lead.data(), lead.size()) == 0);
  }
  void add_own(std::string_view shown, bool ascii);
  // The last line of lines_, whole now.
  void finish(bool ascii);
  [[gnu::noinline]] int text_rows(Line& l, std::string_view t);

  const trace::TracerProfile& tracer_;
  std::string_view out_;
  std::string own_;  // the lines that were cleaned or joined
  mutable std::vector<Line> lines_;
  std::vector<std::uint32_t> breaks_;
  mutable std::vector<trace::SceneLine> links_;
  std::vector<std::uint32_t> maybe_linked_;  // the lines that may name a scene line, in order
  int rows_ = 0;
};

// A rule of "=" or "-" that runs past the width (POV-Ray's are 76 columns) fits its row:
// what is cut off is more of the rule.
bool rule_past_width(std::string_view line) {
  if (line.size() <= static_cast<std::size_t>(kMessageWidth)) return false;
  const char c = line.back();
  if ((c != '=' && c != '-') || !line.starts_with(std::string(4, c))) return false;
  return line.find_first_not_of(c, static_cast<std::size_t>(kMessageWidth) - 1) ==
         std::string_view::npos;
}

void Messages::add_own(std::string_view shown, bool ascii) {
  Line l;
  l.at = static_cast<std::uint32_t>(own_.size());
  l.size = static_cast<std::uint32_t>(shown.size());
  l.own = true;
  own_.append(shown);
  lines_.push_back(l);
  finish(ascii);
}

// The rows of a long line that is not all ASCII, cut at whole characters, as many cells as
// a row holds; apart from the loop over the lines, which it would only slow.
int Messages::text_rows(Line& l, std::string_view t) {
  l.kind = Kind::Text;
  l.breaks = static_cast<std::uint32_t>(breaks_.size());
  int rows = 0;
  for (std::string_view rest = t; !rest.empty(); ++rows) {
    breaks_.push_back(static_cast<std::uint32_t>(t.size() - rest.size()));
    rest.remove_prefix(screen::fit_cells(rest, kMessageWidth).size());
  }
  breaks_.push_back(static_cast<std::uint32_t>(t.size()));
  return rows;
}

// Counts a whole line's rows and notes whether it may name a scene line.
void Messages::finish(bool ascii) {
  Line& l = lines_.back();
  // Blanks at the end (POV-Ray pads its tables to 80 columns) take no row of their own.
  const char* const from = (l.own ? own_.data() : out_.data()) + l.at;
  while (l.size > 0 && from[l.size - 1] == ' ') --l.size;
  const std::string_view t(from, l.size);
  l.first_row = static_cast<std::uint32_t>(rows_);
  int rows = 1;
  if (t.size() > static_cast<std::size_t>(kMessageWidth)) {
    if (rule_past_width(t)) {
      l.kind = Kind::Rule;
    } else if (ascii) {
      rows = static_cast<int>((t.size() + kMessageWidth - 1) / kMessageWidth);
    } else {
      rows = text_rows(l, t);
    }
  }
  if (may_name_a_scene_line(t)) {
    l.link = kNotRead;
    maybe_linked_.push_back(static_cast<std::uint32_t>(lines_.size() - 1));
  }
  rows_ += rows;
}

Messages::Messages(const TraceRecord& r) : tracer_(trace::profile(r.dialect)), out_(r.output) {
  if (r.frames) {
    // An animation's frames first: which were written, and how the others failed.
    const std::string done = trace::done_frames(*r.frames);
    add_own("Frames done: " + (done.empty() ? std::string("none") : done) + " of " +
                std::to_string(r.frames->total()),
            true);
    for (const std::string& line : trace::failed_frame_lines(r)) add_own("Failed: " + line, false);
  }
  if (!r.error.empty()) add_own(r.error, false);
  if (r.output_truncated) add_own(kOutputCut, true);
  if (out_.empty() && r.error.empty()) add_own(kNoOutput, true);
  // The line being gathered (the tracer may have folded it over the next ones) and the last
  // of its pieces, as the terminal showed them.
  Line* open = nullptr;  // the last of lines_ while it is being gathered
  bool open_ascii = true;
  std::string_view last_piece;
  std::string cleaned;
  lines_.reserve(out_.size() / 64);
  for (std::size_t pos = 0; pos < out_.size();) {
    const std::string_view rest(out_.data() + pos, out_.size() - pos);
    const std::size_t plain = trace::plain_ascii_prefix(rest);
    std::size_t end = plain;  // the line's end in `rest`: its '\n' or the end
    while (end < rest.size() && rest[end] == '\r') ++end;
    const bool clean = end == rest.size() || rest[end] == '\n';
    bool ascii = true;
    std::string_view piece;
    if (clean) {
      piece = std::string_view(rest.data(), plain);
    } else {
      const void* nl = std::memchr(rest.data() + end, '\n', rest.size() - end);
      end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - rest.data()) : rest.size();
      cleaned = trace::as_left_on_terminal(rest.substr(0, end), &ascii);
      piece = cleaned;
    }
    pos += end + 1;
    const bool may_fold = last_piece.size() == tracer_.fold_columns || piece.starts_with(' ');
    if (open && may_fold && tracer_.folds(last_piece, piece)) {
      // Joined in own_, where the open line then ends.
      if (!open->own) {
        const std::string_view was = text(*open);
        open->at = static_cast<std::uint32_t>(own_.size());
        open->own = true;
        own_.append(was);
      }
      const std::size_t from = own_.size();
      own_.append(piece);
      open->size += static_cast<std::uint32_t>(piece.size());
      open_ascii = open_ascii && ascii;
      last_piece = std::string_view(own_).substr(from);
      continue;
    }
    if (open) finish(open_ascii);
    open = &lines_.emplace_back();
    open_ascii = ascii;
    if (clean) {
      open->at = static_cast<std::uint32_t>(piece.data() - out_.data());
      open->size = static_cast<std::uint32_t>(piece.size());
      last_piece = piece;
    } else {
      open->at = static_cast<std::uint32_t>(own_.size());
      open->size = static_cast<std::uint32_t>(piece.size());
      open->own = true;
      own_.append(piece);
      last_piece = std::string_view(own_).substr(open->at);
    }
  }
  if (open) finish(open_ascii);
}

const Messages::Line& Messages::line_of_row(int row) const {
  const auto after =
      std::upper_bound(lines_.begin(), lines_.end(), static_cast<std::uint32_t>(row),
                       [](std::uint32_t r, const Line& l) { return r < l.first_row; });
  return *(after - 1);
}

std::string Messages::row(int index) const {
  if (index < 0 || index >= rows_) return {};
  const Line& l = line_of_row(index);
  const std::string_view t = text(l);
  const std::size_t k = static_cast<std::size_t>(index) - l.first_row;
  switch (l.kind) {
    case Kind::Rule:
      return std::string(t.substr(0, kMessageWidth));
    case Kind::Text: {
      const std::uint32_t from = breaks_[l.breaks + k], to = breaks_[l.breaks + k + 1];
      return std::string(t.substr(from, to - from));
    }
    case Kind::Ascii:
      break;
  }
  return std::string(t.substr(k * kMessageWidth, kMessageWidth));
}

int Messages::link_of(const Line& l) const {
  if (l.link != kNotRead) return l.link;
  Line& line = lines_[static_cast<std::size_t>(&l - lines_.data())];
  const std::string_view t = text(line);
  line.link = kNoLink;
  if (std::optional<trace::FoldedSceneLine> at = tracer_.scene_line({&t, 1}, 0)) {
    line.link = static_cast<std::int32_t>(links_.size());
    links_.push_back(std::move(at->at));
  }
  return line.link;
}

int Messages::link_at(int row) const {
  if (row < 0 || row >= rows_) return -1;
  return link_of(line_of_row(row));
}

int Messages::first_linked_row() const {
  for (const std::uint32_t i : maybe_linked_) {
    const Line& l = lines_[i];
    if (link_of(l) >= 0) return static_cast<int>(l.first_row);
  }
  return -1;
}

// What the form keeps while it is loaded: each scene's messages once they have been shown,
// and which scene's rows the message list shows now (a scene shown again costs no scan).
struct Shown {
  std::vector<std::unique_ptr<Messages>> scenes;
  int listed = -1;
  const Messages* current() const {
    return listed >= 0 ? scenes[static_cast<std::size_t>(listed)].get() : nullptr;
  }
};

// Cut to a width, the last cell marking the cut.
std::string fit(std::string_view text, int width) {
  return screen::cut_to_cells(text, width, "~", true);
}

// The picture column: the file's name when this trace wrote it. A file there that the trace
// did not write (an earlier run's, kept by a scene that failed or was skipped) is "not
// written"; so is a picture a skipped scene never had. A trace that ran and left nothing
// where its picture should be has it "missing".
std::string picture(const TraceRecord& r) {
  if (r.frames) {
    std::size_t written = 0;
    for (const trace::Frame& f : r.frames->frames) written += f.written ? 1 : 0;
    return std::to_string(written) + " of " + std::to_string(r.frames->frames.size()) + " frames";
  }
  if (r.output_file.empty()) return "none";
  if (r.output_written) return screen::cut_to_cells(r.output_file, kPictureWidth, "~", false);
  // What the picture is stays whole: a long name is cut, never its "(not written)".
  const std::string_view what =
      r.output_exists || r.ending == trace::Ending::NotStarted ? " (not written)" : " (missing)";
  const int room = kPictureWidth - static_cast<int>(what.size());
  if (screen::display_width(r.output_file) <= room) return r.output_file + std::string(what);
  return screen::cut_to_cells(r.output_file, room, "~", false) + std::string(what);
}

std::string scene_row(const TraceRecord& r) {
  // Built by appending: GCC 12 warns (-Wrestrict) on `" " + std::string`.
  std::string row(1, ' ');
  row += fit(trace::printable(r.scene), kSceneWidth - 2);
  row += ' ';
  row += fit(trace::ending_words(r).outcome, kOutcomeWidth);
  row += fit(trace::duration_text(r.duration), kTimeWidth);
  row += trace::printable(picture(r));
  return row;
}

// Shows scene i's messages, scanned the first time only.
void fill_messages(Shown& shown, Form& f, const std::vector<TraceRecord>& records, int i) {
  ListBox& list = f.list("Msg_Lst");
  if (shown.scenes.size() != records.size()) shown.scenes.resize(records.size());
  std::unique_ptr<Messages>& m = shown.scenes[static_cast<std::size_t>(i)];
  if (!m) m = std::make_unique<Messages>(records[static_cast<std::size_t>(i)]);
  list.show_rows(m.get());
  shown.listed = i;
  f.label("Msg_Lbl").caption =
      " Messages of " + trace::printable(records[static_cast<std::size_t>(i)].scene) + ":";
  // The first line that names a scene line is selected and in view: the error the user
  // came to read, one Enter away from the editor.
  if (const int row = m->first_linked_row(); row >= 0) list.set_index(row);
}

const TraceRecord* selected(const shell::Session& s, const Form& f) {
  const int i = f.list("Scene_Lst").index();
  const auto& records = s.last_run.records;
  return i >= 0 && i < static_cast<int>(records.size()) ? &records[static_cast<std::size_t>(i)]
                                                        : nullptr;
}

void on_load(shell::Session& s, Shown& shown, Form& f) {
  shown = Shown{};
  const auto& records = s.last_run.records;
  if (records.empty()) {
    f.label("Msg_Lbl").caption = " " + std::string(shell::msg::kNothingTraced);
    return;
  }
  ListBox& scenes = f.list("Scene_Lst");
  int first = -1;
  for (std::size_t i = 0; i < records.size(); ++i) {
    scenes.add(scene_row(records[i]));
    if (first < 0 && !records[i].succeeded()) first = static_cast<int>(i);
  }
  scenes.set_index(first < 0 ? 0 : first);
  fill_messages(shown, f, records, scenes.index());
  // With a line that names a scene line selected, the focus is on it: the first Enter opens
  // the editor there. Otherwise on the scene list.
  ListBox& messages = f.list("Msg_Lst");
  const bool on_link = shown.current()->link_at(messages.index()) >= 0;
  f.set_focus(on_link ? &messages : &scenes);
}

void on_scene(shell::Session& s, Shown& shown, Form& f) {
  if (selected(s, f) != nullptr)
    fill_messages(shown, f, s.last_run.records, f.list("Scene_Lst").index());
}

void open_line(shell::Session& s, Shown& shown, Form& f) {
  // A double click after the first click opened the editor.
  if (s.ui.loaded(screen::defs::form::kResults) != &f || !f.visible) return;
  const TraceRecord* r = selected(s, f);
  const int row = f.list("Msg_Lst").index();
  const Messages* m = shown.current();
  if (!r || !m) return;
  const int link = m->link_at(row);
  if (link < 0) return;
  const trace::SceneLine at = m->link(link);
  std::string why;
  const std::optional<fs::path> file = file_to_edit(s, *r, at.file, &why);
  if (!file) {
    shell::warn(s.ui, why, shell::msg::kAdvice);
    return;
  }
  // The form stays loaded beneath the editor, whose way back comes here again.
  if (edit_at_line(s, file->filename().string(), at.line)) s.ui.hide(screen::defs::form::kResults);
}

void on_message_click(shell::Session& s, Shown& shown, Form& f) {
  if (f.list("Msg_Lst").picked_by_mouse()) open_line(s, shown, f);
}

void on_return(shell::Session& s) {
  s.ui.unload(screen::defs::form::kResults);
  s.ui.show(screen::defs::form::kOrvalis2);
}

void on_preview(shell::Session& s, Form& f) { preview(s, selected(s, f)); }

}  // namespace

void define_results(shell::Session& s) {
  auto shown = std::make_shared<Shown>();
  s.ui.define(screen::defs::results(),
              {
                  {"", On::Load, [&s, shown](Form& f) { on_load(s, *shown, f); }},
                  {"Scene_Lst", On::Click, [&s, shown](Form& f) { on_scene(s, *shown, f); }},
                  {"Msg_Lst", On::Click, [&s, shown](Form& f) { on_message_click(s, *shown, f); }},
                  {"Msg_Lst", On::DblClick, [&s, shown](Form& f) { open_line(s, *shown, f); }},
                  {"Preview_Cmd", On::Click, [&s](Form& f) { on_preview(s, f); }},
                  {"Return_Cmd", On::Click, [&s](Form&) { on_return(s); }},
                  {"F6", On::Key, [&s](Form& f) { on_preview(s, f); }},
                  {"Esc", On::Key, [&s](Form&) { on_return(s); }},
              });
}

void show_results(shell::Session& s) {
  if (!s.ui.defined(screen::defs::form::kResults)) return;
  s.ui.hide(screen::defs::form::kOrvalis2);
  s.ui.show(screen::defs::form::kResults);
}

}  // namespace orv::tools
