// The panel's own files for a benchmark's working folder, made by the program's own composers:
// ORVALIS2.CFG with Targa output, a size, antialiasing and recursion, display off and every
// toggle off; POVRAY.DEF with the include and scene directories; CLUSTER.CFG for a Slurm
// cluster.
#pragma once

#include <string>
#include <string_view>

#include "persist/cluster_cfg.h"
#include "persist/orvalis_cfg.h"
#include "persist/povray_def.h"

namespace orv::bench {

inline std::string orvalis_cfg(int width, int height, std::string_view antialias,
                               std::string_view recursion) {
  // Each caption as the panel shows it, after its leading blank.
  auto caption = [](std::string_view value) {
    std::string c = " ";
    c += value;
    return c;
  };
  const persist::CfgCaptions captions = {caption(""),
                                         caption("t  Targa"),
                                         caption(""),
                                         caption(std::to_string(width)),
                                         caption(std::to_string(height)),
                                         caption(antialias),
                                         caption("1.0"),
                                         caption(recursion),
                                         caption("30"),
                                         caption(""),
                                         caption("25"),
                                         caption(""),
                                         caption(""),
                                         caption("")};
  return persist::compose_cfg(captions, {});
}

inline std::string povray_def(const std::string& include_dir, const std::string& scene_dir) {
  return persist::compose_def(include_dir, scene_dir);
}

inline std::string slurm_cfg(const std::string& conf, int cpus, int bands,
                             const std::string& run_folder) {
  persist::ClusterSettings s;
  s.engine = persist::Engine::Slurm;
  s.slurm_conf = conf;
  s.cpus = cpus;
  s.bands = bands;
  s.run_folder = run_folder;
  return persist::compose_cluster(s);
}

}  // namespace orv::bench
