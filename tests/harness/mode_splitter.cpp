#include "mode_splitter.h"

#include <algorithm>
#include <cstdlib>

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

void ModeSplitter::emit(char c, std::string& out) {
  out += c;
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x80 && b < 0xC0 && !last_char_.empty())
    last_char_ += c;  // the rest of a UTF-8 character
  else if (b >= 0x20 && b != 0x7F)
    last_char_ = c;
  else
    last_char_.clear();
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
      emit(c, out);
    }
    return;
  }
  const bool private_mode = held_.size() >= 3 && held_[2] == '?';
  bool fits = (held_.size() == 1 && c == '[') || (held_.size() == 2 && (c == '?' || is_param(c))) ||
              (held_.size() >= 3 && held_.size() < kMaxHeld && is_param(c));
  // "CSI n b" repeats the last character n times; libvterm 0.1 mishandles a repeat that
  // ends one column before the right margin, so it is expanded here.
  if (!fits && c == 'b' && held_.size() >= 3 && !private_mode && !last_char_.empty()) {
    const std::string params = held_.substr(2);
    const int n = params.empty() ? 1 : std::max(1, std::atoi(params.c_str()));
    const std::string ch = last_char_;
    held_.clear();
    for (int i = 0; i < n && i < 1000; ++i) out += ch;
    return;
  }
  const bool csi_final = held_.size() >= 2 && c >= 0x40 && c <= 0x7E;
  if (csi_final && !(private_mode && (c == 'h' || c == 'l'))) {
    out += held_;
    out += c;  // a sequence's last byte is not a character shown
    held_.clear();
    return;
  }
  if (fits) {
    held_ += c;
    return;
  }
  std::string_view params = std::string_view(held_).substr(std::min<size_t>(held_.size(), 3));
  if (private_mode && (c == 'h' || c == 'l')) {
    out += split_modes(params, c);
    held_.clear();
    return;
  }
  out += held_;
  held_.clear();
  step(c, out);  // c may itself start the next sequence
}

}  // namespace orv::test
