// What a submitted run leaves beside its tasks so that it outlives the panel that sent it:
// the settings it went with, where it runs, the job, the plan (every scene, band and task's
// arguments) and each scene's picture as it was before the run. A panel that ends while the
// tasks still run leaves the record and the tasks behind; the next panel started in that
// working directory reads it, watches the run again or cancels it, and stitches and reports
// it as the panel that submitted it would have.
//
// The record is outside data when it is read: a line per item, fields apart by one blank,
// each field's bytes outside '!'..'~' and '%' written as "%XX"; every field is checked, and
// anything wrong gives the reason, never a run.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/plan.h"
#include "persist/cluster_cfg.h"
#include "trace/record.h"

namespace orv::cluster {

// The most a record may hold.
inline constexpr std::size_t kMostRecordBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMostRecordTasks = 4096;
// The name a record ends with in the run folder.
inline constexpr std::string_view kRecordSuffix = ".run";

struct RunRecord {
  persist::ClusterSettings settings;  // the run folder in it absolute
  std::string work_dir;               // absolute: where the tasks run
  std::string tag;                    // names the run's files
  std::string job;                    // the engine's name of the work ("123" for Slurm)
  std::chrono::system_clock::time_point submitted;
  RunPlan plan;
  std::vector<trace::FileIdentity> pictures_before;  // one per scene
};

std::string compose_record(const RunRecord& record);
// The record the bytes hold, or nullopt with what is wrong in `*why`.
std::optional<RunRecord> parse_record(std::string_view bytes, std::string* why);

// The records in a run folder and its folders one level down (a run's files may have a
// folder of their own), by name, sorted.
std::vector<std::string> find_records(const std::string& run_folder);

// A lock on a run's record, held by the panel that watches the run, so that another panel
// started in the same folder meanwhile leaves the run alone. It goes with its process,
// however that ends (SIGKILL included), and then the run is free to be taken up.
class RecordLock {
 public:
  // The lock on an open record file; nullopt when another process holds it.
  static std::optional<RecordLock> take(int fd);
  // Opens the record (no link followed) and takes its lock; nullopt when it cannot be
  // opened or another process holds it.
  static std::optional<RecordLock> take(const std::string& file);
  RecordLock(RecordLock&& other) noexcept;
  RecordLock& operator=(RecordLock&& other) noexcept;
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  ~RecordLock();

 private:
  explicit RecordLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Reads a record file: a regular file of this user's, no link, within kMostRecordBytes;
// nullopt with the reason.
std::optional<RunRecord> read_record(const std::string& file, std::string* why);

}  // namespace orv::cluster
