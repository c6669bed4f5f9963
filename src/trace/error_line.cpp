#include "trace/error_line.h"

namespace orv::trace {
namespace {

constexpr std::string_view kStart = "File '";
constexpr std::string_view kLine = "' line ";
// More digits than any scene has lines would only overflow.
constexpr std::size_t kMaxDigits = 9;

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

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

}  // namespace orv::trace
