#include "cluster/balance.h"

#include <algorithm>

namespace orv::cluster {

int tasks_at_once(int cluster_cpus, int cpus_per_task) {
  if (cpus_per_task < 1) cpus_per_task = 1;
  return std::max(1, cluster_cpus / cpus_per_task);
}

std::vector<Band> block_bands(const trace::BandHabits& tracer, int first_row, int last_row,
                              int blocks) {
  const int block = tracer.block_rows;
  if (last_row < first_row || blocks < 1 || block < 1) return {};
  std::vector<Band> out;
  int start = first_row;
  // The first band ends on the block edge `blocks` edges on: the first block may be cut by
  // the start row.
  int edge = (first_row - 1) / block * block;
  while (start <= last_row) {
    edge += blocks * block;
    const int end = std::min(edge, last_row);
    out.push_back({start, end});
    start = end + 1;
  }
  return out;
}

std::vector<Band> auto_bands(const trace::BandHabits& tracer, int first_row, int last_row,
                             int most_bands) {
  const int block = tracer.block_rows;
  if (last_row < first_row || block < 1) return {};
  most_bands = std::max(1, most_bands);
  const int first_block = (first_row - 1) / block, last_block = (last_row - 1) / block;
  const int blocks = last_block - first_block + 1;
  return block_bands(tracer, first_row, last_row, (blocks + most_bands - 1) / most_bands);
}

Sharing auto_sharing(int slots, int cpus_per_task, int bands) {
  Sharing s;
  s.workers = std::clamp(slots, 1, std::max(1, bands));
  s.threads = 1;
  s.at_once = 2 * std::max(1, cpus_per_task);
  return s;
}

Sharing fixed_sharing(int cpus_per_task, int bands) {
  return {.workers = std::max(1, bands), .at_once = 1, .threads = std::max(1, cpus_per_task)};
}

}  // namespace orv::cluster
