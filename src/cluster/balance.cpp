/*
 * Divides a range of picture rows into bands of roughly equal work. A small picture is planned
 * first, in strips that each stand for some of the big rows; the costs measured for those strips
 * are then spread over rows and summed per tracer block. The cuts are placed only between such
 * block pieces, by a search for the split whose costliest band is cheapest. Without usable costs
 * the split falls back to split_rows. Row numbers start at 1 and both ends of a range are
 * included.
 */
#include "cluster/balance.h"

#include <algorithm>
#include <limits>

namespace orv::cluster {

// Divides node by node, since CPUs left over on two nodes do not add up to a task: nodes of 8 and
// 6 with 4 per task give 2 + 1 = 3. The answer is at least 1, even for an empty list.
int tasks_at_once(const std::vector<int>& node_cpus, int cpus_per_task) {
  cpus_per_task = std::max(1, cpus_per_task);
  int tasks = 0;
  for (const int cpus : node_cpus) tasks += std::max(0, cpus) / cpus_per_task;
  return std::max(1, tasks);
}

QuickPass quick_pass(int width, int height, int first_row, int last_row, int scale, int strips) {
  QuickPass pass;
  first_row = std::max(1, first_row);
  last_row = std::min(height, last_row);
  if (scale < 1 || strips < 1 || last_row < first_row) return pass;
  constexpr int kLeast = 8;
  const int w = std::max(kLeast, (width + scale - 1) / scale);
  const int h = std::max(kLeast, (height + scale - 1) / scale);
  // A pass that would not be smaller in both directions is returned empty, without strips.
  if (w >= width || h >= height) return pass;
  pass.width = w;
  pass.height = h;
  // Small row r stands for the big rows after (r-1)*height/h up to r*height/h.
  auto big_first = [&](int r) {
    return static_cast<int>(static_cast<long>(r - 1) * height / h) + 1;
  };
  auto big_last = [&](int r) { return static_cast<int>(static_cast<long>(r) * height / h); };
  int small_first = 1, small_last = h;
  while (small_first < h && big_last(small_first) < first_row) ++small_first;
  while (small_last > small_first && big_first(small_last) > last_row) --small_last;
  const int rows = small_last - small_first + 1;
  // Two small rows at least per strip: a row number of 1 means the whole height to the tracer.
  const int count = std::min(strips, std::max(1, rows / 2));
  for (int k = 0; k < count; ++k) {
    QuickPass::Strip s;
    // Multiplying before dividing leaves no gap or overlap between strips: 10 rows in 3 strips
    // start at offsets 0, 3 and 6, so they hold 3, 3 and 4 rows.
    s.small.first_row = small_first + rows * k / count;
    s.small.last_row = small_first + rows * (k + 1) / count - 1;
    s.rows.first_row = std::max(first_row, big_first(s.small.first_row));
    s.rows.last_row = std::min(last_row, big_last(s.small.last_row));
    if (s.rows.last_row >= s.rows.first_row) pass.strips.push_back(s);
  }
  return pass;
}

std::vector<Band> block_pieces(const trace::BandHabits& tracer, int first_row, int last_row) {
  const int block = tracer.block_rows;
  if (last_row < first_row || block < 1) return {};
  std::vector<Band> out;
  int start = first_row;
  // Pieces end at multiples of the block height: rows 10 to 70 with blocks of 32 give 10-32, 33-64
  // and 65-70. Stopping before last_row keeps the final piece from being empty.
  for (int edge = (first_row / block + 1) * block; edge < last_row; edge += block) {
    out.push_back({start, edge});
    start = edge + 1;
  }
  out.push_back({start, last_row});
  return out;
}

std::vector<double> piece_costs(const trace::BandHabits& tracer, int first_row, int last_row,
                                const std::vector<QuickPass::Strip>& strips,
                                const std::vector<double>& costs) {
  const std::vector<Band> pieces = block_pieces(tracer, first_row, last_row);
  if (pieces.empty()) return {};
  // Each row's cost; rows no strip covers take the average of those that are.
  const int rows = last_row - first_row + 1;
  // -1 marks a row without a measured cost, which keeps it apart from a measured cost of 0.
  std::vector<double> row_cost(static_cast<std::size_t>(rows), -1);
  double known = 0;
  int known_rows = 0;
  for (std::size_t k = 0; k < strips.size() && k < costs.size(); ++k) {
    const int a = std::max(first_row, strips[k].rows.first_row);
    const int b = std::min(last_row, strips[k].rows.last_row);
    // Written as a negation so that a NaN cost is skipped along with negative ones.
    if (b < a || !(costs[k] >= 0)) continue;
    const double each = costs[k] / (b - a + 1);
    for (int r = a; r <= b; ++r) {
      double& c = row_cost[static_cast<std::size_t>(r - first_row)];
      // Where strips overlap, the first one to reach a row sets its cost, and the row counts once
      // in the average.
      if (c < 0) {
        c = each;
        known += each;
        ++known_rows;
      }
    }
  }
  // An empty answer no longer matches the number of pieces, which sends balanced_cuts to its
  // fallback.
  if (known_rows == 0 || known <= 0) return {};
  const double average = known / known_rows;
  std::vector<double> out;
  for (const Band& p : pieces) {
    double sum = 0;
    for (int r = p.first_row; r <= p.last_row; ++r) {
      const double c = row_cost[static_cast<std::size_t>(r - first_row)];
      sum += c < 0 ? average : c;
    }
    out.push_back(sum);
  }
  return out;
}

std::vector<Band> balanced_cuts(const trace::BandHabits& tracer, int first_row, int last_row,
                                int bands, const std::vector<double>& costs) {
  const std::vector<Band> pieces = block_pieces(tracer, first_row, last_row);
  if (pieces.empty() || bands < 1) return {};
  double total = 0;
  for (const double c : costs) total += c >= 0 ? c : 0;
  if (costs.size() != pieces.size() || !(total > 0))
    return split_rows(tracer, first_row, last_row, bands);
  const std::size_t n = pieces.size();
  std::vector<double> prefix(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + std::max(0.0, costs[i]);
  const std::size_t count = std::min(n, static_cast<std::size_t>(bands));
  // best[b][j]: the lightest heaviest band when the first j pieces make b bands.
  constexpr double kNone = std::numeric_limits<double>::infinity();
  std::vector<std::vector<double>> best(count + 1, std::vector<double>(n + 1, kNone));
  std::vector<std::vector<std::size_t>> from(count + 1, std::vector<std::size_t>(n + 1, 0));
  best[0][0] = 0;
  // The bound on j leaves at least one piece for each band still to come. Costs 5, 1, 1, 5 in two
  // bands: cutting after piece 1, 2 or 3 gives a heaviest band of 7, 6 or 7, so the cut falls
  // after piece 2.
  for (std::size_t b = 1; b <= count; ++b)
    for (std::size_t j = b; j <= n - (count - b); ++j)
      for (std::size_t i = b - 1; i < j; ++i) {
        const double heaviest = std::max(best[b - 1][i], prefix[j] - prefix[i]);
        if (heaviest < best[b][j]) {
          best[b][j] = heaviest;
          from[b][j] = i;
        }
      }
  std::vector<std::size_t> ends;
  // Follows the stored cuts back from the last piece, so the ends come out in reverse order.
  for (std::size_t b = count, j = n; b > 0; --b) {
    ends.push_back(j);
    j = from[b][j];
  }
  std::reverse(ends.begin(), ends.end());
  std::vector<Band> out;
  int start = first_row;
  for (const std::size_t j : ends) {
    out.push_back({start, pieces[j - 1].last_row});
    start = pieces[j - 1].last_row + 1;
  }
  return out;
}

std::vector<Band> balanced_rows(const trace::BandHabits& tracer, int first_row, int last_row,
                                int bands, const std::vector<QuickPass::Strip>& strips,
                                const std::vector<double>& costs) {
  if (last_row < first_row || bands < 1 || tracer.block_rows < 1) return {};
  return balanced_cuts(tracer, first_row, last_row, bands,
                       piece_costs(tracer, first_row, last_row, strips, costs));
}

}  // namespace orv::cluster
