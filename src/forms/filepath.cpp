// The work files form: builds the work list from the scene directory and leads to the
// editor.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "forms/forms.h"
#include "persist/atomic_file.h"
#include "screen/defs/forms.h"
#include "shell/mainpanel.h"
#include "shell/messages.h"
#include "shell/ray.h"

namespace orv::forms {
namespace {

using screen::Form;
using screen::On;

constexpr int kMaxWorkFiles = 5;

// Whether a name ends in the three letters given (in capitals). Scene files on POSIX
// systems are usually named in lower case, so the case of the name is not looked at.
bool ends_with(std::string_view name, std::string_view capitals) {
  if (name.size() < capitals.size()) return false;
  const std::string_view tail = name.substr(name.size() - capitals.size());
  return std::equal(tail.begin(), tail.end(), capitals.begin(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == b;
  });
}

// A file that holds a NUL byte in its first 8 KiB is no text file. Only a regular file is
// read (a FIFO typed into the work list would block the read); anything else is left for the
// editor's own load to report.
bool looks_binary(const std::string& path) {
  const std::optional<std::string> head = persist::read_file(path, nullptr, 8192);
  return head && head->find('\0') != std::string::npos;
}

void on_load(shell::Session& s, Form& f) {
  s.ui.set_appearance(screen::Appearance::CaptionBackground, screen::kMagenta);
  screen::FileList& files = f.files("File1");
  files.set_path(s.settings.PovDir);
  if (!files.error().empty())
    shell::warn(s.ui, shell::name_shown_in(files.error(), files.path()), shell::msg::kAdvice);
}

void on_add(Form& f) {
  screen::ComboBox& work = f.combo("File_Cmb");
  if (work.count() >= kMaxWorkFiles) {
    shell::warn(f.ui(), shell::msg::kFiveFilesOnly, shell::msg::kWarning);
    return;
  }
  const std::string name = f.files("File1").filename();
  work.add(name);
  if (!ends_with(name, "POV")) shell::warn(f.ui(), shell::msg::kNotPovFile, shell::msg::kAdvice);
}

void on_cancel(Form& f) {
  screen::ComboBox& work = f.combo("File_Cmb");
  while (work.count() > 0) work.remove(0);
}

void on_edit(shell::Session& s, Form& f) {
  const std::string name = f.combo("File_Cmb").text();
  if (name.empty()) {
    shell::warn(s.ui, shell::msg::kNoEditFile, shell::msg::kWarning);
    return;
  }
  s.settings.EditFile = name;
  if (!persist::plain_file_name(name)) {
    shell::warn(s.ui, shell::msg::kNotAFileName, shell::msg::kAdvice);
    return;
  }
  if (ends_with(name, "EXE") || ends_with(name, "COM") ||
      looks_binary(s.settings.PovDir + "/" + name)) {
    shell::warn(s.ui, shell::msg::kNotTextFile, shell::msg::kAdvice);
    return;
  }
  s.ui.unload(screen::defs::form::kFilepath);
  s.ui.show(s.ui.defined(screen::defs::form::kFilexxx) ? screen::defs::form::kFilexxx
                                                       : screen::defs::form::kOrvalis2);
}

void on_return(shell::Session& s, Form& f) {
  const screen::ComboBox& work = f.combo("File_Cmb");
  for (int i = 0; i < work.count(); ++i) s.settings.WorkFiles[i] = work.entry(i);
  s.settings.WorkCount = static_cast<std::int16_t>(work.count());
  shell::return_to_panel(s, screen::defs::form::kFilepath);
}

const std::string& help() {
  static const std::string text = shell::help_text({
      {"To Activate..                  Action", "-------------                  ------",
       "Add files to       Click on file in left", "Work List          list, then on 'Add'",
       "                   to add to work list."},
      {"Remove files       Click on file in work", "from Work List     list, then on 'Remove'",
       "                   to remove from list."},
      {"Edit               Ensure file to edit is", "                   chosen from work list,",
       "                   then click on 'Edit'",
       "Return to Control  Click on 'Return to Control'"},
  });
  return text;
}

}  // namespace

void define_filepath(shell::Session& s) {
  s.ui.define(screen::defs::filepath(),
              {
                  {"", On::Load, [&s](Form& f) { on_load(s, f); }},
                  {"File1", On::Click,
                   [&s](Form& f) { s.settings.EditFile = f.files("File1").filename(); }},
                  {"Add_Cmd", On::Click, on_add},
                  {"Rem_Cmd", On::Click,
                   [](Form& f) { f.combo("File_Cmb").remove(f.combo("File_Cmb").index()); }},
                  {"Can_Fil_Sel_Cmd", On::Click, on_cancel},
                  {"Fil_Ed_Cmd", On::Click, [&s](Form& f) { on_edit(s, f); }},
                  {"Ok_Fil_Sel_Cmd", On::Click, [&s](Form& f) { on_return(s, f); }},
                  {"Help_Cmd", On::Click,
                   [&s](Form&) { shell::show_help(s.ui, help(), shell::msg::kWorkFilesHelp); }},
                  {"F1", On::Key, screen::click_on("Help_Cmd")},
                  {"Esc", On::Key,
                   [&s](Form&) { shell::leave_without_storing(s, screen::defs::form::kFilepath); }},
              });
}

}  // namespace orv::forms
