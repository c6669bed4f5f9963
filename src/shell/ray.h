// The program's conventions for message boxes: the confirmation before a file is
// overwritten, warnings with their beep, and help boxes.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "screen/facility.h"

namespace orv::shell {

// Sounds the beep, then shows the message box and answers its code (1 OK, 2 Cancel) as a
// single-precision number.
float BeepBox(screen::Facility& ui, std::string_view text, int type, std::string_view title);

// Asks "File already exists! Overwrite?" (OK and Cancel, Cancel first) through BeepBox; true
// only when the rounded answer is 1.
bool confirm_overwrite(screen::Facility& ui);

// A warning or refusal: the beep, then a box with OK only.
void warn(screen::Facility& ui, std::string_view text, std::string_view title);
// A success notice: a box with OK only, no beep.
void notify(screen::Facility& ui, std::string_view text, std::string_view title);

// Builds a help text from groups of lines: lines joined by CR LF, one more CR LF (an empty
// line) between groups, nothing after the last line.
std::string help_text(std::initializer_list<std::initializer_list<std::string_view>> groups);
// Shows a help text in a box with OK only, without a beep.
void show_help(screen::Facility& ui, std::string_view text, std::string_view title);

// A whole number as text: one blank before it when zero or more, "-" when negative.
std::string number_text(long value);
// Rounds to the nearest whole number, a half going to the even neighbour.
long round_half_even(double value);

}  // namespace orv::shell
