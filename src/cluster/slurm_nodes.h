// The CPUs of the nodes a Slurm run may use, from sinfo: what "auto" bands count the tasks
// the cluster runs at once by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::cluster {

// The usable CPUs of each node (allocated and idle, not those of a down or drained node) in
// the answer of `sinfo -h -N -o %N|%P|%C`: for the partitions asked (`default_only` false),
// or for the default partition, the one sinfo marks with '*'. Each node once.
std::vector<int> node_cpus_of(std::string_view answer, bool default_only);

}  // namespace orv::cluster
