// The screen-appearance settings the facility keeps for every form, and the mouse pointer
// shapes a form or a control may ask for.
#pragma once

#include <cstddef>

namespace orv::screen {

// Each setting's number is its place among the facility's settings.
enum class Appearance : std::size_t {
  AccessKey = 0,          // access keys and one-row default button captions
  ButtonCaption = 4,      // command button captions
  DesktopBackground = 5,  // the desktop behind the forms
  DesktopText = 6,
  DesktopFill = 7,         // the desktop's fill character, a code page 437 byte
  DisabledText = 8,        // the text of a disabled control
  CaptionBackground = 16,  // the active form's caption row
  CaptionText = 17,
};
inline constexpr std::size_t kAppearanceCount = 18;

// Inherit takes the container's shape (the form's, at the top), which is the cell in
// inverted colours when no one asks for another.
enum class Pointer { Inherit = 0, Face = 4, Sun = 5 };

}  // namespace orv::screen
