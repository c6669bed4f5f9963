#include "trace/error_line.h"

#include "trace/povray.h"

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

namespace povray {

std::string parse_error(std::string_view output) {
  std::string_view first_plain;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find("Parse Error") != std::string_view::npos) {
      const std::optional<SceneLine> at = scene_line(line);
      if (at && at->text.find("Parse Error") != std::string::npos)
        return "Parse Error at line " + std::to_string(at->line);
      if (first_plain.empty() && line.starts_with("Parse Error")) first_plain = line;
    }
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return std::string(first_plain.substr(0, 120));
}

}  // namespace povray

}  // namespace orv::trace
