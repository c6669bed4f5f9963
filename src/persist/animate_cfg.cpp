/*
 * Turns the animation settings into key=value text and back, and decides which values are allowed.
 * Reading goes through parse_animation, which has each value checked alone and then the settings
 * checked together. One key table serves both composing and parsing, so the two directions share
 * the same names. Writing checks nothing, so a caller must bring settings that have already
 * passed, as the animation form does by parsing its own text first.
 */
#include "persist/animate_cfg.h"

#include <charconv>
#include <set>
#include <system_error>
#include <vector>

#include "persist/atomic_file.h"
#include "persist/settings_file.h"
#include "persist/value_forms.h"

namespace orv::persist {
namespace {

// The keys in file order, with what each holds.
using Key = SettingsKey<AnimationSettings>;

std::string yes_no(bool b) { return b ? "yes" : "no"; }

// Each entry pairs a key with a getter and a setter. The setters judge nothing: any text but "on"
// or "yes" counts as false, and whole() gets the text as it is, so values must pass
// check_animation_value first.
const std::vector<Key>& keys() {
  using S = AnimationSettings;
  static const std::vector<Key> k = {
      {"animate", [](const S& s) { return std::string(s.on ? "on" : "off"); },
       [](S& s, std::string_view v) { s.on = v == "on"; }},
      {"first_frame", [](const S& s) { return std::to_string(s.first_frame); },
       [](S& s, std::string_view v) { s.first_frame = whole(v); }},
      {"last_frame", [](const S& s) { return std::to_string(s.last_frame); },
       [](S& s, std::string_view v) { s.last_frame = whole(v); }},
      {"first_clock", [](const S& s) { return s.first_clock; },
       [](S& s, std::string_view v) { s.first_clock = v; }},
      {"last_clock", [](const S& s) { return s.last_clock; },
       [](S& s, std::string_view v) { s.last_clock = v; }},
      {"subset_first", [](const S& s) { return s.subset_first; },
       [](S& s, std::string_view v) { s.subset_first = v; }},
      {"subset_last", [](const S& s) { return s.subset_last; },
       [](S& s, std::string_view v) { s.subset_last = v; }},
      {"cyclic", [](const S& s) { return yes_no(s.cyclic); },
       [](S& s, std::string_view v) { s.cyclic = v == "yes"; }},
      {"rate", [](const S& s) { return std::to_string(s.rate); },
       [](S& s, std::string_view v) { s.rate = whole(v); }},
  };
  return k;
}

// An empty result means the value is fine. Empty text passes only for the subset's ends, where it
// stands for no subset.
std::string check_frame(std::string_view value, std::string_view what, bool may_be_empty) {
  if (may_be_empty && value.empty()) return {};
  if (!is_whole_between(value, 6, 0, kMostFrame))
    return std::string(what) + " must be a whole number from 0 to " + std::to_string(kMostFrame);
  return {};
}

}  // namespace

// Returns the reason for refusal, or an empty string if the value may be used. A key without a
// branch here is refused only for control characters.
std::string check_animation_value(std::string_view key, std::string_view value) {
  // Tested before the key is looked at, since values are joined into lines and a line break inside
  // one would start another.
  if (has_control(value)) return std::string(key) + " holds a control character";
  if (key == "animate") {
    if (value != "on" && value != "off") return "animate must be on or off";
  } else if (key == "cyclic") {
    if (value != "yes" && value != "no") return "cyclic must be yes or no";
  } else if (key == "first_frame") {
    return check_frame(value, "The first frame", false);
  } else if (key == "last_frame") {
    return check_frame(value, "The last frame", false);
  } else if (key == "subset_first") {
    return check_frame(value, "The subset's first frame", true);
  } else if (key == "subset_last") {
    return check_frame(value, "The subset's last frame", true);
  } else if (key == "first_clock" || key == "last_clock") {
    // The tracer reads a plain decimal number; nothing else goes on its command line.
    if (!is_decimal(value, 9))
      return std::string(key == "first_clock" ? "The first clock" : "The last clock") +
             " must be a decimal number such as 0, 1 or -2.5";
  } else if (key == "rate") {
    if (!is_whole_between(value, 2, 1, kMostRate))
      return "The rate must be a whole number of frames a second from 1 to " +
             std::to_string(kMostRate);
  }
  return {};
}

// Expects values that passed singly, because the subset's texts are converted here. The clocks are
// not compared, so a range from 1 down to 0 passes.
std::string check_animation(const AnimationSettings& s) {
  // Equal numbers are refused too, so a run has at least two frames.
  if (s.last_frame <= s.first_frame) return "The last frame must come after the first";
  if (s.subset_first.empty() != s.subset_last.empty())
    return "A subset needs both its first and its last frame, or neither";
  // Both ends are filled here, as a half-filled subset was turned away above.
  if (!s.subset_first.empty()) {
    const int from = whole(s.subset_first), to = whole(s.subset_last);
    if (from > to) return "The subset's last frame must not come before its first";
    // Both ends are inclusive: with frames 1 to 30, a subset of 30 to 30 passes and 5 to 31 does
    // not.
    if (from < s.first_frame || to > s.last_frame)
      return "The subset must lie within frames " + std::to_string(s.first_frame) + " to " +
             std::to_string(s.last_frame);
  }
  return {};
}

std::string compose_animation(const AnimationSettings& settings) {
  return compose_settings(keys(), settings);
}

std::optional<AnimationSettings> parse_animation(std::string_view bytes, std::string* error) {
  std::optional<AnimationSettings> s = parse_settings(keys(), bytes, check_animation_value, error);
  if (!s) return s;
  // Reached only when every value was fine alone; the error may be null, in which case the reason
  // is dropped.
  if (std::string why = check_animation(*s); !why.empty()) {
    if (error) *error = why;
    return std::nullopt;
  }
  return s;
}

AnimationSettings read_animation(const std::filesystem::path& file, std::string* error) {
  return read_settings(file, parse_animation, error);
}

bool write_animation(const std::filesystem::path& file, const AnimationSettings& settings,
                     std::string* error) {
  return replace_file(file, compose_animation(settings), error);
}

}  // namespace orv::persist
