// The settings files of the working directory (CLUSTER.CFG, ANIMATE.CFG) in one format: one
// "key=value" line each, CR LF, every key once, in the order of the settings' key table.
// Each file gives its table and its check of one value; reading, writing and the reasons a
// damaged file is refused are the same for all of them.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "persist/atomic_file.h"

namespace orv::persist {

// One key of a settings file: its name, the value's text, and how a checked value is stored.
template <class Settings>
struct SettingsKey {
  std::string_view name;
  std::string (*text)(const Settings&);
  void (*store)(Settings&, std::string_view);
};

// What is wrong with one value of a key, empty when it is fine.
using ValueCheck = std::string (*)(std::string_view key, std::string_view value);

template <class Settings>
std::string compose_settings(const std::vector<SettingsKey<Settings>>& keys,
                             const Settings& settings) {
  std::string out;
  for (const SettingsKey<Settings>& k : keys) {
    out += k.name;
    out += '=';
    out += k.text(settings);
    out += "\r\n";
  }
  return out;
}

// The settings the bytes hold, or nullopt with the first thing wrong ("line 3: ...") in
// `*error`: a line that is not "key=value", an unknown or repeated key, a value the check
// refuses, a key with no line. A line may end in LF alone.
template <class Settings>
std::optional<Settings> parse_settings(const std::vector<SettingsKey<Settings>>& keys,
                                       std::string_view bytes, ValueCheck check,
                                       std::string* error) {
  Settings s;
  std::set<std::string_view> seen;
  int line_number = 0;
  auto fail = [&](const std::string& why) -> std::optional<Settings> {
    if (error) *error = (line_number > 0 ? "line " + std::to_string(line_number) + ": " : "") + why;
    return std::nullopt;
  };
  while (!bytes.empty()) {
    ++line_number;
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("not key=value");
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    const SettingsKey<Settings>* known = nullptr;
    for (const SettingsKey<Settings>& k : keys)
      if (k.name == key) known = &k;
    if (!known) return fail("unknown key " + std::string(key));
    if (!seen.insert(known->name).second) return fail(std::string(key) + " given twice");
    if (std::string why = check(key, value); !why.empty()) return fail(why);
    known->store(s, value);
  }
  line_number = 0;
  for (const SettingsKey<Settings>& k : keys)
    if (!seen.contains(k.name)) return fail("no " + std::string(k.name) + " line");
  return s;
}

// The settings of a file. No file: the defaults, no error. A file that cannot be read or is
// damaged: the defaults and the reason in `*error`.
template <class Settings>
Settings read_settings(const std::filesystem::path& file,
                       std::optional<Settings> (*parse)(std::string_view, std::string*),
                       std::string* error) {
  if (error) error->clear();
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return {};
  std::string why;
  const std::optional<std::string> bytes = read_settings_file(file, &why);
  if (!bytes) {
    if (error) *error = why;
    return {};
  }
  std::optional<Settings> s = parse(*bytes, &why);
  if (!s) {
    if (error) *error = file.string() + " is damaged (" + why + ")";
    return {};
  }
  return *s;
}

}  // namespace orv::persist
