// Running one of Slurm's own commands (sbatch, scontrol, squeue, scancel): a program and its
// arguments, never a shell, under a time limit, with SLURM_CONF set when the panel names a
// configuration file. Its standard output and its standard error come back apart, so the
// parsable answer is read from one and the reason for a failure from the other.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orv::cluster {

struct CommandAnswer {
  bool ran = false;        // it started and ended within its time
  bool timed_out = false;  // killed at its time limit
  int exit_status = -1;
  std::string out, err;
  std::string problem;  // why it did not run or end, for the user

  bool ok() const { return ran && exit_status == 0; }
  // The first line of what went wrong: the command's own first error line, else the problem.
  std::string reason() const;
};

// Runs argv (argv[0] looked up on PATH) with standard input from /dev/null. `slurm_conf`,
// when not empty, is put into the command's environment as SLURM_CONF; everything else of
// the panel's environment (SBATCH_PARTITION, ...) goes with it as it is. A command still
// running at `limit` is killed with all it started.
CommandAnswer run_slurm_command(const std::vector<std::string>& argv, const std::string& slurm_conf,
                                std::chrono::milliseconds limit);

}  // namespace orv::cluster
