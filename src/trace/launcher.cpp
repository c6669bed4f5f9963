#include "trace/launcher.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "trace/error_line.h"
#include "trace/picture.h"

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

// The extension of the picture each file-type option writes.
std::string_view picture_extension(std::string_view type) {
  struct Row {
    std::string_view option, extension;
  };
  constexpr Row kRows[] = {{"+f", ".png"},  {"+fn", ".png"}, {"+ft", ".tga"}, {"+fc", ".tga"},
                           {"+fp", ".ppm"}, {"+fb", ".bmp"}, {"+fj", ".jpg"}, {"+fe", ".exr"},
                           {"+fh", ".hdr"}, {"+fs", ".png"}, {"+fd", ".qrt"}, {"+fr", ".raw"}};
  for (const Row& row : kRows) {
    if (type == row.option || (type.size() > row.option.size() && type.starts_with(row.option) &&
                               row.option.size() == 3 && type[3] >= '0' && type[3] <= '9'))
      return row.extension;
  }
  return ".png";
}

void record_picture(TraceRecord& record) {
  record.output_file = picture_file(record.argv);
  if (record.output_file.empty()) return;
  std::error_code ec;
  const auto status = std::filesystem::status(record.output_file, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return;
  record.output_exists = true;
  record.output_size = std::filesystem::file_size(record.output_file, ec);
  if (ec) record.output_size = 0;
  if (const auto size = picture_size(record.output_file)) {
    record.image_width = size->width;
    record.image_height = size->height;
  }
}

TraceRecord base_record(const Job& job, const Request& request) {
  TraceRecord record;
  record.scene = job.scene;
  record.command = job.command.text();
  record.argv = job_arguments(job, request);
  for (std::size_t i = 1; i < record.argv.size(); ++i) {
    const std::string_view a = record.argv[i];
    if (a.starts_with("+l") && a.size() > 2) record.library_dirs.push_back(unquoted(a.substr(2)));
  }
  return record;
}

// "Parse Error at line 2" from POV-Ray's "File 'B.POV' line 2: Parse Error: ...", or its
// first plain "Parse Error: ..." line; empty when the output names none.
std::string parse_error(std::string_view output) {
  std::string_view first_plain;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find("Parse Error") != std::string_view::npos) {
      const std::optional<SceneLine> at = scene_line(line);
      if (at && at->text.find("Parse Error") != std::string::npos)
        return "Parse Error at line " + std::to_string(at->line);
      if (first_plain.empty() && line.starts_with("Parse Error")) first_plain = line;
    }
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return std::string(first_plain.substr(0, 120));
}

// The length of the UTF-8 sequence starting at text[i], 0 when it is none.
std::size_t utf8_length(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (c >= 0xF5 || len == 0 || i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  const auto c1 = static_cast<unsigned char>(text[i + 1]);
  if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
      (c == 0xF4 && c1 > 0x8F))
    return 0;  // overlong, a surrogate, or past U+10FFFF
  return len;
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
  record.output = std::move(result.output);
  record.output_truncated = result.output_truncated;
  record_picture(record);
  return record;
}

TraceRecord not_started(const Job& job, const Request& request, std::string why) {
  TraceRecord record = base_record(job, request);
  record.ending = Ending::NotStarted;
  record.error = std::move(why);
  record.output_file = picture_file(record.argv);
  return record;
}

bool interrupted(const TraceRecord& record) {
  return (record.ending == Ending::Exited && record.exit_status == 2) ||
         (record.ending == Ending::Signalled && record.signal == SIGINT);
}

std::string how_it_ended(const TraceRecord& record) {
  switch (record.ending) {
    case Ending::NotStarted:
      return "not started - " + record.error;
    case Ending::Signalled:
      return "killed by signal " + std::to_string(record.signal) +
             (record.signal == SIGINT ? " - interrupted" : "");
    case Ending::Exited:
      break;
  }
  if (record.exit_status == 0) return "done";
  std::string text = "povray exit status " + std::to_string(record.exit_status);
  if (std::string error = parse_error(record.output); !error.empty()) {
    text += " - " + error;
  } else if (record.exit_status == 2) {
    text += " - interrupted";
  }
  return text;
}

std::string picture_file(const std::vector<std::string>& args) {
  std::string input, type = "+f";
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.starts_with("+o") && a.size() > 2) return unquoted(std::string_view(a).substr(2));
    if (a.starts_with("+i")) input = unquoted(std::string_view(a).substr(2));
    if (a == "-f") type.clear();
    if (a.starts_with("+f")) type = a;
  }
  if (type.empty() || input.empty()) return {};
  std::string stem = std::filesystem::path(input).filename().string();
  if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
  return stem + std::string(picture_extension(type));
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
    } else if (const std::size_t len = utf8_length(text, i); len == 0) {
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
