/*
 * Lays out a cluster run's files: one job script, an argument file for each task, and the names
 * under which logs and end files appear. A new run goes through write, and a run already under way
 * is taken up again with attach; both check the run folder first, then fill the lists of names
 * that the reading methods use. On the node the script runs one task's arguments and leaves an end
 * file, which task_end reads back. clean_up removes the files by those same names.
 */
#include "cluster/batch_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/descriptor.h"
#include "base/numbers.h"
#include "persist/private_files.h"

namespace orv::cluster {

namespace fs = std::filesystem;

// The script's argument is the stem of the run's files: with stem "/run/orv1f" and index 3 it
// reads "/run/orv1f.3.args". The trap runs a no-op instead of being empty because ignored signals
// would be inherited by the tracer, which then could not be cancelled. A status above 128 is
// turned back into its signal, 143 into 15, so that the scheduler sees the script die of it too;
// the default action has to be restored first.
std::string job_script(std::string_view index_variable, std::string_view restart_variable) {
  // Holds the opening quote only; each use adds its suffix and the closing quote, which keeps a
  // path with blanks in one word.
  const std::string task = "\"$1.$" + std::string(index_variable);
  // The shell falls back to 0 when the variable is unset or empty, so a first attempt counts as 0
  // even where the scheduler sets nothing.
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
         "# Each attempt writes its pictures under names of its own: the attempt after the\n"
         "# run's tag, the last part of this script's argument, wherever it stands.\n"
         "tag=${1##*/}\n"
         "args=(\"${args[@]//\"$tag\"/\"${tag}r" +
         attempt +
         "\"}\")\n"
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

// "2 143" and a newline give attempt 2 and exit status 143. Negative numbers and a line without a
// blank are refused.
std::optional<TaskEnd> read_task_end(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  TaskEnd end;
  const std::optional<int> attempt = base::number<int>(text.substr(0, blank));
  const std::optional<int> status = base::number<int>(text.substr(blank + 1));
  if (!attempt || !status || *attempt < 0 || *status < 0) return std::nullopt;
  end.attempt = *attempt;
  end.exit_status = *status;
  return end;
}

BatchFiles::BatchFiles(BatchPlace place, std::string index_variable, std::string restart_variable)
    : place_(std::move(place)),
      index_variable_(std::move(index_variable)),
      restart_variable_(std::move(restart_variable)) {}

std::string BatchFiles::arguments_stem() const { return folder() + "/" + place_.tag; }

std::string BatchFiles::script_file() const { return arguments_stem() + ".sh"; }

std::string BatchFiles::arguments_file(std::size_t task) const {
  return arguments_stem() + "." + std::to_string(task) + ".args";
}

// Names come from the list once write or attach has filled it; a task beyond the list gets its
// name composed afresh.
std::string BatchFiles::log_file(std::size_t task) const {
  if (task < log_files_.size()) return log_files_[task];
  return log_pattern(std::to_string(task));
}

std::string BatchFiles::end_file(std::size_t task) const {
  if (task < end_files_.size()) return end_files_[task];
  return arguments_stem() + "." + std::to_string(task) + ".end";
}

// 64 bytes are ample for an end line: two ints of up to ten digits, a blank and a newline make 22.
std::optional<TaskEnd> BatchFiles::task_end(std::size_t task) const {
  // Read as a log is, only as a regular file of the user's; no end file yet is the common
  // answer, and costs one failed lookup.
  const std::string text =
      persist::tail_of_own_file(task < end_files_.size() ? end_files_[task] : end_file(task), 64);
  if (text.empty()) return std::nullopt;
  return read_task_end(text);
}

std::string BatchFiles::log_pattern(std::string_view index_token) const {
  return arguments_stem() + "." + std::string(index_token) + ".log";
}

bool BatchFiles::check_folder(std::string* why) {
  // The run folder itself, when it is not there, is the user's alone.
  std::error_code ec;
  const fs::path folder(place_.run_folder);
  if (!fs::exists(folder, ec)) {
    // Parents get the default permissions; only the last folder is made with 0700. An error here
    // is not looked at, because the mkdir below then fails and reports it.
    fs::create_directories(folder.parent_path(), ec);
    // EEXIST is no failure: another process may have made the folder since the test above, and
    // safe_folder judges it either way.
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
  // write and attach work from this resolved path, so check_folder has to succeed before either
  // goes on.
  real_folder_ = *real;
  return true;
}

bool BatchFiles::write(const std::vector<TaskArguments>& tasks, std::string* why) {
  if (!check_folder(why)) return false;
  const std::optional<std::string> own =
      persist::make_private_folder(real_folder_, place_.tag + ".", why);
  if (!own) return false;
  own_folder_ = *own;
  // Set before any file is made, so that clean_up after a failed write covers every task whose
  // file may already exist.
  count_ = tasks.size();
  log_files_.clear();
  end_files_.clear();
  for (std::size_t i = 0; i < count_; ++i) {
    // The list is exactly i long at this point, so log_file(i) composes the name instead of
    // looking it up. Without the clear above, a second call would copy the earlier run's names.
    log_files_.push_back(log_file(i));
    end_files_.push_back(end_file(i));
  }
  if (!persist::create_new_file(script_file(), job_script(index_variable_, restart_variable_), why))
    return false;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    std::string bytes;
    // Every argument is ended by a NUL, the last one too, so an empty argument survives as a lone
    // NUL: "a" and "" become three bytes.
    for (const std::string& a : tasks[i].argv) {
      bytes += a;
      bytes += '\0';
    }
    if (!persist::create_new_file(arguments_file(i), bytes, why)) return false;
  }
  return true;
}

std::string BatchFiles::record_file() const { return arguments_stem() + ".run"; }

bool BatchFiles::write_record(std::string_view bytes, std::string* why) {
  const std::string file = record_file();
  // O_EXCL makes an existing record an error, so one run never writes over another's.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *why = "Cannot make " + file + ": " + std::strerror(errno);
    return false;
  }
  // Locked before it holds anything: a panel that starts meanwhile never takes it up.
  std::optional<RecordLock> lock = RecordLock::take(fd);
  const int failed = lock ? base::write_all(fd, bytes) : EAGAIN;
  // Success is reported only once the bytes have been flushed to disk, as the record is there to
  // outlive this process.
  const bool synced = failed == 0 && ::fsync(fd) == 0;
  // errno has to be copied before the unlink below, which may change it.
  const int error = failed != 0 ? failed : errno;
  if (synced) {
    // The lock is held from here until clean_up or the end of this object; other processes see by
    // it that the run is being followed.
    record_lock_ = std::move(lock);
    return true;
  }
  ::unlink(file.c_str());
  *why = "Cannot write " + file + ": " + std::strerror(error);
  return false;
}

bool BatchFiles::attach(std::size_t count, const std::string& own_folder, std::string* why) {
  if (!check_folder(why)) return false;
  const fs::path own(own_folder);
  // The paths are compared as text against the resolved run folder, so one that reaches the same
  // place through a link is refused. The name must begin with the tag and a dot, as write names
  // its folders.
  if (own.parent_path() != fs::path(real_folder_) ||
      !own.filename().string().starts_with(place_.tag + ".")) {
    *why = own_folder + " is not a folder of this run in the run folder " + real_folder_;
    return false;
  }
  if (!persist::is_private_folder(own_folder, why)) return false;
  own_folder_ = own_folder;
  count_ = count;
  log_files_.clear();
  end_files_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    log_files_.push_back(log_file(i));
    end_files_.push_back(end_file(i));
  }
  return true;
}

