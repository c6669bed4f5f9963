#include "shell/ray.h"

#include <cmath>

#include "shell/messages.h"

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

long round_half_even(double value) { return std::lrint(value); }

}  // namespace orv::shell
