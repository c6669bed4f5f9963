#include "cluster/batch_files.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "persist/atomic_file.h"

namespace orv::cluster {

namespace fs = std::filesystem;

std::string job_script(std::string_view index_variable, std::string_view restart_variable) {
  const std::string task = "\"$1.$" + std::string(index_variable);
  const std::string attempt =
      restart_variable.empty() ? std::string("0") : "${" + std::string(restart_variable) + ":-0}";
  return "#!/bin/bash\n"
         "# One task of an Orvalis 2.0 cluster run. Its arguments stand, each ended by a NUL\n"
         "# byte, in the file named by this script's argument and the task's index; they are\n"
         "# read into an array and run as they are, never parsed by the shell.\n"
         "mapfile -d '' -t args <" +
         task +
         ".args\" || exit 127\n"
         "[ \"${#args[@]}\" -gt 0 ] || exit 127\n"
         "# A cancel signals every process of the task: the tracer ends as it does on one, and\n"
         "# this script lives on to tell it.\n"
         "trap : TERM INT HUP\n"
         "\"${args[@]}\"\n"
         "status=$?\n"
         "# The end, for a watch that need not ask the scheduler: the attempt and the exit\n"
         "# status, written whole under another name first.\n"
         "printf '%s %s\\n' \"" +
         attempt + "\" \"$status\" >" + task + ".end.part\" && mv -f " + task + ".end.part\" " +
         task +
         ".end\"\n"
         "if [ \"$status\" -gt 128 ]; then trap - \"$((status - 128))\"; kill -\"$((status - "
         "128))\" $$; "
         "fi\n"
         "exit \"$status\"\n";
}

std::optional<TaskEnd> read_task_end(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  TaskEnd end;
  auto number = [](std::string_view t, int& n) {
    const auto [at, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    return !t.empty() && ec == std::errc() && at == t.data() + t.size() && n >= 0;
  };
  if (!number(text.substr(0, blank), end.attempt) ||
      !number(text.substr(blank + 1), end.exit_status))
    return std::nullopt;
  return end;
}

BatchFiles::BatchFiles(BatchPlace place, std::string index_variable, std::string restart_variable)
    : place_(std::move(place)),
      index_variable_(std::move(index_variable)),
      restart_variable_(std::move(restart_variable)) {}

std::string BatchFiles::arguments_stem() const { return place_.run_folder + "/" + place_.tag; }

std::string BatchFiles::script_file() const { return arguments_stem() + ".sh"; }

std::string BatchFiles::arguments_file(std::size_t task) const {
  return arguments_stem() + "." + std::to_string(task) + ".args";
}

std::string BatchFiles::log_file(std::size_t task) const {
  return log_pattern(std::to_string(task));
}

std::string BatchFiles::end_file(std::size_t task) const {
  return arguments_stem() + "." + std::to_string(task) + ".end";
}

std::optional<TaskEnd> BatchFiles::task_end(std::size_t task) const {
  // A plain open: no end file yet is the common answer, and costs one failed lookup.
  std::ifstream in(end_file(task), std::ios::binary);
  if (!in) return std::nullopt;
  char text[64] = {};
  in.read(text, sizeof text - 1);
  return read_task_end(std::string_view(text, static_cast<std::size_t>(in.gcount())));
}

std::string BatchFiles::log_pattern(std::string_view index_token) const {
  return arguments_stem() + "." + std::string(index_token) + ".log";
}

bool BatchFiles::write(const std::vector<TaskArguments>& tasks, std::string* why) {
  std::error_code ec;
  fs::create_directories(place_.run_folder, ec);
  if (ec) {
    *why = "Cannot make the run folder " + place_.run_folder + ": " + ec.message();
    return false;
  }
  count_ = tasks.size();
  if (!persist::replace_file(script_file(), job_script(index_variable_, restart_variable_), why))
    return false;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    std::string bytes;
    for (const std::string& a : tasks[i].argv) {
      bytes += a;
      bytes += '\0';
    }
    if (!persist::replace_file(arguments_file(i), bytes, why)) return false;
  }
  return true;
}

std::string BatchFiles::log_tail(std::size_t task, std::size_t cap) const {
  std::ifstream in(log_file(task), std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  const std::streamoff from =
      size > static_cast<std::streamoff>(cap) ? size - static_cast<std::streamoff>(cap) : 0;
  in.seekg(from);
  std::string out(static_cast<std::size_t>(size - from), '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

void BatchFiles::clean_up() {
  std::error_code ec;
  fs::remove(script_file(), ec);
  for (std::size_t i = 0; i < count_; ++i) {
    fs::remove(arguments_file(i), ec);
    fs::remove(log_file(i), ec);
    fs::remove(end_file(i), ec);
    fs::remove(end_file(i) + ".part", ec);
  }
}

}  // namespace orv::cluster
