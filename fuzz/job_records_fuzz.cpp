// Fuzzes the reading of a scheduler's answer (Slurm's `scontrol --oneliner show job`): any
// bytes give states for the tasks asked about, never more of them, and the fields and task
// indexes read from any line or value stay within what the text can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/slurm_executor.h"
#include "require.h"

using orv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  std::vector<orv::cluster::TaskStatus> states(8);
  const bool any = orv::cluster::read_job_records(answer, states);
  require(states.size() == 8);
  if (answer.find("JobId=") == std::string_view::npos) require(!any);
  // Whatever a state holds was read from the answer.
  for (const orv::cluster::TaskStatus& s : states)
    require(s.name.size() + s.reason.size() + s.node.size() <= answer.size());
  const auto fields = orv::cluster::job_fields(answer.substr(0, answer.find('\n')));
  for (const auto& [key, value] : fields) require(key.size() + value.size() <= answer.size());
  for (const int k : orv::cluster::task_indexes(answer.substr(0, 64))) require(k >= 0);
  return 0;
}
