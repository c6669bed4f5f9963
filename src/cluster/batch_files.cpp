#include "cluster/batch_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "persist/private_files.h"

namespace orv::cluster {

namespace fs = std::filesystem;

std::string job_script(std::string_view index_variable) {
  return "#!/bin/bash\n"
         "# One task of an Orvalis 2.0 cluster run. Its arguments stand, each ended by a NUL\n"
         "# byte, in the file named by this script's argument and the task's index; they are\n"
         "# read into an array and executed as they are, never parsed by the shell.\n"
         "mapfile -d '' -t args <\"$1.$" +
         std::string(index_variable) +
         ".args\" || exit 127\n"
         "[ \"${#args[@]}\" -gt 0 ] || exit 127\n"
         "exec \"${args[@]}\"\n";
}

BatchFiles::BatchFiles(BatchPlace place, std::string index_variable)
    : place_(std::move(place)), index_variable_(std::move(index_variable)) {}

std::string BatchFiles::arguments_stem() const { return folder() + "/" + place_.tag; }

std::string BatchFiles::script_file() const { return arguments_stem() + ".sh"; }

std::string BatchFiles::arguments_file(std::size_t task) const {
  return arguments_stem() + "." + std::to_string(task) + ".args";
}

std::string BatchFiles::log_file(std::size_t task) const {
  return log_pattern(std::to_string(task));
}

std::string BatchFiles::log_pattern(std::string_view index_token) const {
  return arguments_stem() + "." + std::string(index_token) + ".log";
}

bool BatchFiles::check_folder(std::string* why) {
  // The run folder itself, when it is not there, is the user's alone.
  std::error_code ec;
  const fs::path folder(place_.run_folder);
  if (!fs::exists(folder, ec)) {
    fs::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      *why = "Cannot make the run folder " + place_.run_folder + ": " + std::strerror(errno);
      return false;
    }
  }
  std::string unsafe;
  const std::optional<std::string> real = persist::safe_folder(place_.run_folder, &unsafe);
  if (!real) {
    *why = "The run folder is refused: " + unsafe;
    return false;
  }
  real_folder_ = *real;
  return true;
}

bool BatchFiles::write(const std::vector<TaskArguments>& tasks, std::string* why) {
  if (!check_folder(why)) return false;
  const std::optional<std::string> own =
      persist::make_private_folder(real_folder_, place_.tag + ".", why);
  if (!own) return false;
  own_folder_ = *own;
  count_ = tasks.size();
  if (!persist::create_new_file(script_file(), job_script(index_variable_), why)) return false;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    std::string bytes;
    for (const std::string& a : tasks[i].argv) {
      bytes += a;
      bytes += '\0';
    }
    if (!persist::create_new_file(arguments_file(i), bytes, why)) return false;
  }
  return true;
}

std::string BatchFiles::log_tail(std::size_t task, std::size_t cap) const {
  return persist::tail_of_own_file(log_file(task), cap);
}

void BatchFiles::clean_up() {
  if (own_folder_.empty()) return;
  std::error_code ec;
  fs::remove(script_file(), ec);
  for (std::size_t i = 0; i < count_; ++i) {
    fs::remove(arguments_file(i), ec);
    fs::remove(log_file(i), ec);
  }
  // Only when empty: anything else in it is not the run's to remove.
  fs::remove(own_folder_, ec);
}

}  // namespace orv::cluster
