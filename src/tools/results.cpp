// The trace results: one list row per scene of the last run, the tracer's messages for the
// scene selected, a line that names a scene file opening the editor there, the preview of
// the selected scene's picture. Everything shown comes from the session's record of the
// run; nothing is read from or written to disk but the file the user opens.
#include "tools/results.h"

#include <algorithm>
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

// The message rows of one scene, wrapped once: its rows, the scene line (if any) behind each
// row, and those scene lines.
struct Messages {
  std::vector<std::string> rows;
  std::vector<int> link_of_row;  // -1: the row names no scene line
  std::vector<trace::SceneLine> links;
};

// What the form keeps while it is loaded: each scene's messages once they have been shown,
// and which scene's rows the message list holds now (they are moved there and back, so a
// scene shown again costs neither a wrap nor a copy).
struct Shown {
  std::vector<std::optional<Messages>> scenes;
  int listed = -1;
  const Messages* current() const {
    return listed >= 0 ? &*scenes[static_cast<std::size_t>(listed)] : nullptr;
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
  if (r.output_written) return r.output_file;
  if (r.output_exists || r.ending == trace::Ending::NotStarted)
    return r.output_file + " (not written)";
  return r.output_file + " (missing)";
}

std::string scene_row(const TraceRecord& r) {
  // Built by appending: GCC 12 warns (-Wrestrict) on `" " + std::string`.
  std::string row(1, ' ');
  row += fit(r.scene, kSceneWidth - 2);
  row += ' ';
  row += fit(trace::ending_words(r).outcome, kOutcomeWidth);
  row += fit(trace::duration_text(r.duration), kTimeWidth);
  row += picture(r);
  return row;
}

// Adds a line as rows of the list's width, not cut inside a character. A line of no more
// bytes than the width fits whatever it holds: no character takes less than a byte; an
// ASCII line is cut every width bytes without being decoded.
void add_wrapped(Messages& m, std::string line, int link, bool ascii = false) {
  if (line.size() <= static_cast<std::size_t>(kMessageWidth)) {
    m.rows.push_back(std::move(line));
    m.link_of_row.push_back(link);
    return;
  }
  std::string_view rest = line;
  do {
    const std::string_view row =
        ascii ? rest.substr(0, kMessageWidth) : screen::fit_cells(rest, kMessageWidth);
    m.rows.emplace_back(row);
    m.link_of_row.push_back(link);
    rest.remove_prefix(row.size());
  } while (!rest.empty());
}

Messages messages_of(const TraceRecord& r) {
  Messages m;
  if (r.frames) {
    // An animation's frames first: which were written, and how the others failed.
    const std::string done = trace::done_frames(*r.frames);
    add_wrapped(m,
                "Frames done: " + (done.empty() ? std::string("none") : done) + " of " +
                    std::to_string(r.frames->total()),
                -1);
    for (const std::string& line : trace::failed_frame_lines(r))
      add_wrapped(m, "Failed: " + line, -1);
  }
  if (!r.error.empty()) add_wrapped(m, r.error, -1);
  if (r.output_truncated) add_wrapped(m, std::string(kOutputCut), -1);
  const trace::TracerProfile& tracer = trace::profile(r.dialect);
  std::string_view out = r.output;
  if (out.empty() && r.error.empty()) add_wrapped(m, std::string(kNoOutput), -1);
  // Each line as the terminal showed it, then the scene lines among them: one the tracer
  // folded over several lines links from each of them.
  std::vector<std::string> lines;
  std::vector<bool> ascii;
  while (!out.empty()) {
    const std::size_t nl = out.find('\n');
    bool plain = false;
    lines.push_back(trace::as_left_on_terminal(out.substr(0, nl), &plain));
    ascii.push_back(plain);
    out.remove_prefix(nl == std::string_view::npos ? out.size() : nl + 1);
  }
  const std::vector<std::string_view> views(lines.begin(), lines.end());
  for (std::size_t i = 0; i < lines.size();) {
    int link = -1;
    std::size_t taken = 1;
    if (std::optional<trace::FoldedSceneLine> at = tracer.scene_line(views, i)) {
      link = static_cast<int>(m.links.size());
      m.links.push_back(std::move(at->at));
      taken = at->lines;
    }
    for (const std::size_t end = i + taken; i < end; ++i)
      add_wrapped(m, std::move(lines[i]), link, ascii[i]);
  }
  return m;
}

// Shows scene i's messages: its rows go into the list (the rows listed before go back to
// their scene), wrapped the first time only.
void fill_messages(Shown& shown, Form& f, const std::vector<TraceRecord>& records, int i) {
  ListBox& list = f.list("Msg_Lst");
  if (shown.scenes.size() != records.size()) shown.scenes.assign(records.size(), std::nullopt);
  if (shown.listed >= 0)
    list.swap_entries(shown.scenes[static_cast<std::size_t>(shown.listed)]->rows);
  list.clear();
  std::optional<Messages>& m = shown.scenes[static_cast<std::size_t>(i)];
  if (!m) m = messages_of(records[static_cast<std::size_t>(i)]);
  list.swap_entries(m->rows);
  shown.listed = i;
  f.label("Msg_Lbl").caption = " Messages of " + records[static_cast<std::size_t>(i)].scene + ":";
  // The first line that names a scene line is selected and in view: the error the user
  // came to read, one Enter away from the editor.
  const auto first = std::find_if(m->link_of_row.begin(), m->link_of_row.end(),
                                  [](int link) { return link >= 0; });
  if (first != m->link_of_row.end())
    list.set_index(static_cast<int>(first - m->link_of_row.begin()));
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
  const int row = messages.index();
  const std::vector<int>& link_of_row = shown.current()->link_of_row;
  const bool on_link = row >= 0 && row < static_cast<int>(link_of_row.size()) &&
                       link_of_row[static_cast<std::size_t>(row)] >= 0;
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
  if (!r || !m || row < 0 || row >= static_cast<int>(m->link_of_row.size())) return;
  const int link = m->link_of_row[static_cast<std::size_t>(row)];
  if (link < 0) return;
  const trace::SceneLine at = m->links[static_cast<std::size_t>(link)];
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
