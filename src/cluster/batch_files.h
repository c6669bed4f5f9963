// What every batch engine's run shares, whichever scheduler takes it: the run's own folder,
// one argument file per task, the one fixed job script, a log per task, and their removal.
// No shell and no quoting anywhere: a task's arguments go, NUL-separated, into its argument
// file, which the job script reads into an argument vector and executes. An executor adds
// only its scheduler's commands, states and records (slurm_executor.h).
//
// Nobody else can steer the run's files: the run folder is refused when another user could
// rename or replace what is in it (persist/private_files.h); each run gets a new folder of
// its own in it, mode 0700, under a name no one can guess; every file is created new, never
// written through a link; logs are read only when they are regular files the user owns.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/executor.h"
#include "cluster/run_record.h"

namespace orv::cluster {

// Where a run's files go and where its tasks run.
struct BatchPlace {
  std::string run_folder;  // absolute: where each run makes its own folder
  std::string work_dir;    // absolute: the tasks' working directory
  std::string tag;         // names this run's files in the run folder
};

// The job script every task runs: it reads its arguments, NUL-separated, from the file named
// by its one argument, a dot, the task's index (which the scheduler puts in the environment
// variable `index_variable`) and ".args", and runs them; nothing is parsed by a shell. As its
// last act it writes the task's end file (".end" for ".args"): the attempt (the scheduler's
// count of requeues, in `restart_variable`, 0 without it) and the tracer's exit status, one
// line, put whole under its name by a rename. A tracer ended by a signal ends the script by it.
std::string job_script(std::string_view index_variable, std::string_view restart_variable = {});

// The end file's text read; nothing when it is not one line of two whole numbers.
std::optional<TaskEnd> read_task_end(std::string_view text);

class BatchFiles {
 public:
  BatchFiles(BatchPlace place, std::string index_variable, std::string restart_variable = {});

  // Makes the run folder when it is not there and checks that no one else can steer what is
  // in it; false with the reason. An executor asks it before anything else, so a folder
  // that will be refused is said before the scheduler is asked.
  bool check_folder(std::string* why);

  // Checks the run folder again, makes the run's own folder in it, then writes the job
  // script and each task's argument file; false with the reason.
  bool write(const std::vector<TaskArguments>& tasks, std::string* why);

  // The folder the run's files go in: its own, once write() has made it; the run folder
  // before.
  const std::string& folder() const {
    return own_folder_.empty() ? place_.run_folder : own_folder_;
  }

  std::string script_file() const;
  // What the job script is given: the argument files' names without ".<index>.args".
  std::string arguments_stem() const;
  std::string arguments_file(std::size_t task) const;
  std::string log_file(std::size_t task) const;
  std::string end_file(std::size_t task) const;
  // The task's end file, when it has written one.
  std::optional<TaskEnd> task_end(std::size_t task) const;
  // A log's name with the scheduler's own token for the task's index in it ("%a").
  std::string log_pattern(std::string_view index_token) const;
  // The run's record (run_record.h), in the run's own folder beside its other files.
  std::string record_file() const;
  // Writes the record into a file made new for it (never through a link, readable by this
  // user alone) and holds its lock while this run's files are kept; false with the reason.
  bool write_record(std::string_view bytes, std::string* why);
  // Takes up a run submitted earlier: its files are the `count` tasks' in `own_folder`, the
  // folder write() made for it. That folder is taken only as a folder of the run folder
  // (checked again) named by this run's tag, not a link, the user's own and mode 0700; false
  // with the reason.
  bool attach(std::size_t count, const std::string& own_folder, std::string* why);
  // The last `cap` bytes of a task's log; empty when there is none.
  std::string log_tail(std::size_t task, std::size_t cap) const;
  // What was added to a task's log since `*offset` bytes of it were read, by the rule of
  // persist::added_to_own_file.
  std::string log_since(std::size_t task, std::size_t* offset, std::size_t cap, bool* anew) const;
  // Removes the job script, the argument files, the logs, the end files, the record and the
  // run's own folder.
  void clean_up();

  std::size_t count() const { return count_; }
  const BatchPlace& place() const { return place_; }

 private:
  BatchPlace place_;
  std::string index_variable_, restart_variable_;
  std::string real_folder_;  // the run folder's real path, once checked
  std::string own_folder_;
  std::size_t count_ = 0;
  std::optional<RecordLock> record_lock_;
  // Each task's log and end file, named once: the watch looks at them several times a second.
  std::vector<std::string> log_files_, end_files_;
};

}  // namespace orv::cluster
