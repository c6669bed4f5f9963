#include "trace/launcher.h"

#include <csignal>
#include <cstdio>

#include "shell/messages.h"
#include "shell/ray.h"
#include "trace/command.h"
#include "trace/dialect.h"

namespace orv::trace {
namespace {

using screen::Form;

std::string value(const Form& panel, std::string_view label) {
  return label_value(panel.label(label).caption);
}

bool on(const Form& panel, std::string_view check) { return panel.check(check).value == 1; }

PanelValues read_panel(const Form& p) {
  PanelValues v;
  v.out_fmt = value(p, "OutFil_Lbl");
  v.dis_card = value(p, "DisCrd_Lbl");
  v.pal_type = value(p, "PalFil_Lbl");
  v.tr_wid = value(p, "TrWid_Lbl");
  v.tr_hgt = value(p, "TrHgt_Lbl");
  v.qual = value(p, "Qual_Lbl");
  v.buf = value(p, "Buf_Lbl");
  v.st_row = value(p, "StRow_Lbl");
  v.end_row = value(p, "EndRow_Lbl");
  v.aa = value(p, "Aa_Lbl");
  v.jit = value(p, "Jit_Lbl");
  v.rays = value(p, "Rays_Lbl");
  v.bound = value(p, "Bound_Lbl");
  v.clk = value(p, "ClkVal_Lbl");
  v.vis = on(p, "Vis_Chk");
  v.con = on(p, "Con_Chk");
  v.pause = on(p, "Pause_Chk");
  v.halt = on(p, "Halt_Chk");
  v.ray1 = on(p, "Ray1_Chk");
  v.verb = on(p, "Verb_Chk");
  return v;
}

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

// Hides and clears the panel, hands the terminal to the tracer and runs the command, waits
// for a key when "Error On" is checked, then shows the panel again. Answers whether the run
// may go on: the tracer started, and neither the user nor a signal asked to stop.
bool run_one(shell::Session& s, Form& panel, const Command& command) {
  const std::vector<std::string> args =
      adapt(command, s.tracer.dialect(), s.settings.IncDir, s.settings.PovDir);
  const bool wait = on(panel, "Sleep_Chk");
  s.ui.hide(panel.name());
  s.ui.clear(panel.name());
  s.ui.render();
  const RunResult result = s.ui.with_terminal_released([&] {
    s.runner.announce(command.text());
    if (args != arguments(command)) s.runner.announce("running: " + joined(args));
    RunResult r = s.runner.run(args);
    if (r.started && wait) {
      s.runner.announce("Press a key to return to the panel.");
      s.ui.wait_key();
    }
    return r;
  });
  s.ui.show(panel.name());
  if (!result.error.empty()) shell::warn(s.ui, result.error, shell::msg::kWarning);
  // Ctrl-C stops the whole run, as it stops a loop in a shell; so does a request to end.
  return result.started && result.signal != SIGINT && !s.ui.end_requested();
}

bool input_selected(shell::Session& s, const Form& panel) {
  if (panel.label("InpFil_Lbl").caption.size() >= 2) return true;
  shell::warn(s.ui, shell::msg::kNoInputFile, shell::msg::kWarning);
  return false;
}

}  // namespace

void full_trace(shell::Session& s, Form& panel) {
  if (!input_selected(s, panel)) return;
  const PanelValues values = read_panel(panel);
  if (values.vis && values.verb) {
    shell::warn(s.ui, shell::msg::kDisplayAndVerbose, shell::msg::kWarning);
    return;
  }
  for (int i = 0; i < s.settings.WorkCount; ++i) {
    if (!run_one(s, panel, full_trace_command(values, s.settings.WorkFiles[i]))) return;
    panel.label("TrNum_Lbl").caption = shell::number_text(i + 1);
  }
}

void quick_trace(shell::Session& s, Form& panel) {
  if (!input_selected(s, panel)) return;
  run_one(s, panel, quick_trace_command(s.settings.WorkFiles[0]));
}

}  // namespace orv::trace
