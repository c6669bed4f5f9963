// The batch engines a run can go to, by the name the settings give: the one place that
// knows every executor there is. Another engine is one more executor and its row here.
#pragma once

#include <memory>
#include <string>

#include "cluster/executor.h"
#include "persist/cluster_cfg.h"

namespace orv::cluster {

// The executor for the engine the settings name, its files in the run folder under `tag`,
// its tasks run in `work_dir` (absolute); null when the settings name none (this machine).
std::unique_ptr<Executor> make_executor(const persist::ClusterSettings& settings,
                                        const std::string& work_dir, const std::string& tag);

}  // namespace orv::cluster
