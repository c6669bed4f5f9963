#include "trace/launcher.h"

#include <cstdio>
#include <filesystem>

#include "base/utf8.h"
#include "trace/picture_size.h"

namespace orv::trace {
namespace {

using SystemClock = std::chrono::system_clock;

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

// An option's value without the quotes the dialect may have put round it.
std::string unquoted(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

}  // namespace

void record_picture(TraceRecord& record) {
  if (record.output_file.empty()) return;
  record.output_after = file_identity(record.output_file);
  record.output_exists = record.output_after.exists;
  record.output_written = record.output_exists && record.output_after != record.output_before;
  if (!record.output_exists) return;
  record.output_size = record.output_after.size;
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
  record.output_file = picture_file(record.argv, request.dialect);
  record.library_dirs = library_dirs(record.argv, request.dialect);
  return record;
}

std::string hex_escape(unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02x", value);
  return buf;
}

}  // namespace

std::vector<std::string> job_arguments(const Job& job, const Request& request) {
  return adapt(job.command, request.dialect, request.inc_dir, request.pov_dir);
}

std::optional<Refusal> refused_name(const Request& request) {
  for (const Job& job : request.jobs) {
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
  return record;
}

TraceRecord not_started(const Job& job, const Request& request, std::string why) {
  TraceRecord record = base_record(job, request);
  record.ending = Ending::NotStarted;
  record.error = std::move(why);
  record.output_before = file_identity(record.output_file);
  record_picture(record);
  return record;
}

std::string picture_file(const std::vector<std::string>& args, Dialect dialect) {
  const TracerProfile& tracer = profile(dialect);
  std::string input, type(tracer.default_type);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a.starts_with(tracer.output_flag) && a.size() > tracer.output_flag.size())
      return unquoted(a.substr(tracer.output_flag.size()));
    if (a.starts_with(tracer.input_flag)) input = unquoted(a.substr(tracer.input_flag.size()));
    if (a == tracer.no_picture_option) type.clear();
    if (a.starts_with(tracer.default_type)) type = a;
  }
  if (type.empty() || input.empty()) return {};
  std::string stem = std::filesystem::path(input).filename().string();
  if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
  const PictureType* row = picture_type(tracer, type);
  if (row == nullptr) row = picture_type(tracer, tracer.default_type);
  return stem + std::string(row != nullptr ? row->extension : std::string_view());
}

std::vector<std::string> library_dirs(const std::vector<std::string>& args, Dialect dialect) {
  const std::string_view flag = profile(dialect).library_flag;
  std::vector<std::string> dirs;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a.starts_with(flag) && a.size() > flag.size())
      dirs.push_back(unquoted(a.substr(flag.size())));
  }
  return dirs;
}

std::string printable(std::string_view text, std::size_t cap) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (out.size() >= cap) {
      out += "...";
      return out;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x1b) {
      out += "\\e";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += hex_escape(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const std::size_t len = base::utf8::sequence_length(text, i); len == 0) {
      // A lone byte of the C1 range is a control to an 8-bit terminal; any other is no text.
      out += c < 0xA0 ? hex_escape(c) : "?";
    } else {
      const auto c1 = static_cast<unsigned char>(text[i + 1]);
      if (c == 0xC2 && c1 < 0xA0) {
        out += hex_escape(c1);  // a C1 control, U+0080 to U+009F
      } else {
        out.append(text.substr(i, len));
      }
      i += len;
      continue;
    }
    ++i;
  }
  return out;
}

}  // namespace orv::trace
