// The table of the panel's values against the file format and the panel's form table: the
// lines it gives are each of ORVALIS2.CFG's twenty lines once (captions first, toggles
// after), every row names a control of the right kind on the panel, and no settings field
// or trace value is fed from two rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screen/defs/forms.h"
#include "shell/panel_values.h"

namespace orv::shell {
namespace {

using screen::Kind;

Kind kind_on_panel(const std::string& name) {
  for (const screen::ControlDef& c : screen::defs::orvalis2().controls)
    if (c.name == name) return c.kind;
  ADD_FAILURE() << name << " is not on the panel";
  return Kind::Frame;
}

// Member pointers have no order, so the ones seen are kept in a list.
template <class Member>
bool first_time(std::vector<Member>& seen, Member m) {
  if (std::find(seen.begin(), seen.end(), m) != seen.end()) return false;
  seen.push_back(m);
  return true;
}

TEST(ShellPanelValues, RowsCoverEachFileLineOnceAndNameTheirPanelControls) {
  std::vector<std::size_t> lines;
  std::vector<std::string PanelSettings::*> fields;
  std::vector<std::string trace::PanelValues::*> values;
  std::vector<bool trace::PanelValues::*> flags;
  for (const ValueRow& row : kValueRows) {
    SCOPED_TRACE(row.label);
    lines.push_back(row.cfg_line);
    EXPECT_LT(caption_index(row), persist::kCfgCaptionCount);
    EXPECT_EQ(kind_on_panel(row.label), Kind::Label);
    EXPECT_TRUE(first_time(fields, row.field));
    EXPECT_TRUE(first_time(values, row.feeds));
  }
  for (const ToggleRow& row : kToggleRows) {
    SCOPED_TRACE(row.check);
    lines.push_back(row.cfg_line);
    EXPECT_LT(toggle_index(row), persist::kCfgToggleCount);
    EXPECT_EQ(kind_on_panel(row.check), Kind::CheckBox);
    EXPECT_TRUE(first_time(flags, row.feeds));
  }
  std::vector<std::size_t> sorted = lines;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::size_t> one_to_twenty(persist::kCfgItemCount);
  for (std::size_t i = 0; i < one_to_twenty.size(); ++i) one_to_twenty[i] = i + 1;
  EXPECT_EQ(sorted, one_to_twenty);
}

}  // namespace
}  // namespace orv::shell
