#include "mode_splitter.h"

#include <algorithm>

namespace orv::test {

namespace {

constexpr char kEsc = '\x1b';
// A mode list longer than this is not what any program sends; let it through as it is.
constexpr size_t kMaxHeld = 64;

bool is_param(char c) { return (c >= '0' && c <= '9') || c == ';'; }

// "\e[?a;b;ch" -> "\e[?ah\e[?bh\e[?ch", given the parameters "a;b;c" and the final h or l.
std::string split_modes(std::string_view params, char final) {
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t end = params.find(';', start);
    std::string_view mode = params.substr(start, end - start);
    if (!mode.empty()) out.append("\x1b[?").append(mode).push_back(final);
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

}  // namespace

std::string ModeSplitter::process(std::string_view in) {
  std::string out;
  out.reserve(in.size() + held_.size());
  for (char c : in) step(c, out);
  return out;
}

std::string ModeSplitter::flush() {
  std::string out;
  out.swap(held_);
  return out;
}

void ModeSplitter::step(char c, std::string& out) {
  if (held_.empty()) {
    if (c == kEsc) {
      held_ = c;
    } else {
      out += c;
    }
    return;
  }
  bool fits = (held_.size() == 1 && c == '[') || (held_.size() == 2 && c == '?') ||
              (held_.size() >= 3 && held_.size() < kMaxHeld && is_param(c));
  if (fits) {
    held_ += c;
    return;
  }
  std::string_view params = std::string_view(held_).substr(std::min<size_t>(held_.size(), 3));
  if (held_.size() >= 3 && (c == 'h' || c == 'l') && params.find(';') != std::string_view::npos) {
    out += split_modes(params, c);
    held_.clear();
    return;
  }
  out += held_;
  held_.clear();
  step(c, out);  // c may itself start the next sequence
}

}  // namespace orv::test
