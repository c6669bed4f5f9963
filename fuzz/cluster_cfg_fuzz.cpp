// Fuzzes CLUSTER.CFG's reader. Any bytes give settings or a reason; settings read back are
// within their ranges, and written out they read back the same and write the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "persist/cluster_cfg.h"
#include "require.h"

using orv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<orv::persist::ClusterSettings> s = orv::persist::parse_cluster(bytes, &error);
  if (!s) {
    require(!error.empty());
    return 0;
  }
  require(s->cpus >= 1 && s->cpus <= orv::persist::kMostCpus);
  require(s->bands >= 1 && s->bands <= orv::persist::kMostBands);
  require(!s->run_folder.empty());
  const std::string written = orv::persist::compose_cluster(*s);
  const auto again = orv::persist::parse_cluster(written, &error);
  require(again && *again == *s);
  require(orv::persist::compose_cluster(*again) == written);
  return 0;
}
