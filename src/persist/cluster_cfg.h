// Where RAYTRACE runs, kept in a file of its own in the working directory, CLUSTER.CFG:
// one "key=value" line each, ended by CR LF, in a fixed order. The panel's other files keep
// their fixed formats; this one is read at each RAYTRACE and when the cluster form opens.
// The format is here alone: the cluster form fills a settings record value by value through
// set_cluster_value and has write_cluster check and write it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::persist {

inline constexpr std::string_view kClusterFileName = "CLUSTER.CFG";

// The engine RAYTRACE goes to, named in the file by its "where" value.
enum class Engine { Local, Slurm };

struct ClusterSettings {
  Engine engine = Engine::Local;  // Local: this machine, as always
  // Slurm's rows.
  std::string slurm_conf;  // Slurm's configuration file; empty: the system's
  std::string partition;   // empty: sbatch's own choice (SBATCH_PARTITION, the default)
  // Every engine's rows.
  int cpus = 1;            // CPUs per task, and the tracer's threads
  std::string time_limit;  // Slurm's time format; empty: the partition's limit
  int bands = 1;           // bands per scene; 1: the whole scene in one task; kAutoBands: "auto"
  std::string run_folder = "cluster-runs";  // where argument files and logs go

  bool operator==(const ClusterSettings&) const = default;
};

inline constexpr int kMostCpus = 1024;
inline constexpr int kMostBands = 64;
// "auto": as many bands as the cluster runs tasks at once, cut where their work balances.
inline constexpr int kAutoBands = 0;
inline constexpr std::string_view kAutoBandsText = "auto";

// The file's bytes for the settings.
std::string compose_cluster(const ClusterSettings& settings);

// The settings a file holds, or nullopt with what is wrong with it in `*error`: a line
// that is not "key=value", an unknown or repeated key, a value out of its range.
std::optional<ClusterSettings> parse_cluster(std::string_view bytes, std::string* error);

// What is wrong with one value the user typed, empty when it is fine: the checks the file's
// reader makes, so the form refuses what the file could not hold.
std::string check_cluster_value(std::string_view key, std::string_view value);

// Checks a value as the file's key names it and stores it in the settings; what is wrong with
// it when it cannot be stored (the settings then unchanged).
std::string set_cluster_value(ClusterSettings& settings, std::string_view key,
                              std::string_view value);

// The file's "where" value for an engine: "local", "slurm".
std::string_view engine_name(Engine engine);

// The settings of the working directory's file. No file: the defaults, no error. A file that
// cannot be read or is damaged: the defaults (this machine) and the reason in `*error`.
ClusterSettings read_cluster(const std::filesystem::path& file, std::string* error);

// Checks every value of the settings as the file's reader would, then writes the file
// atomically; false with the reason in `*error`, the file untouched.
bool write_cluster(const std::filesystem::path& file, const ClusterSettings& settings,
                   std::string* error);

}  // namespace orv::persist
