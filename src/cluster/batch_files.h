// What every batch engine's run shares, whichever scheduler takes it: the run's folder, one
// argument file per task, the one fixed job script, a log per task, and their removal. No
// shell and no quoting anywhere: a task's arguments go, NUL-separated, into its argument
// file, which the job script reads into an argument vector and executes. An executor adds
// only its scheduler's commands, states and records (slurm_executor.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/executor.h"

namespace orv::cluster {

// Where a run's files go and where its tasks run.
struct BatchPlace {
  std::string run_folder;  // absolute
  std::string work_dir;    // absolute: the tasks' working directory
  std::string tag;         // names this run's files in the run folder
};

// The job script every task runs: it reads its arguments, NUL-separated, from the file named
// by its one argument, a dot, the task's index (which the scheduler puts in the environment
// variable `index_variable`) and ".args", and executes them; nothing is parsed by a shell.
std::string job_script(std::string_view index_variable);

class BatchFiles {
 public:
  BatchFiles(BatchPlace place, std::string index_variable);

  // Makes the run folder, then writes the job script and each task's argument file; false
  // with the reason.
  bool write(const std::vector<TaskArguments>& tasks, std::string* why);

  std::string script_file() const;
  // What the job script is given: the argument files' names without ".<index>.args".
  std::string arguments_stem() const;
  std::string arguments_file(std::size_t task) const;
  std::string log_file(std::size_t task) const;
  // A log's name with the scheduler's own token for the task's index in it ("%a").
  std::string log_pattern(std::string_view index_token) const;
  // The last `cap` bytes of a task's log; empty when there is none.
  std::string log_tail(std::size_t task, std::size_t cap) const;
  // Removes the job script, the argument files and the logs.
  void clean_up();

  std::size_t count() const { return count_; }
  const BatchPlace& place() const { return place_; }

 private:
  BatchPlace place_;
  std::string index_variable_;
  std::size_t count_ = 0;
};

}  // namespace orv::cluster
