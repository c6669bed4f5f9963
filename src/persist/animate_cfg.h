// The animation setting, kept in a file of its own in the working directory, ANIMATE.CFG:
// one "key=value" line each, ended by CR LF, in a fixed order. Off (the default) traces one
// picture per scene, as always; on traces the frames of a clock range. It is read at each
// RAYTRACE, when the animation form opens and when the player starts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::persist {

inline constexpr std::string_view kAnimateFileName = "ANIMATE.CFG";

struct AnimationSettings {
  bool on = false;  // false: one picture per scene, as always
  int first_frame = 1, last_frame = 12;
  std::string first_clock = "0", last_clock = "1";  // decimal numbers, passed as written
  // A subset of the frames to render; both empty: every frame. The frames keep their numbers.
  std::string subset_first, subset_last;
  bool cyclic = false;  // the last frame comes just before the first again
  int rate = 12;        // frames a second, for the player and the video

  bool operator==(const AnimationSettings&) const = default;
};

inline constexpr int kMostFrame = 999999;
inline constexpr int kMostRate = 60;

// The file's bytes for the settings.
std::string compose_animation(const AnimationSettings& settings);

// The settings a file holds, or nullopt with what is wrong with it in `*error`: a line that
// is not "key=value", an unknown or repeated key, a value out of its range, or values that
// do not go together (a last frame not after the first, a subset outside the frames).
std::optional<AnimationSettings> parse_animation(std::string_view bytes, std::string* error);

// What is wrong with one value the user typed, empty when it is fine: the checks the file's
// reader makes of each value alone, so the form refuses what the file could not hold.
std::string check_animation_value(std::string_view key, std::string_view value);

// What is wrong with values that are each fine but do not go together; empty when nothing.
std::string check_animation(const AnimationSettings& settings);

// The settings of the working directory's file. No file: the defaults (off), no error. A
// file that cannot be read or is damaged: the defaults and the reason in `*error`.
AnimationSettings read_animation(const std::filesystem::path& file, std::string* error);

// Writes the file atomically; false with the reason in `*error`.
bool write_animation(const std::filesystem::path& file, const AnimationSettings& settings,
                     std::string* error);

}  // namespace orv::persist
