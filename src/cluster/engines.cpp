/*
 * Turns the cluster settings into the executor that will carry out a run, handing the Slurm one
 * its options with the run folder made absolute; for any other engine the result is null, which a
 * caller must check before use.
 */
#include "cluster/engines.h"

#include <filesystem>
#include <system_error>

#include "cluster/slurm_executor.h"

namespace orv::cluster {

std::unique_ptr<Executor> make_executor(const persist::ClusterSettings& settings,
                                        const std::string& work_dir, const std::string& tag) {
  std::error_code ec;
  // Normalizing works on the text alone: "/data/runs/../out" becomes "/data/out" without following
  // links or needing the folder to exist.
  const std::string folder =
      std::filesystem::absolute(settings.run_folder, ec).lexically_normal().string();
  if (settings.engine == persist::Engine::Slurm)
    return std::make_unique<SlurmExecutor>(SlurmOptions{.slurm_conf = settings.slurm_conf,
                                                        .partition = settings.partition,
                                                        .cpus = settings.cpus,
                                                        .time_limit = settings.time_limit,
                                                        .run_folder = folder,
                                                        .work_dir = work_dir,
                                                        .tag = tag});
  return nullptr;
}

}  // namespace orv::cluster
