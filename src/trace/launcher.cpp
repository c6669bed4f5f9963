/*
 * Runs one job through the runner and records what came of it. base_record fills in what is known
 * beforehand, the arguments and the names of the pictures; run_job then adds the ending, times and
 * output, while not_started adds only a reason. Both must take output_before ahead of
 * record_picture, which compares it with the file as it is afterwards.
 */
#include "trace/launcher.h"

#include "trace/picture_size.h"
#include "trace/terminal_text.h"

namespace orv::trace {
namespace {

using SystemClock = std::chrono::system_clock;

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  // For display only: an argument with a blank in it is not quoted, so the text cannot be split
  // back into the arguments.
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

}  // namespace

void record_picture(TraceRecord& record) {
  if (record.output_file.empty()) return;
  record.output_after = file_identity(record.output_file);
  record.output_exists = record.output_after.exists;
  record.output_written = record.output_exists && record.output_after != record.output_before;
  if (!record.output_exists) return;
  record.output_size = record.output_after.size;
  // The size and dimensions describe whatever file is there, even one this trace did not write;
  // output_written tells the two apart. An unreadable header leaves the dimensions as they were.
  if (const auto size = picture_size(record.output_file)) {
    record.image_width = size->width;
    record.image_height = size->height;
  }
}

namespace {

TraceRecord base_record(const Job& job, const Request& request) {
  TraceRecord record;
  record.scene = job.scene;
  record.command = job.command.text();
  record.dialect = request.dialect;
  record.argv = job_arguments(job, request);
  // The picture and library directories are read from the adapted arguments, not the composed
  // command, so they match what the tracer is given. With no picture name, no frames are planned.
  record.output_file = picture_file(record.argv, request.dialect);
  record.library_dirs = library_dirs(record.argv, request.dialect);
  if (job.animation && !record.output_file.empty())
    record.frames = plan_frames(*job.animation, record.output_file, profile(request.dialect));
  return record;
}

}  // namespace

std::vector<std::string> job_arguments(const Job& job, const Request& request) {
  return adapt(job.command, request.dialect, request.inc_dir, request.pov_dir);
}

std::optional<Refusal> refused_name(const Request& request) {
  for (const Job& job : request.jobs) {
    // Four arguments select the overload in trace/dialect.h, which checks a single command; the
    // first job refused ends the search.
    if (auto refusal = refused_name(job.command, request.dialect, request.inc_dir, request.pov_dir))
      return refusal;
  }
  return std::nullopt;
}

TraceRecord run_job(const Job& job, const Request& request, CommandRunner& runner) {
  TraceRecord record = base_record(job, request);
  runner.announce(printable(record.command));
  if (record.argv != arguments(job.command))
    runner.announce(printable("running: " + joined(record.argv)));
  record.output_before = file_identity(record.output_file);
  if (record.frames) look_before(*record.frames);
  // The system clock tells when the trace began; the steady clock measures it, so setting the time
  // of day meanwhile cannot distort the duration.
  record.started = SystemClock::now();
  const auto start = std::chrono::steady_clock::now();
  RunResult result = runner.run(record.argv);
  record.duration = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (!result.started) {
    record.ending = Ending::NotStarted;
    record.error = result.error;
  } else if (result.signal != 0) {
    record.ending = Ending::Signalled;
    record.signal = result.signal;
  } else {
    record.ending = Ending::Exited;
    record.exit_status = result.exit_status;
  }
  if (result.started && !result.error.empty()) record.error = result.error;
  record.interrupt_typed = result.interrupt_typed;
  record.output = std::move(result.output);
  record.output_truncated = result.output_truncated;
  record_picture(record);
  // Comes after the ending, output and interrupt_typed are stored, since how_it_ended reads them
  // from the record to word each failed frame.
  if (record.frames) {
    // A run that ended well and still left a frame unwritten says so of that frame.
    const bool ended_well = record.ending == Ending::Exited && record.exit_status == 0;
    look_after(*record.frames, ended_well ? "not written" : how_it_ended(record));
  }
  return record;
}

TraceRecord not_started(const Job& job, const Request& request, std::string why) {
  TraceRecord record = base_record(job, request);
  record.ending = Ending::NotStarted;
  record.error = std::move(why);
  // No run lies between the looks before and after, so a picture already there compares equal and
  // counts as not written.
  record.output_before = file_identity(record.output_file);
  record_picture(record);
  if (record.frames) {
    look_before(*record.frames);
    look_after(*record.frames, how_it_ended(record));
  }
  return record;
}

}  // namespace orv::trace
