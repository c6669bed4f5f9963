// The rows the panel's help box shows, as a user reads them: the expected text of the
// headless and the end-to-end tests of that box.
#pragma once

#include <string>
#include <vector>

namespace orv::test {

inline const std::vector<std::string> kPanelHelp = {
    "Control..                      Action",
    "---------                      ------",
    "Write .CFG         Click on control to save",
    "                   panel values to file.",
    "Load .CFG          Click on control to load",
    "                   saved values to panel.",
    "About...           Click to see info.",
    "                   about the panel.",
    "",
    "QWKTRACE           Click to trace a file",
    "                   using basic values.",
    "RAYTRACE           Click to trace a file(s)",
    "                   using the panel values.",
    "EXIT               Click to exit the panel.",
};

}  // namespace orv::test
