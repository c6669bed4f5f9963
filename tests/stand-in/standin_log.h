// Reads back what the stand-in `povray` recorded: one record per run, the
// argument count and then each argument, every field ended by a NUL byte.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace orv::standin {

using Run = std::vector<std::string>;  // the arguments of one run, without the program

// The runs in the order they happened; empty when the log does not exist.
// A log that does not follow the format ends the reading where it breaks.
inline std::vector<Run> read_log(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<Run> runs;
  std::string field;
  while (std::getline(in, field, '\0')) {
    char* end = nullptr;
    unsigned long count = std::strtoul(field.c_str(), &end, 10);
    if (field.empty() || *end != '\0') break;
    Run run;
    while (run.size() < count && std::getline(in, field, '\0')) run.push_back(field);
    if (run.size() < count) break;
    runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace orv::standin
