// The stored definitions of the program's forms, one table each.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "screen/form_def.h"

namespace orv::screen::defs {

// One row of a form's table as the program holds it: fixed text only, so a table is
// constant data in the program file, not code that builds it at start-up nor a copy on
// the stack. Its columns are those of ControlDef.
struct ControlRow {
  const char* name;
  Kind kind = Kind::Label;
  const char* caption = "";
  int row = 0, col = 0, height = 1, width = 1;
  int fg = 0, bg = 7;
  int tab = -1;
  const char* container = "";
  ControlExtra extra = {};
};

// The forms' names, the only spelling of them: a misspelt name does not build.
namespace form {
inline constexpr std::string_view kOrvalis2 = "Orvalis2";
inline constexpr std::string_view kDirpath = "Dirpath";
inline constexpr std::string_view kFilepath = "Filepath";
inline constexpr std::string_view kDisplay = "Display";
inline constexpr std::string_view kTrace = "Trace";
inline constexpr std::string_view kFilexxx = "Filexxx";
inline constexpr std::string_view kInfo = "Info";
inline constexpr std::string_view kResults = "Results";
inline constexpr std::string_view kCluster = "Cluster";
inline constexpr std::string_view kClusterRun = "ClusterRun";
inline constexpr std::string_view kAnimate = "Animate";
}  // namespace form

// The controls of a table, as the facility stores them.
std::vector<ControlDef> controls_of(std::span<const ControlRow> rows);

FormDef orvalis2();     // the main control panel
FormDef dirpath();      // library paths
FormDef filepath();     // work files
FormDef display();      // display options
FormDef trace();        // tracing options
FormDef filexxx();      // text editor
FormDef info();         // About box
FormDef results();      // the last run's scenes and the tracer's messages
FormDef cluster();      // where RAYTRACE runs (F7)
FormDef cluster_run();  // a run on the cluster, while it is watched
FormDef animate();      // one picture per scene or the frames of a clock range (F8)

}  // namespace orv::screen::defs
