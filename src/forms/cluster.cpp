// The cluster form (F7): where RAYTRACE runs and Slurm's settings, read from CLUSTER.CFG at
// every load and written back, each value checked first, by "RETURN TO CONTROL". The panel
// stays loaded underneath, its values and toggles untouched; Esc leaves without storing.
#include <string>

#include "forms/forms.h"
#include "persist/cluster_cfg.h"
#include "screen/defs/forms.h"
#include "shell/messages.h"
#include "shell/ray.h"

namespace orv::forms {
namespace {

using persist::ClusterSettings;
using screen::Form;
using screen::On;

// Each box with the file's key it holds and the name the user knows it by.
struct Box {
  const char* box;
  const char* key;
  const char* what;
};
constexpr Box kBoxes[] = {
    {"Conf_Txt", "slurm_conf", "configuration file"},
    {"Part_Txt", "partition", "partition"},
    {"Cpus_Txt", "cpus", "CPUs per task"},
    {"Time_Txt", "time_limit", "time limit"},
    {"Bands_Txt", "bands", "bands per scene"},
    {"Folder_Txt", "run_folder", "run folder"},
};

void on_load(shell::Session& s, Form& f) {
  std::string error;
  const ClusterSettings c = persist::read_cluster(persist::kClusterFileName, &error);
  if (!error.empty())
    shell::warn(s.ui, error + "\r\n" + std::string(shell::msg::kTracesRunHereUntilSaved),
                shell::msg::kAdvice);
  f.option("Local_Opt").value = c.engine == persist::Engine::Local;
  f.option("Slurm_Opt").value = c.engine == persist::Engine::Slurm;
  f.textbox("Conf_Txt").set_text(c.slurm_conf);
  f.textbox("Part_Txt").set_text(c.partition);
  f.textbox("Cpus_Txt").set_text(std::to_string(c.cpus));
  f.textbox("Time_Txt").set_text(c.time_limit);
  f.textbox("Bands_Txt")
      .set_text(c.bands == persist::kAutoBands ? std::string(persist::kAutoBandsText)
                                               : std::to_string(c.bands));
  f.textbox("Folder_Txt").set_text(c.run_folder);
}

void leave(shell::Session& s) {
  s.ui.unload(screen::defs::form::kCluster);
  s.ui.show(screen::defs::form::kOrvalis2);
}

// Checks every box, stores the file and goes back; a value the file cannot hold, or a file
// that cannot be written, keeps the form open with everything typed.
void on_return(shell::Session& s, Form& f) {
  ClusterSettings c;
  c.engine = f.option("Slurm_Opt").value ? persist::Engine::Slurm : persist::Engine::Local;
  for (const Box& b : kBoxes) {
    if (const std::string why = persist::set_cluster_value(c, b.key, f.textbox(b.box).text());
        !why.empty()) {
      shell::warn(s.ui, "The " + std::string(b.what) + " cannot be used:\r\n" + why + ".",
                  shell::msg::kWarning);
      f.set_focus(&f.textbox(b.box));
      return;
    }
  }
  std::string error;
  if (!persist::write_cluster(persist::kClusterFileName, c, &error)) {
    shell::warn_unwritten(s.ui, error, persist::kClusterFileName);
    return;
  }
  leave(s);
}

const std::string& help() {
  static const std::string text = shell::help_text({
      {"Control..                      Action", "---------                      ------",
       "This machine       RAYTRACE runs here.", "A Slurm cluster    RAYTRACE submits one job",
       "                   array, a task per band."},
      {"Configuration      Slurm's file; empty:", "                   the system's.",
       "CPUs per task      Also the tracer's threads.", "Bands per scene    Rows split on blocks",
       "                   of 32; 1: whole scenes;", "                   auto: a band per task the",
       "                   cluster runs at once, cut", "                   so they end together.",
       "Run folder         Task arguments, logs."},
      {"Return to Con...   Saves CLUSTER.CFG and", "                   returns to main panel.",
       "Esc                Returns without saving."},
  });
  return text;
}

}  // namespace

void define_cluster(shell::Session& s) {
  s.ui.define(screen::defs::cluster(),
              {
                  {"", On::Load, [&s](Form& f) { on_load(s, f); }},
                  {"RTC_Cmd", On::Click, [&s](Form& f) { on_return(s, f); }},
                  {"Help_Cmd", On::Click,
                   [&s](Form&) { shell::show_help(s.ui, help(), shell::msg::kClusterHelp); }},
                  {"F1", On::Key, screen::click_on("Help_Cmd")},
                  {"Esc", On::Key, [&s](Form&) { leave(s); }},
              });
}

}  // namespace orv::forms
