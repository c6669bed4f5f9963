#include "trace/error_line.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace orv::trace {
namespace {

constexpr std::string_view kStart = "File '";
constexpr std::string_view kLine = "' line ";
// More digits than any scene has lines would only overflow.
constexpr std::size_t kMaxDigits = 9;

bool digit(char c) { return c >= '0' && c <= '9'; }

// Longer than any scene path and message make: a line folded more often is taken as whole.
constexpr std::size_t kMostFolds = 8;

// Line ends must go before widths are measured, or a carriage return would count as a column and
// spoil the comparison with kFoldColumns.
std::string_view without_cr(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

}  // namespace

bool folded_into(std::string_view line, std::string_view next) {
  if (next.empty()) return false;
  if (line.size() == kFoldColumns) return line.back() != ' ';  // broken inside a word
  if (line.size() > kFoldColumns) return false;
  if (next.size() < 2 || next[0] != ' ' || next[1] == ' ') return false;
  const std::size_t word_end = std::min(next.find(' ', 1), next.size());
  return line.size() + word_end > kFoldColumns;  // the blank and the word did not fit
}

std::optional<SceneLine> scene_line(std::string_view m) {
  while (!m.empty() && (m.front() == ' ' || m.front() == '\t')) m.remove_prefix(1);
  while (!m.empty() && (m.back() == '\r' || m.back() == '\n')) m.remove_suffix(1);
  if (!m.starts_with(kStart)) return std::nullopt;
  // The name may hold "' line " itself only if digits and a colon never follow it.
  for (std::size_t at = m.find(kLine, kStart.size()); at != std::string_view::npos;
       at = m.find(kLine, at + 1)) {
    std::size_t p = at + kLine.size();
    const std::size_t first = p;
    while (p < m.size() && digit(m[p])) ++p;
    const std::size_t digits = p - first;
    // Nine digits at most fit an int, so stoi cannot overflow; a failed match moves the search to
    // the next "' line ".
    if (digits == 0 || digits > kMaxDigits || p >= m.size() || m[p] != ':') continue;
    const int line = std::stoi(std::string(m.substr(first, digits)));
    if (line < 1 || at == kStart.size()) continue;
    std::string_view rest = m.substr(p + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return SceneLine{std::string(m.substr(kStart.size(), at - kStart.size())), line,
                     std::string(rest)};
  }
  return std::nullopt;
}

std::optional<FoldedSceneLine> scene_line_at(std::span<const std::string_view> lines,
                                             std::size_t i) {
  if (i >= lines.size()) return std::nullopt;
  // Most lines name no scene line: told from their first bytes, before anything is made.
  const char* p = lines[i].data();
  const char* const end = p + lines[i].size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (end - p < static_cast<std::ptrdiff_t>(kStart.size()) || *p != kStart[0] ||
      std::memcmp(p, kStart.data(), kStart.size()) != 0)
    return std::nullopt;
  if (std::optional<SceneLine> at = scene_line(lines[i])) return FoldedSceneLine{*at, 1};
  std::string_view first = without_cr(lines[i]);
  while (!first.empty() && (first.front() == ' ' || first.front() == '\t')) first.remove_prefix(1);
  if (!first.starts_with(kStart)) return std::nullopt;
  std::string joined(without_cr(lines[i]));
  for (std::size_t k = i + 1; k < lines.size() && k <= i + kMostFolds; ++k) {
    if (!folded_into(without_cr(lines[k - 1]), without_cr(lines[k]))) break;
    joined += without_cr(lines[k]);
    if (std::optional<SceneLine> at = scene_line(joined)) return FoldedSceneLine{*at, k - i + 1};
  }
  return std::nullopt;
}

}  // namespace orv::trace
