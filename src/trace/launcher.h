// One trace after another: the commands composed for a run, adapted to the tracer's dialect,
// announced and run, each giving back a record of what it did. The caller decides between
// traces whether the run goes on; nothing here knows the panel.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trace/arguments.h"
#include "trace/command.h"
#include "trace/dialect.h"
#include "trace/ending.h"
#include "trace/frames.h"
#include "trace/record.h"
#include "trace/runner.h"

namespace orv::trace {

// One scene of a run and its composed command; an animation's command carries its frame
// options (animated_command), and its frames are recorded one by one.
struct Job {
  std::string scene;
  Command command;
  std::optional<Animation> animation;
};

// A whole run: its scenes in order, the dialect they are adapted to and the library
// directories that dialect adds.
struct Request {
  std::vector<Job> jobs;
  Dialect dialect = Dialect::Other;
  std::string inc_dir, pov_dir;
};

// The arguments the job runs with in the request's dialect.
std::vector<std::string> job_arguments(const Job& job, const Request& request);

// The first name of the run that the dialect cannot pass to the tracer; checked before
// anything runs.
std::optional<Refusal> refused_name(const Request& request);

// Shows the composed command (and, when it differs, the arguments run) through the runner,
// runs the job and records what it did: the picture, looked at just before and just after,
// so the record says whether this trace wrote it.
TraceRecord run_job(const Job& job, const Request& request, CommandRunner& runner);

// What the record's picture file is now, and whether the trace wrote it: it is there and is
// not the file that was there before (record.output_before, taken just before the trace).
void record_picture(TraceRecord& record);

// The record of a job that was not run, and why; a picture already there is not its own.
TraceRecord not_started(const Job& job, const Request& request, std::string why);

}  // namespace orv::trace
