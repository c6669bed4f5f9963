/*
 * Turns the cluster settings into the text of their file and back, driven by one table that pairs
 * each key with a function giving its field as text and one storing text into it. The store
 * functions check nothing themselves, so a value from the form goes through check_cluster_value
 * first, and the file's parser is handed the same check. Writing parses its own output before
 * touching the file, so the reader's rules also decide what may be written.
 */
#include "persist/cluster_cfg.h"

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
using Key = SettingsKey<ClusterSettings>;

struct EngineRow {
  Engine engine;
  std::string_view name;
};
// Serves both directions, name to engine and engine to name. The first row is also engine_name's
// answer for an engine that is not in the table, so Local has to stay first.
constexpr EngineRow kEngines[] = {{Engine::Local, "local"}, {Engine::Slurm, "slurm"}};

// The match is exact, so "Slurm" gives null; a caller must test the result unless the name has
// already been checked.
const EngineRow* engine_row(std::string_view name) {
  for (const EngineRow& row : kEngines)
    if (row.name == name) return &row;
  return nullptr;
}

// A store function expects a value that check_cluster_value has passed: the one for "where"
// dereferences engine_row's answer, which is null for an unknown name. A new key whose values are
// restricted needs its own branch in that check, or any text without control characters is
// accepted.
const std::vector<Key>& keys() {
  static const std::vector<Key> k = {
      {"where", [](const ClusterSettings& s) { return std::string(engine_name(s.engine)); },
       [](ClusterSettings& s, std::string_view v) { s.engine = engine_row(v)->engine; }},
      {"slurm_conf", [](const ClusterSettings& s) { return s.slurm_conf; },
       [](ClusterSettings& s, std::string_view v) { s.slurm_conf = v; }},
      {"partition", [](const ClusterSettings& s) { return s.partition; },
       [](ClusterSettings& s, std::string_view v) { s.partition = v; }},
      {"cpus", [](const ClusterSettings& s) { return std::to_string(s.cpus); },
       [](ClusterSettings& s, std::string_view v) { s.cpus = whole(v); }},
      {"time_limit", [](const ClusterSettings& s) { return s.time_limit; },
       [](ClusterSettings& s, std::string_view v) { s.time_limit = v; }},
      {"bands",
       [](const ClusterSettings& s) {
         return s.bands == kAutoBands ? std::string(kAutoBandsText) : std::to_string(s.bands);
       },
       [](ClusterSettings& s, std::string_view v) {
         // kAutoBands is 0, below the smallest count the check accepts, so a typed "0" is refused
         // and cannot pass for auto.
         s.bands = v == kAutoBandsText ? kAutoBands : whole(v);
       }},
      {"run_folder", [](const ClusterSettings& s) { return s.run_folder; },
       [](ClusterSettings& s, std::string_view v) { s.run_folder = v; }},
  };
  return k;
}

// Nothing, or names of letters, digits, '_', '.' and '-' between commas, none empty.
bool is_name_list(std::string_view value) {
  if (value.empty()) return true;
  // True while the last character read belongs to a name. A comma is accepted only then, which
  // refuses ",a" and "a,,b"; "a," fails at the end because its comma has cleared the flag.
  bool in_name = false;
  for (const char c : value) {
    const bool name_char = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) ||
                           c == '_' || c == '.' || c == '-';
    if (c == ',' && in_name)
      in_name = false;
    else if (name_char)
      in_name = true;
    else
      return false;
  }
  return in_name;
}