std::string BatchFiles::log_tail(std::size_t task, std::size_t cap) const {
  return persist::tail_of_own_file(log_file(task), cap);
}

// The offset belongs to the caller, one for each task; this object does not remember how far a log
// was read.
std::string BatchFiles::log_since(std::size_t task, std::size_t* offset, std::size_t cap,
                                  bool* anew) const {
  return persist::added_to_own_file(task < log_files_.size() ? log_files_[task] : log_file(task),
                                    offset, cap, anew);
}

// Without a folder from write or attach there is nothing to remove. Errors go into `ec` and are
// passed over, since a task that never started has no log or end file.
void BatchFiles::clean_up() {
  if (own_folder_.empty()) return;
  std::error_code ec;
  fs::remove(script_file(), ec);
  for (std::size_t i = 0; i < count_; ++i) {
    fs::remove(arguments_file(i), ec);
    fs::remove(log_file(i), ec);
    fs::remove(end_file(i), ec);
    // Left behind when a task is stopped between writing its end and renaming it.
    fs::remove(end_file(i) + ".part", ec);
  }
  fs::remove(record_file(), ec);
  // Released only after the record is gone, so that nobody can lock and take up a run whose files
  // were just removed.
  record_lock_.reset();
  // Only when empty: anything else in it is not the run's to remove.
  fs::remove(own_folder_, ec);
}

}  // namespace orv::cluster
