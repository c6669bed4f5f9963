// The Slurm executor: one job array per run, submitted with `sbatch --parsable --array`,
// watched with `scontrol show job -o`, cancelled with `scancel`, every command under a time
// limit (trace/timed_command.h), with SLURM_CONF set when the settings name a configuration
// file. The run's folder, argument files, job script and logs are every batch engine's
// (batch_files.h); Slurm's commands, states and job records are here alone.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/batch_files.h"
#include "cluster/executor.h"
#include "trace/timed_command.h"

namespace orv::cluster {

struct SlurmOptions {
  std::string slurm_conf;  // empty: the system's (or SLURM_CONF as the panel got it)
  std::string partition;   // empty: sbatch's own choice
  int cpus = 1;
  std::string time_limit;  // empty: the partition's
  std::string run_folder;  // absolute
  std::string work_dir;    // absolute: the tasks' working directory
  std::string tag;         // names this run's files in the run folder
};

// How long each Slurm command may take. A controller that is down makes sbatch, squeue and
// scancel retry for about 9 s; `scontrol ping` answers at once.
inline constexpr std::chrono::milliseconds kPingLimit{5000};
inline constexpr std::chrono::milliseconds kCommandLimit{15000};
// How long a command waits before munge's socket is looked at, and then how often.
inline constexpr std::chrono::milliseconds kMungeLookAfter{1500};

// The environment variable in which Slurm gives a task of an array its index.
inline constexpr std::string_view kTaskIndexVariable = "SLURM_ARRAY_TASK_ID";
// And the one in which it counts how often the task was requeued.
inline constexpr std::string_view kRestartVariable = "SLURM_RESTART_COUNT";

// Why a requeued task waits, as the user is told.
inline constexpr std::string_view kRequeueHold = "held by Slurm after a requeue, about 2 minutes";

// The first line of what went wrong with a Slurm command: without munge Slurm's first line
// is advice about munged's threads, so the line that says munge failed goes first.
std::string slurm_reason(const trace::CommandAnswer& answer);

// What a Slurm command's failure is, for the user, its name said once: "sbatch: error: ...".
std::string command_reason(std::string_view name, const trace::CommandAnswer& answer);

// One record of `scontrol show job -o`: the value of each Key=value field the run reads.
std::map<std::string, std::string> job_fields(std::string_view line);
// The task indexes an ArrayTaskId value names ("3", "0-7", "1,3,5-6", "0-7%2").
std::vector<int> task_indexes(std::string_view value);
// A task's state from its record's fields.
TaskStatus task_status(const std::map<std::string, std::string>& fields);
// Reads every record of the answer into the states of the tasks it names (indexes past the
// end are ignored); false when the answer holds no record of the array.
bool read_job_records(std::string_view answer, std::vector<TaskStatus>& states);

class SlurmExecutor : public Executor {
 public:
  explicit SlurmExecutor(SlurmOptions options);

  std::string ready() override;
  bool submit(const std::vector<TaskArguments>& tasks, std::string* why) override;
  bool poll(std::vector<TaskStatus>& states, std::string* why) override;
  bool cancel(std::string* why) override;
  std::string output(std::size_t task, std::size_t cap) const override;
  std::string output_since(std::size_t task, std::size_t* offset, std::size_t cap,
                           bool* anew) const override {
    return files_.log_since(task, offset, cap, anew);
  }
  void clean_up() override;
  std::string describe() const override;
  std::string name() const override { return "Slurm"; }
  std::vector<int> node_cpus() override;
  std::optional<TaskEnd> task_end(std::size_t task) const override { return files_.task_end(task); }
  std::string job() const override { return job_id_; }
  std::string folder() const override { return files_.folder(); }
  bool attach(const std::string& job, std::size_t count, const std::string& folder,
              std::string* why) override;
  void interrupt() override { interrupted_ = true; }
  bool keep_record(std::string_view bytes, std::string* why) override {
    return files_.write_record(bytes, why);
  }

  // The arguments sbatch is given for a run of `count` tasks.
  std::vector<std::string> sbatch_arguments(std::size_t count) const;
  const BatchFiles& files() const { return files_; }
  const std::string& job_id() const { return job_id_; }

 private:
  // A Slurm command under its time limit, with the settings' configuration file.
  trace::CommandAnswer command(const std::vector<std::string>& argv,
                               std::chrono::milliseconds limit) const;

  SlurmOptions o_;
  BatchFiles files_;
  std::string job_id_;
  // Commands may run beside the view; interrupt() stops the one that is out.
  std::atomic<bool> interrupted_{false};
};

}  // namespace orv::cluster
