/*
 * Turns a table of nodes, one `node|partition|a/b/c/d` line each, into a list of CPU counts. Each
 * line is split at its first two bars, filtered by the default-partition mark, and its first two
 * counts are summed. Lines that do not parse are skipped without a word, so an unusable answer
 * gives an empty list.
 */
#include "cluster/slurm_nodes.h"

#include <set>

#include "base/numbers.h"

namespace orv::cluster {
namespace {

int whole(std::string_view text) { return base::number<int>(text).value_or(-1); }

}  // namespace

std::vector<int> node_cpus_of(std::string_view answer, bool default_only) {
  std::vector<int> out;
  std::set<std::string, std::less<>> seen;
  while (!answer.empty()) {
    const std::size_t end = answer.find('\n');
    std::string_view line = answer.substr(0, end);
    answer.remove_prefix(end == std::string_view::npos ? answer.size() : end + 1);
    const std::size_t bar1 = line.find('|');
    const std::size_t bar2 = bar1 == std::string_view::npos ? bar1 : line.find('|', bar1 + 1);
    if (bar2 == std::string_view::npos) continue;
    const std::string_view node = line.substr(0, bar1);
    const std::string_view partition = line.substr(bar1 + 1, bar2 - bar1 - 1);
    std::string_view cpus = line.substr(bar2 + 1);
    while (!cpus.empty() && (cpus.back() == ' ' || cpus.back() == '\r')) cpus.remove_suffix(1);
    if (default_only && !partition.ends_with('*')) continue;
    // "allocated/idle/other/total"
    int counts[4] = {-1, -1, -1, -1};
    for (int& c : counts) {
      const std::size_t slash = cpus.find('/');
      c = whole(cpus.substr(0, slash));
      cpus.remove_prefix(slash == std::string_view::npos ? cpus.size() : slash + 1);
    }
    if (counts[0] < 0 || counts[1] < 0 || node.empty()) continue;
    // Tested last, so a skipped line does not use up the name, and a node listed under two
    // partitions counts once. `n1|batch*|4/12/0/16` adds 16.
    if (!seen.emplace(node).second) continue;
    out.push_back(counts[0] + counts[1]);
  }
  return out;
}

}  // namespace orv::cluster
