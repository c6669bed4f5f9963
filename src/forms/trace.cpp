// The tracing options form: five option groups with their value boxes, the quality scroll
// bar, the part-trace rows and the clock, stored into the settings when the form unloads.
#include <array>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "screen/defs/forms.h"
#include "shell/mainpanel.h"
#include "shell/messages.h"
#include "shell/ray.h"

namespace orv::forms {
namespace {

using screen::Form;
using screen::On;
using shell::PanelSettings;

// One option group: the number option and its value box, the default option and the text
// it stands for, and what is stored when neither is selected (the off option, or for the
// groups without one the default again).
struct Group {
  const char* number;
  const char* box;
  const char* standard;
  const char* standard_text;
  const char* otherwise;
  std::string PanelSettings::*setting;
};

constexpr std::array<Group, 5> kGroups = {{
    {"AaNum_Opt", "AaVal_Txt", "AaDef_Opt", "0.3", "Off", &PanelSettings::AaVal},
    {"JitNum_Opt", "JitVal_Txt", "JitDef_Opt", "1.0", "Off", &PanelSettings::JitVal},
    {"RPNum_Opt", "RPVal_Txt", "RPDef_Opt", "3", "3", &PanelSettings::RaysVal},
    {"BufNum_Opt", "BufVal_Txt", "BufDef_Opt", "30", "30", &PanelSettings::BufVal},
    {"MBNum_Opt", "MBVal_Txt", "MBDef_Opt", "25", "Off", &PanelSettings::BoundVal},
}};

// The typed value counts only while the number option is selected, enabled box or not.
std::string group_value(const Form& f, const Group& g) {
  if (f.option(g.number).value) return f.textbox(g.box).text();
  return f.option(g.standard).value ? g.standard_text : g.otherwise;
}

// The number option opens its box and puts the user there to type the value.
void on_number(Form& f, const Group& g) {
  screen::TextBox& box = f.textbox(g.box);
  box.enabled = true;
  f.set_focus(&box);
}

// Leaving the box closes it again once another option of the group has been chosen.
void on_box_left(Form& f, const Group& g) {
  if (!f.option(g.number).value) f.textbox(g.box).enabled = false;
}

void on_quality(Form& f) {
  f.textbox("QualVal_Txt").set_text(shell::number_text(f.scroll("Qual_Scr").value()));
}

void on_unload(shell::Session& s, Form& f) {
  PanelSettings& p = s.settings;
  for (std::size_t i = 0; i < 4; ++i) p.*kGroups[i].setting = group_value(f, kGroups[i]);
  p.QualVal = f.textbox("QualVal_Txt").text();
  p.*kGroups[4].setting = group_value(f, kGroups[4]);
  p.StRowVal = f.textbox("SRow_Txt").text();
  p.EndRowVal = f.textbox("ERow_Txt").text();
  p.ClkVal = f.textbox("ClkVal_Txt").text();
}

constexpr std::string_view kHelpTitle = shell::msg::kTraceHelp;

const std::string& help() {
  static const std::string text = shell::help_text({
      {"Control..                      Action", "---------                      ------",
       "Antialias          Click on option to ", "Jitter             select. To set a value,",
       "Rays per Pixel     click on option 1 and ", "Buffer Size        enter value in cyan box.",
       "Bounding Boxes     Default values have", "--------------     an asterisk."},
      {"Quality            Click on scroll bar", "                   arrows to set value.",
       "Clock              Click on cyan box and", "Part Trace         enter value.",
       "Return to Con...   Returns to main panel."},
  });
  return text;
}

std::vector<screen::Binding> bindings(shell::Session& s) {
  std::vector<screen::Binding> b = {
      {"", On::Unload, [&s](Form& f) { on_unload(s, f); }},
      {"Qual_Scr", On::Change, on_quality},
      {"RTC_Cmd", On::Click,
       [&s](Form&) { shell::return_to_panel(s, screen::defs::form::kTrace); }},
      {"Help_Cmd", On::Click, [&s](Form&) { shell::show_help(s.ui, help(), kHelpTitle); }},
      {"F1", On::Key, screen::click_on("Help_Cmd")},
      {"Esc", On::Key,
       [&s](Form&) { shell::leave_without_storing(s, screen::defs::form::kTrace); }},
  };
  for (const Group& g : kGroups) {
    b.push_back({g.number, On::Click, [&g](Form& f) { on_number(f, g); }});
    b.push_back({g.box, On::LostFocus, [&g](Form& f) { on_box_left(f, g); }});
  }
  return b;
}

}  // namespace

void define_trace(shell::Session& s) { s.ui.define(screen::defs::trace(), bindings(s)); }

}  // namespace orv::forms