// Slurm's forms of a time limit: no limit (nothing, UNLIMITED, INFINITE), minutes with up
// to two more fields of one or two digits (M, M:S, H:M:S), or days, '-', hours and up to two
// more such fields (D-H, D-H:M, D-H:M:S).
bool is_time_limit(std::string_view value) {
  if (value.empty() || value == "UNLIMITED" || value == "INFINITE") return true;
  auto fields = [](std::string_view& rest) {
    // At most two fields are taken: in "1:2:3:4" the rest is still ":4" after the loop, so the
    // value is refused.
    for (int i = 0; i < 2 && !rest.empty() && rest.front() == ':'; ++i) {
      rest.remove_prefix(1);
      if (!take_digits(rest, 1, 2)) return false;
    }
    return rest.empty();
  };
  std::string_view rest = value;
  // For "1-12:30" the days are "1", the hours take "12" from the rest, and the loop above takes
  // ":30", leaving nothing.
  if (const std::size_t dash = value.find('-'); dash != std::string_view::npos) {
    std::string_view days = value.substr(0, dash);
    if (!only_digits(days, 4)) return false;
    rest.remove_prefix(dash + 1);
    return take_digits(rest, 1, 2) && fields(rest);
  }
  return take_digits(rest, 1, 6) && fields(rest);
}

std::string check_count(std::string_view value, int most, std::string_view what) {
  if (!is_whole_between(value, 5, 1, most))
    return std::string(what) + " must be a whole number from 1 to " + std::to_string(most);
  return {};
}

}  // namespace

std::string check_cluster_value(std::string_view key, std::string_view value) {
  // Comes before the key is looked at because the file has one value per line: a CR or LF inside a
  // value would split it. For slurm_conf this is the only check.
  if (has_control(value)) return std::string(key) + " holds a control character";
  if (key == "where") {
    if (!engine_row(value)) return "where must be local or slurm";
  } else if (key == "partition") {
    if (!is_name_list(value))
      return "A partition is named by letters, digits, '_', '.' and '-', several by commas";
  } else if (key == "cpus") {
    return check_count(value, kMostCpus, "CPUs per task");
  } else if (key == "bands") {
    if (value == kAutoBandsText) return {};
    // Only whether the check failed matters here; its own message would not mention auto.
    if (!check_count(value, kMostBands, "").empty())
      return "Bands per scene must be auto or a whole number from 1 to " +
             std::to_string(kMostBands);
  } else if (key == "time_limit") {
    // Slurm's forms: minutes, minutes:seconds, hours:minutes:seconds, days-hours,
    // days-hours:minutes, days-hours:minutes:seconds, or no limit.
    if (!is_time_limit(value)) return "A time limit is minutes, H:MM:SS or D-HH:MM:SS";
  } else if (key == "run_folder") {
    if (value.empty()) return "The run folder must be named";
    // sbatch reads '%' and '\' in a log's name as patterns of its own.
    if (value.find_first_of("%\\") != std::string_view::npos)
      return "The run folder's name cannot hold '%' or '\\'";
  }
  return {};
}

std::string_view engine_name(Engine engine) {
  for (const EngineRow& row : kEngines)
    if (row.engine == engine) return row.name;
  return kEngines[0].name;
}

std::string set_cluster_value(ClusterSettings& settings, std::string_view key,
                              std::string_view value) {
  const Key* known = nullptr;
  for (const Key& k : keys())
    if (k.name == key) known = &k;
  if (!known) return "unknown key " + std::string(key);
  // Checking before storing keeps the settings unchanged on a refusal.
  if (std::string why = check_cluster_value(key, value); !why.empty()) return why;
  known->store(settings, value);
  return {};
}

std::string compose_cluster(const ClusterSettings& settings) {
  return compose_settings(keys(), settings);
}

std::optional<ClusterSettings> parse_cluster(std::string_view bytes, std::string* error) {
  return parse_settings(keys(), bytes, check_cluster_value, error);
}

ClusterSettings read_cluster(const std::filesystem::path& file, std::string* error) {
  return read_settings(file, parse_cluster, error);
}

bool write_cluster(const std::filesystem::path& file, const ClusterSettings& settings,
                   std::string* error) {
  const std::string bytes = compose_cluster(settings);
  std::string why;
  // Catches fields set directly rather than through set_cluster_value: cpus of 0 composes to text
  // the reader refuses, and the old file stays.
  if (!parse_cluster(bytes, &why)) {
    if (error) *error = "Cannot write " + file.string() + ": " + why;
    return false;
  }
  return replace_file(file, bytes, error);
}

}  // namespace orv::persist
