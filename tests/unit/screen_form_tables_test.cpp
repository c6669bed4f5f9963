// Checks over every form table of the program, to catch slips in copying the layouts:
// every control lies inside its container, names and tab indexes are unique, every frame
// named as a container exists, and every handler is bound to a control that exists.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string_view>

#include "panel_fixture.h"

namespace orv::test {
namespace {

using screen::ControlDef;
using screen::FormDef;

class ScreenFormTables : public PanelFixture {};

// The interior a control of the table must fit in: the form's, or its frame's.
screen::Rect interior(const FormDef& form, const ControlDef& c) {
  if (c.container.empty()) return {0, 0, form.height - 2, form.width - 2};
  for (const ControlDef& frame : form.controls)
    if (frame.name == c.container) return {0, 0, frame.height - 2, frame.width - 2};
  return {0, 0, 0, 0};
}

TEST_F(ScreenFormTables, EveryFormIsDefined) {
  for (const char* name :
       {"Orvalis2", "Dirpath", "Filepath", "Display", "Trace", "Filexxx", "Info", "Results"})
    EXPECT_TRUE(ui.defined(name)) << name;
}

TEST_F(ScreenFormTables, ControlsFitTheirContainersAndNamesAreUnique) {
  for (const std::string& name : ui.defined_names()) {
    const FormDef& form = *ui.definition(name);
    EXPECT_GE(form.top, 0) << name;
    EXPECT_LE(form.top + form.height, screen::kRows) << name;
    EXPECT_LE(form.left + form.width, screen::kCols) << name;
    std::set<std::string> names;
    std::set<int> tabs;
    for (const ControlDef& c : form.controls) {
      EXPECT_TRUE(names.insert(c.name).second) << name << ": " << c.name << " twice";
      if (c.kind != screen::Kind::Label && c.kind != screen::Kind::Frame) {
        EXPECT_TRUE(tabs.insert(c.tab).second) << name << ": tab " << c.tab << " twice";
      }
      const screen::Rect in = interior(form, c);
      EXPECT_GT(in.width, 0) << name << ": " << c.name << " in unknown " << c.container;
      EXPECT_TRUE(c.row >= 0 && c.col >= 0 && c.row + c.height <= in.height &&
                  c.col + c.width <= in.width)
          << name << ": " << c.name << " outside its container";
    }
  }
}

TEST_F(ScreenFormTables, HandlersNameControlsThatExist) {
  for (const std::string& name : ui.defined_names()) {
    const FormDef& form = *ui.definition(name);
    for (const screen::Binding& b : *ui.bindings(name)) {
      if (b.control.empty()) continue;
      // A key binding names a key, not a control.
      if (b.event == screen::On::Key) {
        bool known = false;
        for (int k = 0; k <= static_cast<int>(screen::Key::Other); ++k)
          known = known || screen::key_name(static_cast<screen::Key>(k)) == b.control;
        EXPECT_TRUE(known) << name << ": handler for unknown key " << b.control;
        continue;
      }
      const bool found = std::any_of(form.controls.begin(), form.controls.end(),
                                     [&](const ControlDef& c) { return c.name == b.control; });
      EXPECT_TRUE(found) << name << ": handler for missing control " << b.control;
    }
  }
}

}  // namespace
}  // namespace orv::test
