// The cluster form "CLUSTER" (F7 on the panel): where RAYTRACE runs, this machine (chosen
// at every load until the settings file says otherwise) or a Slurm cluster, with Slurm's
// settings in cyan boxes; and the view "CLUSTER RUN" shown while a run is on the cluster:
// one row per scene, one list row per band, the job and Slurm's last word, the cancel
// button. Rows and columns count inside the container's border.
#include "screen/defs/forms.h"

namespace orv::screen::defs {

FormDef cluster() {
  using enum Kind;
  static constexpr ControlExtra chosen{.value = 1}, p4{.pointer = Pointer::Face};
  // The table keeps its columns.
  // clang-format off
  static constexpr ControlRow kRows[] = {
    // name          kind     caption                                   row col  h   w  fg  bg tab container
    {"Label1",       Label,   "<   WHERE RAYTRACE RUNS   >",               0,  1, 1, 27, 0,  4, 12},
    {"Where_Fme",    Frame,   "",                                          1,  1, 4, 36, 0,  7,  0},
    {"Local_Opt",    Option,  "This machine*",                             0,  0, 1, 20, 0,  7,  1, "Where_Fme", chosen},
    {"Slurm_Opt",    Option,  "A Slurm cluster",                           1,  0, 1, 20, 0,  7,  2, "Where_Fme"},
    {"Label2",       Label,   "QWKTRACE always runs on this machine.",     2, 40, 1, 38, 0,  7, 13},
    {"Label3",       Label,   "<   SLURM   >",                             5,  1, 1, 13, 0,  4, 14},
    {"Label4",       Label,   "Configuration file",                        7,  1, 1, 19, 0,  7, 15},
    {"Conf_Txt",     TextBox, "",                                          6, 21, 3, 56, 0,  3,  3},
    {"Label5",       Label,   "Partition",                                10,  1, 1, 19, 0,  7, 16},
    {"Part_Txt",     TextBox, "",                                          9, 21, 3, 20, 0,  3,  4},
    {"Label6",       Label,   "CPUs per task",                            10, 45, 1, 16, 0,  7, 17},
    {"Cpus_Txt",     TextBox, "1",                                         9, 63, 3, 14, 0,  3,  5},
    {"Label7",       Label,   "Time limit",                               13,  1, 1, 19, 0,  7, 18},
    {"Time_Txt",     TextBox, "",                                         12, 21, 3, 20, 0,  3,  6},
    {"Label8",       Label,   "Bands per scene",                          13, 45, 1, 16, 0,  7, 19},
    {"Bands_Txt",    TextBox, "1",                                        12, 63, 3, 14, 0,  3,  7},
    {"Label9",       Label,   "Run folder",                               16,  1, 1, 19, 0,  7, 20},
    {"Folder_Txt",   TextBox, "cluster-runs",                             15, 21, 3, 56, 0,  3,  8},
    {"Label10",      Label,   "Empty boxes leave the choice to Slurm.",   18,  1, 1, 44, 0,  7, 21},
    {"Label11",      Label,   "Pause, Halt and Error On do not apply on a node.",
                                                                           19,  1, 1, 48, 0,  7, 22},
    {"Label12",      Label,   "Nodes must see the run folder",            20,  1, 1, 42, 0,  7, 23},
    {"Label13",      Label,   "and the working directory.",               21,  1, 1, 42, 0,  7, 24},
    {"Help_Cmd",     Button,  "Help",                                     20, 46, 3,  8, 0,  6,  9, "", p4},
    {"RTC_Cmd",      Button,  "RETURN TO CONTROL",                        20, 56, 3, 21, 0, 12, 10, "", p4},
  };
  // clang-format on
  return {std::string(form::kCluster), "CLUSTER", 0, 0, 25, 80, 0, 7, 2, controls_of(kRows)};
}

FormDef cluster_run() {
  using enum Kind;
  static constexpr ControlExtra p4{.pointer = Pointer::Face};
  // clang-format off
  static constexpr ControlRow kRows[] = {
    // name          kind     caption                                                        row col  h   w  fg  bg tab
    {"Label1",       Label,   " Scene           Pending Running  Done Failed  Elapsed  Progress",
                                                                                               0,  0, 1, 78, 0, 14, 3},
    {"Row0_Lbl",     Label,   "",                                                              1,  0, 1, 78, 0,  7, 4},
    {"Row1_Lbl",     Label,   "",                                                              2,  0, 1, 78, 0,  7, 5},
    {"Row2_Lbl",     Label,   "",                                                              3,  0, 1, 78, 0,  7, 6},
    {"Row3_Lbl",     Label,   "",                                                              4,  0, 1, 78, 0,  7, 7},
    {"Row4_Lbl",     Label,   "",                                                              5,  0, 1, 78, 0,  7, 8},
    {"Job_Lbl",      Label,   "",                                                              7,  0, 1, 78, 0, 11, 9},
    {"Band_Lst",     ListBox, "",                                                              8,  0, 11, 78, 0,  7, 0},
    {"Slurm_Lbl",    Label,   "",                                                             19,  0, 1, 78, 0,  7, 10},
    {"Label2",       Label,   "Esc, Ctrl-C or CANCEL RUN asks: cancel the",                   20,  0, 1, 44, 0,  7, 11},
    {"Label3",       Label,   "run, leave it running, or go on watching.",                    21,  0, 1, 44, 0,  7, 12},
    {"Cancel_Cmd",   Button,  "CANCEL RUN",                                                   20, 57, 3, 21, 0,  4, 1, "", p4},
  };
  // clang-format on
  return {std::string(form::kClusterRun), "CLUSTER RUN", 0, 0, 25, 80, 0, 7, 1, controls_of(kRows)};
}

}  // namespace orv::screen::defs
