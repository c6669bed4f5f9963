// What a submitted run leaves in its own folder so that it outlives the panel that sent it:
// the settings it went with, where it runs, its own folder (where its job script, argument
// files, logs and end files are), the job, the plan (every scene with the picture type and
// size its bands must have, every band and task's arguments, whose band pictures each
// attempt names after the tag, each frame task's frames) and each scene's picture as it was
// before the run, and for an animation each frame's number, picture and identity before it.
// A panel that ends while the tasks still run leaves the record and the tasks behind; the
// next panel started in that working directory reads it, watches the run again or cancels
// it, and stitches and reports it as the panel that submitted it would have.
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
inline constexpr std::size_t kMostRecordFrames = std::size_t{1} << 16;  // of all its scenes
inline constexpr int kMostRecordFrameNumber = 1 << 24;
// The name a record ends with in its run's own folder.
inline constexpr std::string_view kRecordSuffix = ".run";

struct RunRecord {
  persist::ClusterSettings settings;  // the run folder in it absolute
  std::string work_dir;               // absolute: where the tasks run
  std::string tag;                    // names the run's files
  std::string folder;                 // absolute, real: the run's own folder, the record's
  std::string job;                    // the engine's name of the work ("123" for Slurm)
  std::chrono::system_clock::time_point submitted;
  RunPlan plan;
  std::vector<trace::FileIdentity> pictures_before;  // one per scene
  // One per scene: an animation's frames as they were before the run (each plain file name
  // in the working directory, named as the scene's frames are), nothing for a still. Read
  // back, each animated scene of the plan has the same frames, not looked at.
  std::vector<std::optional<trace::FrameList>> frames_before;
};

std::string compose_record(const RunRecord& record);
// The record the bytes hold, or nullopt with what is wrong in `*why`.
std::optional<RunRecord> parse_record(std::string_view bytes, std::string* why);

// The records of the runs in a run folder, by name, sorted: each in a run's own folder, one
// level down. The run folder is taken only when no one else can steer what is in it, and a
// run's folder only as the user's own private one (a folder, not a link, owned by the user,
// mode 0700): the folders of other users' runs in a shared run folder are not looked into.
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

// Reads a record file: a regular file of this user's, no link, within kMostRecordBytes,
// which names the folder it is in as the run's own; nullopt with the reason.
std::optional<RunRecord> read_record(const std::string& file, std::string* why);

}  // namespace orv::cluster
