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
// The text of a box about a file that could not be read or written, from the reason
// persist gave ("Cannot write NAME: REASON"): "Cannot write NAME:" first, the reason on a
// row of its own, then, when `kept`, "The file on disk is unchanged.". A name or reason too
// long for a few rows is shortened to its start, "..." and its end (where a file name is),
// so the reason and the last row always show.
std::string file_message(std::string_view error, std::string_view name, bool kept);
// A warning about a file that could not be written: the beep and that text, title WARNING.
void warn_unwritten(screen::Facility& ui, std::string_view error, std::string_view name);

// The start of the text, "..." and its end, in at most `most` bytes (most >= 8); a text
// that fits is returned as it is. UTF-8 characters are never cut apart.
std::string shortened(std::string_view text, std::size_t most);
// A file name as every message about a file shows it: shortened to what takes at most two
// rows of a box, so the reason after it stays in view.
std::string shortened_name(std::string_view name);
// The text with the first `name` in it shown as shortened_name shows it.
std::string name_shown_in(std::string_view text, std::string_view name);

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
