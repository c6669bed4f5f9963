// The text editor: one file of the scene directory in the multi-line text box, with cut,
// copy and paste through the clipboard, a new name, a save, and the way back to the panel.
// The form's caption is the only record of the file's name.
#include "tools/editor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "persist/atomic_file.h"
#include "persist/items.h"
#include "screen/defs/forms.h"
#include "shell/mainpanel.h"
#include "shell/messages.h"
#include "shell/ray.h"
#include "tools/scene_text.h"

namespace orv::tools {
namespace {

namespace fs = std::filesystem;
namespace msg = shell::msg;
using screen::EditBox;
using screen::Form;
using screen::On;

// What the editor keeps between its events: how the loaded file ends; the file that was
// loaded only in part and the one that could not be read at all, so that a save over
// either asks first; and the text as last loaded or saved, against which an edit counts as
// unsaved.
struct Editing {
  SceneText scene;
  fs::path cut_file;
  fs::path unread_file;
  std::string saved_text;
  // Opened from a message line of TRACE RESULTS, which stays loaded beneath the editor: the
  // way back goes there and leaves the work list alone, and a save writes only what lies
  // inside the scene directory.
  bool from_message = false;
};

fs::path in_scene_dir(const shell::Session& s, const std::string& name) {
  return s.settings.PovDir + "/" + name;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return a == b || fs::equivalent(a, b, ec);
}

// Where a name of the scene directory leads with every symbolic link followed, when that is
// not inside the scene directory (its links followed too): the place, or why it cannot be
// followed; nullopt when it stays inside. The links of the name itself are followed one by
// one, so a dangling link leads where a save would create the file; the folders on the way
// are resolved as realpath() does. A name not there yet stays inside: a save creates it in
// the scene directory.
std::optional<std::string> leads_outside(const std::string& dir, const std::string& name) {
  constexpr int kMaxHops = 40;  // as the kernel's own limit, against loops
  std::error_code ec;
  const fs::path root = fs::canonical(dir, ec);
  if (ec) return dir + ": " + ec.message();
  fs::path at = root / name;
  for (int hop = 0; fs::is_symlink(at, ec); ++hop) {
    if (hop == kMaxHops) return at.string() + ": " + std::strerror(ELOOP);
    const fs::path to = fs::read_symlink(at, ec);
    if (ec) return at.string() + ": " + ec.message();
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  const fs::path real = fs::weakly_canonical(at, ec);
  if (ec) return at.string() + ": " + ec.message();
  const auto [in_root, in_real] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (in_root == root.end() && in_real != real.end()) return std::nullopt;
  return real.string();
}

// The refusal of a name that leads out of the scene directory, naming where it leads.
bool stays_inside(shell::Session& s, const std::string& name, std::string_view not_done) {
  const std::optional<std::string> outside = leads_outside(s.settings.PovDir, name);
  if (!outside) return true;
  shell::warn(s.ui,
              shell::shortened_name(name) + " leads to\r\n" + shell::shortened_name(*outside) +
                  ",\r\noutside the scene directory: " + std::string(not_done),
              msg::kAdvice);
  return false;
}

// An empty scene directory would put the file at the root of the file system.
bool scene_dir_chosen(shell::Session& s, std::string_view title) {
  if (!s.settings.PovDir.empty()) return true;
  shell::warn(s.ui, msg::kNoSceneDir, title);
  return false;
}

// The box takes no more than a save can write and the load read back whole: the loaded
// bytes, line ends included, stop at kMaxLoaded, and a save adds the file's last line end
// after the text.
void limit_to_what_loads_back(EditBox& text, const SceneText& scene) {
  text.set_max_length(static_cast<int>(kMaxLoaded - scene.final_end.size()));
}

// True when a name is there on disk, whatever it is: a load that failed on it did not fail
// for want of a file.
bool something_there(const fs::path& file) {
  std::error_code ec;
  return fs::symlink_status(file, ec).type() != fs::file_type::not_found && !ec;
}

void on_load(shell::Session& s, Editing& e, Form& f) {
  EditBox& text = f.editbox("Text1");
  text.set_text({});
  f.caption = s.settings.EditFile;
  e = Editing{};
  e.from_message = s.ui.loaded(screen::defs::form::kResults) != nullptr;
  limit_to_what_loads_back(text, e.scene);
  f.visible = true;  // so that a box the load opens stands over the editor
  if (!scene_dir_chosen(s, msg::kAdvice)) return;
  const fs::path file = in_scene_dir(s, f.caption);
  // How the bytes become the text, and go back at a save: the rules in scene_text.cpp.
  std::string error;
  std::optional<SceneText> scene = read_scene(file, &error);
  if (!scene) {
    if (something_there(file)) e.unread_file = file;
    shell::warn(s.ui, shell::file_message(error, file.string(), false), msg::kAdvice);
    return;
  }
  e.scene = std::move(*scene);
  text.set_text(e.scene.text);
  text.set_line_end(e.scene.line_end);
  limit_to_what_loads_back(text, e.scene);
  e.saved_text = e.scene.text;
  if (e.scene.cut) {
    e.cut_file = file;
    shell::warn(s.ui, msg::kFileCut, msg::kAdvice);
  }
}

// The question before something is lost: OK and Cancel, Cancel first, after the beep.
bool user_agrees(shell::Session& s, std::string_view question) {
  const float answer =
      shell::BeepBox(s.ui, question, screen::kOkCancel + screen::kSecondButtonFirst, msg::kWarning);
  return shell::round_half_even(answer) == screen::kAnswerOk;
}

// Replaces the file the caption names, without a question, unless it is a file the load did
// not get whole: the file loaded only in part, which the shorter text would replace, or one
// that could not be read at all, which the empty box would wipe out. Those are replaced
// only when the user says so.
void on_save(shell::Session& s, Editing& e, Form& f) {
  if (!scene_dir_chosen(s, msg::kWarning)) return;
  const fs::path file = in_scene_dir(s, f.caption);
  const bool over_cut = !e.cut_file.empty() && same_file(file, e.cut_file);
  const bool over_unread = !e.unread_file.empty() && same_file(file, e.unread_file);
  if (e.from_message && !stays_inside(s, f.caption, "it is not written.")) return;
  if (over_cut && !user_agrees(s, msg::kReplaceCutFile)) return;
  if (over_unread && !user_agrees(s, msg::kUnreadOverwrite)) return;
  const std::string& text = f.editbox("Text1").text();
  std::string error;
  if (!persist::replace_file(file, scene_bytes(e.scene, text), &error)) {
    shell::warn_unwritten(s.ui, error, file.string());
    return;
  }
  if (over_cut) e.cut_file.clear();
  if (over_unread) e.unread_file.clear();
  e.saved_text = text;
}

// Text that differs from what was last loaded or saved is thrown away only when the user
// says so; with nothing changed there is no question, nor with an empty box (after CANCEL),
// which has nothing to lose: the file on disk is as it was.
bool may_discard(shell::Session& s, const Editing& e, Form& f) {
  const std::string& text = f.editbox("Text1").text();
  return text.empty() || text == e.saved_text || user_agrees(s, msg::kDiscardChanges);
}

// The answer in capitals, without the blanks at its start and end.
std::string new_name(std::string_view answer) {
  std::string name(persist::trim_blanks(answer));
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

void on_rename(shell::Session& s, Form& f) {
  const std::string answer = s.ui.inputbox(msg::kNewNamePrompt, msg::kFileNameTitle);
  if (answer.empty()) return;
  const std::string name = new_name(answer);
  // A name of blanks only is kept and refused at SAVE FILE; one with a folder never is.
  if (!name.empty() && !persist::plain_file_name(name)) {
    shell::warn(s.ui, msg::kNotAFileName, msg::kAdvice);
    return;
  }
  f.caption = name;
}

// The caret where the cut text was, nothing selected.
void on_cut(Form& f) {
  EditBox& text = f.editbox("Text1");
  f.ui().clipboard = text.selected_text();
  text.replace_selection({});
  f.set_focus(&text);
}

void on_copy(Form& f) {
  EditBox& text = f.editbox("Text1");
  f.ui().clipboard = text.selected_text();
  f.set_focus(&text);
}

// The clipboard text replaces the selection; the caret stands at its start.
void on_paste(Form& f) {
  EditBox& text = f.editbox("Text1");
  const int start = text.sel_start();
  if (text.replace_selection(f.ui().clipboard)) text.set_selection(start, 0);
  f.set_focus(&text);
}

// CANCEL asks only when there is text to lose.
void on_cancel(shell::Session& s, Editing& e, Form& f) {
  if (!may_discard(s, e, f)) return;
  EditBox& text = f.editbox("Text1");
  text.set_text({});
  text.set_line_end(e.scene.line_end);
  forget_file_end(e.scene);
  limit_to_what_loads_back(text, e.scene);
}

// From WORK FILES the file becomes the first work file and the panel loads afresh; from a
// message line the editor goes back to TRACE RESULTS as it was, the work list untouched.
void on_return(shell::Session& s, Editing& e, Form& f) {
  if (!may_discard(s, e, f)) return;
  if (e.from_message) {
    s.ui.unload(screen::defs::form::kFilexxx);
    s.ui.show(s.ui.loaded(screen::defs::form::kResults) ? screen::defs::form::kResults
                                                        : screen::defs::form::kOrvalis2);
    return;
  }
  s.settings.WorkFiles[0] = f.caption;
  shell::return_to_panel(s, screen::defs::form::kFilexxx);
}

}  // namespace

void define_filexxx(shell::Session& s) {
  auto e = std::make_shared<Editing>();
  s.ui.define(screen::defs::filexxx(),
              {
                  {"", On::Load, [&s, e](Form& f) { on_load(s, *e, f); }},
                  {"Command7", On::Click, [&s, e](Form& f) { on_save(s, *e, f); }},
                  {"Command6", On::Click, [&s](Form& f) { on_rename(s, f); }},
                  {"Command1", On::Click, on_cut},
                  {"Command2", On::Click, on_copy},
                  {"Command3", On::Click, on_paste},
                  {"Command5", On::Click, [&s, e](Form& f) { on_cancel(s, *e, f); }},
                  {"Command4", On::Click, [&s, e](Form& f) { on_return(s, *e, f); }},
              });
}

bool edit_at_line(shell::Session& s, const std::string& name, int line) {
  if (!scene_dir_chosen(s, msg::kAdvice) || !stays_inside(s, name, "it is not opened."))
    return false;
  s.settings.EditFile = name;
  Form& f = s.ui.show(screen::defs::form::kFilexxx);
  EditBox& text = f.editbox("Text1");
  const screen::edit::LineIndex lines(text.text());
  text.set_selection(lines.start(std::clamp(line - 1, 0, lines.count() - 1)), 0);
  f.set_focus(&text);
  return true;
}

}  // namespace orv::tools
