// Where the tasks of a run are carried out, behind one small seam: submit tasks with their
// argument vectors, watch their states, cancel them, collect what they printed. The cluster
// run, its record and its reporting stay the same whichever executor does the work; a Slurm
// job array is one (slurm_executor.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::cluster {

// One task: the tracer's arguments, argv[0] the program.
struct TaskArguments {
  std::vector<std::string> argv;
};

// Where a task stands, in the executor's terms folded to what the run needs.
enum class TaskState {
  Pending,      // waiting to run (also after a requeue)
  Running,      // running, or finishing
  Completed,    // ended with exit status 0
  Failed,       // ended with another exit status
  Cancelled,    // cancelled, by the user or an administrator
  Timeout,      // ended at its time limit
  NodeFail,     // its node failed
  OutOfMemory,  // ended for using more memory than it was given
  OtherEnd,     // ended some other way the scheduler names (BOOT_FAIL, DEADLINE, ...)
  Lost,         // the scheduler no longer knows it
};

bool finished(TaskState state);

struct TaskStatus {
  TaskState state = TaskState::Pending;
  std::string name;    // the scheduler's own name of the state: "PENDING", "NODE_FAIL"
  std::string reason;  // why it pends, or why it ended as it did; empty when none
  int exit_status = -1;
  int signal = 0;
  std::string node;  // where it runs or ran
  int restarts = 0;  // how often it was requeued
  std::chrono::seconds run_time{0};
};

// What a task wrote as its last act: which attempt it was (how often it had been requeued)
// and the tracer's exit status.
struct TaskEnd {
  int attempt = 0;
  int exit_status = 0;
  bool operator==(const TaskEnd&) const = default;
};

class Executor {
 public:
  virtual ~Executor() = default;
  // Whether work can be submitted at all; empty when it can, else the reason.
  virtual std::string ready() = 0;
  // Submits the tasks as one unit of work; false with the reason.
  virtual bool submit(const std::vector<TaskArguments>& tasks, std::string* why) = 0;
  // The state of every task submitted, in their order; false with the reason when the
  // executor could not be asked this time (the states are then left as they were).
  virtual bool poll(std::vector<TaskStatus>& states, std::string* why) = 0;
  // Cancels every task that has not ended; false with the reason.
  virtual bool cancel(std::string* why) = 0;
  // What task i printed so far (its last `cap` bytes).
  virtual std::string output(std::size_t task, std::size_t cap) const = 0;
  // What task i printed since `*offset` bytes of it were read (at most the last `cap` of the
  // new bytes); `*offset` moves past them. `*anew` is set when what it printed began anew
  // (its log was started again), so what was kept of it before no longer holds. An executor
  // that cannot read from an offset gives its last `cap` bytes, always anew.
  virtual std::string output_since(std::size_t task, std::size_t* offset, std::size_t cap,
                                   bool* anew) const {
    *anew = true;
    (void)offset;
    return output(task, cap);
  }
  // Removes the files the executor made for the run.
  virtual void clean_up() = 0;
  // The engine's own name of the submitted work ("123"); empty before a submit.
  virtual std::string job() const { return {}; }
  // The folder the run's files are in once it is submitted (its own, which a record of the
  // run keeps); empty when the executor keeps none.
  virtual std::string folder() const { return {}; }
  // Takes up work of `count` tasks submitted earlier under `job`, its files in `folder` (as
  // folder() gave it), as submit would have left it; false with the reason when this
  // executor cannot.
  virtual bool attach(const std::string& job, std::size_t count, const std::string& folder,
                      std::string* why) {
    (void)job;
    (void)count;
    (void)folder;
    *why = "the engine cannot take up a run";
    return false;
  }
  // Asks a command that is out (from another thread) to give up at once: the program ends.
  virtual void interrupt() {}
  // Keeps the run's record (run_record.h) with the executor's files, which clean_up()
  // removes with them; false with the reason.
  virtual bool keep_record(std::string_view bytes, std::string* why) {
    (void)bytes;
    (void)why;
    return true;
  }
  // A line for the user: what the work is called where it runs ("Slurm job 123").
  virtual std::string describe() const = 0;
  // The engine's name, as the user's messages say it ("Slurm").
  virtual std::string name() const = 0;
  // The CPUs of each node a task may run on, which "auto" bands count the tasks run at once
  // by; none when the engine cannot say.
  virtual std::vector<int> node_cpus() { return {}; }
  // The end task i wrote in the run's folder, when there is one: a look at a file, cheap
  // enough for several times a second, where asking the scheduler is not.
  virtual std::optional<TaskEnd> task_end(std::size_t) const { return std::nullopt; }
};

}  // namespace orv::cluster
