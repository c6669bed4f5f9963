#include "shell/ray.h"

#include <cmath>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "base/utf8.h"
#include "shell/messages.h"
#include "trace/terminal_text.h"

namespace orv::shell {

float BeepBox(screen::Facility& ui, std::string_view text, int type, std::string_view title) {
  ui.beep();
  return static_cast<float>(ui.msgbox(text, type, title));
}

bool confirm_overwrite(screen::Facility& ui) {
  const float answer =
      BeepBox(ui, msg::kOverwrite, screen::kOkCancel + screen::kSecondButtonFirst, msg::kWarning);
  return round_half_even(answer) == screen::kAnswerOk;
}

void warn(screen::Facility& ui, std::string_view text, std::string_view title) {
  ui.beep();
  ui.msgbox(text, screen::kOkOnly, title);
}

namespace {

// Room for the name: "Cannot write ", the name and ":" take at most two rows of a box.
constexpr std::size_t kMostNameBytes = 120;
constexpr std::size_t kMostReasonBytes = 150;

}  // namespace

std::string shortened(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  constexpr std::string_view kGap = "...";
  // A third for the start, the rest for the end, where a path's file name stands.
  const std::size_t room = most - kGap.size(), head_room = room / 3;
  const std::size_t head = base::utf8::floor_to_character(text, head_room);
  const std::size_t tail_from =
      base::utf8::ceil_to_character(text, text.size() - (room - head_room));
  return std::string(text.substr(0, head)).append(kGap).append(text.substr(tail_from));
}

// Escaped first (control characters, line breaks, bytes that are no UTF-8), so a name shows
// the same in every box and never adds rows of its own.
std::string shortened_name(std::string_view name) {
  return shortened(trace::printable(name, std::string::npos), kMostNameBytes);
}

std::string name_shown_in(std::string_view text, std::string_view name) {
  const std::size_t at = name.empty() ? std::string_view::npos : text.find(name);
  if (at == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, at))
      .append(shortened_name(name))
      .append(text.substr(at + name.size()));
}

std::string file_message(std::string_view error, std::string_view name, bool kept) {
  std::string_view verb, why = error;
  for (const std::string_view v : {"Cannot write ", "Cannot read "}) {
    if (error.starts_with(v) && error.substr(v.size()).starts_with(name) &&
        error.substr(v.size() + name.size()).starts_with(": ")) {
      verb = v;
      why = error.substr(v.size() + name.size() + 2);
      break;
    }
  }
  // persist's texts are one line each: every control character in them came from a name.
  std::string text =
      verb.empty()
          ? shortened(trace::printable(error, std::string::npos), kMostNameBytes + kMostReasonBytes)
          : std::string(verb) + shortened_name(name) + ":\r\n" +
                shortened(trace::printable(why, std::string::npos), kMostReasonBytes);
  if (kept) text.append("\r\n").append(msg::kFileKept);
  return text;
}

void warn_unwritten(screen::Facility& ui, std::string_view error, std::string_view name) {
  warn(ui, file_message(error, name, true), msg::kWarning);
}

void notify(screen::Facility& ui, std::string_view text, std::string_view title) {
  ui.msgbox(text, screen::kOkOnly, title);
}

std::string help_text(std::initializer_list<std::initializer_list<std::string_view>> groups) {
  std::string text;
  for (const auto& group : groups) {
    if (!text.empty()) text += "\r\n\r\n";
    bool first = true;
    for (std::string_view line : group) {
      if (!first) text += "\r\n";
      text += line;
      first = false;
    }
  }
  return text;
}

void show_help(screen::Facility& ui, std::string_view text, std::string_view title) {
  ui.msgbox(text, screen::kOkOnly, title);
}

std::string number_text(long value) {
  // A blank stands where the minus sign would be. Built by appending: GCC 12 warns
  // (-Wrestrict) on `" " + std::string`.
  std::string text = value < 0 ? std::string() : std::string(1, ' ');
  text += std::to_string(value);
  return text;
}

// The processor's conversion rounds to nearest, ties to even, as lrint does by default; it
// spares the program the math library, which this was the only use of (300 kB resident).
long round_half_even(double value) {
#if defined(__SSE2__) && defined(__x86_64__)
  return _mm_cvtsd_si64(_mm_set_sd(value));
#else
  return std::lrint(value);
#endif
}

}  // namespace orv::shell
