// The library paths form: a directory opened in the list goes into the text box of the
// selected option and at once into IncDir or PovDir; "Write .DEF" stores both boxes in
// POVRAY.DEF, from which the panel takes the two directories whenever it loads.
#include <string>

#include "forms/forms.h"
#include "persist/atomic_file.h"
#include "persist/povray_def.h"
#include "screen/defs/forms.h"
#include "shell/mainpanel.h"
#include "shell/messages.h"
#include "shell/ray.h"

namespace orv::forms {
namespace {

using screen::Form;
using screen::On;

const std::string& library_help() {
  static const std::string text = shell::help_text({
      {"To Set...                      Action", "---------                      ------",
       "Include Direc.     Ensure Include option is", "                   selected, then double",
       "                   click on directory.", "Image Direc.       Ensure Image option is",
       "                   selected, then double", "                   click on directory."},
      {"To Activate...                 Action", "--------------                 ------",
       "Write .DEF         Ensure Include/Image dirs",
       "                   are chosen, then click on", "                   'Write .DEF'",
       "Return to Control  Click on 'Return to Control'"},
  });
  return text;
}

// The opened directory goes into the selected option's box and field; the other box and
// field keep what they hold. A directory that could not be read is told first, with the
// beep, and still goes into the box: it is what the user chose.
void on_dir_change(shell::Session& s, Form& f) {
  const screen::DirList& dirs = f.dirs("Dir1");
  if (!dirs.error().empty())
    shell::warn(s.ui, shell::name_shown_in(dirs.error(), dirs.path()), shell::msg::kAdvice);
  const std::string& path = dirs.path();
  if (f.option("InDir_Opt").value) {
    f.textbox("InDir_Sel_Txt").set_text(path);
    s.settings.IncDir = path;
  } else if (f.option("ImDir_Opt").value) {
    f.textbox("ImDir_Sel_Txt").set_text(path);
    s.settings.PovDir = path;
  }
}

void on_cancel(Form& f) {
  f.textbox("InDir_Sel_Txt").set_text("");
  f.textbox("ImDir_Sel_Txt").set_text("");
}

// Asks before replacing an existing file; a refusal leaves it untouched and says nothing
// more. A write that fails leaves the old file as it was and tells the user why.
void write_def(shell::Session& s, Form& f) {
  if (persist::file_exists(persist::kDefFileName) && !shell::confirm_overwrite(s.ui)) return;
  const std::string bytes =
      persist::compose_def(f.textbox("InDir_Sel_Txt").text(), f.textbox("ImDir_Sel_Txt").text());
  std::string error;
  if (!persist::replace_file(persist::kDefFileName, bytes, &error)) {
    shell::warn_unwritten(s.ui, error, persist::kDefFileName);
    return;
  }
  shell::notify(s.ui, shell::msg::kDefWritten, shell::msg::kAdvice);
}

}  // namespace

void define_dirpath(shell::Session& s) {
  s.ui.define(
      screen::defs::dirpath(),
      {
          {"", On::Load,
           [&s](Form&) {
             s.ui.set_appearance(screen::Appearance::CaptionBackground, screen::kMagenta);
           }},
          {"Dir1", On::Change, [&s](Form& f) { on_dir_change(s, f); }},
          {"Ok_Dir_Sel_Cmd", On::Click,
           [&s](Form&) { shell::return_to_panel(s, screen::defs::form::kDirpath); }},
          {"Can_Dir_Sel_Cmd", On::Click, [](Form& f) { on_cancel(f); }},
          {"WriteDef_Cmd", On::Click, [&s](Form& f) { write_def(s, f); }},
          {"Help_Cmd", On::Click,
           [&s](Form&) { shell::show_help(s.ui, library_help(), shell::msg::kLibraryHelp); }},
          {"F1", On::Key, screen::click_on("Help_Cmd")},
          {"Esc", On::Key,
           [&s](Form&) { shell::leave_without_storing(s, screen::defs::form::kDirpath); }},
      });
}

}  // namespace orv::forms
