#include "cluster/slurm_executor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "cluster/slurm_command.h"
#include "persist/atomic_file.h"

namespace orv::cluster {
namespace {

namespace fs = std::filesystem;

int whole(std::string_view text, int otherwise = 0) {
  int n = otherwise;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() ? n : otherwise;
}

// "[D-]HH:MM:SS", "MM:SS" or "INVALID".
std::chrono::seconds run_time(std::string_view text) {
  long days = 0;
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    days = whole(text.substr(0, dash));
    text.remove_prefix(dash + 1);
  }
  long total = 0;
  while (!text.empty()) {
    const std::size_t colon = text.find(':');
    total = total * 60 + whole(text.substr(0, colon));
    text.remove_prefix(colon == std::string_view::npos ? text.size() : colon + 1);
  }
  return std::chrono::seconds(days * 86400 + total);
}

struct StateRow {
  std::string_view name;
  TaskState state;
};
// Slurm's job states, folded. COMPLETING and the other in-between states still run.
constexpr StateRow kStates[] = {
    {"PENDING", TaskState::Pending},
    {"REQUEUED", TaskState::Pending},
    {"REQUEUE_HOLD", TaskState::Pending},
    {"REQUEUE_FED", TaskState::Pending},
    {"CONFIGURING", TaskState::Pending},
    {"RESV_DEL_HOLD", TaskState::Pending},
    {"RUNNING", TaskState::Running},
    {"COMPLETING", TaskState::Running},
    {"SUSPENDED", TaskState::Running},
    {"STAGE_OUT", TaskState::Running},
    {"SIGNALING", TaskState::Running},
    {"RESIZING", TaskState::Running},
    {"STOPPED", TaskState::Running},
    {"COMPLETED", TaskState::Completed},
    {"FAILED", TaskState::Failed},
    {"CANCELLED", TaskState::Cancelled},
    {"TIMEOUT", TaskState::Timeout},
    {"NODE_FAIL", TaskState::NodeFail},
    {"OUT_OF_MEMORY", TaskState::OutOfMemory},
    {"BOOT_FAIL", TaskState::OtherEnd},
    {"DEADLINE", TaskState::OtherEnd},
    {"PREEMPTED", TaskState::OtherEnd},
    {"SPECIAL_EXIT", TaskState::OtherEnd},
    {"REVOKED", TaskState::OtherEnd},
};

std::string field(const std::map<std::string, std::string>& fields, const std::string& key) {
  const auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

bool is_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' ||
         c == '/' || c == '_' || c == '.';
}

// Whether a field starts at text[i]: a key, then '='.
bool key_starts(std::string_view text, std::size_t i) {
  std::size_t j = i;
  while (j < text.size() && is_key_char(text[j])) ++j;
  return j > i && j < text.size() && text[j] == '=';
}

// The last `cap` bytes of a file (all of a shorter one); nothing when it cannot be read.
std::string tail_of_file(const std::string& path, std::size_t cap) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size >= 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    const std::size_t from = size > cap ? size - cap : 0;
    out.resize(size - from);
    std::size_t got = 0;
    while (got < out.size()) {
      const ssize_t n =
          pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(from + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
  }
  ::close(fd);
  return out;
}

}  // namespace

bool finished(TaskState state) {
  return state != TaskState::Pending && state != TaskState::Running;
}

const std::string_view kJobScript =
    "#!/bin/bash\n"
    "# One task of an Orvalis 2.0 cluster run. Its arguments stand, each ended by a NUL\n"
    "# byte, in the file named by this script's argument and the task's index; they are\n"
    "# read into an array and executed as they are, never parsed by the shell.\n"
    "mapfile -d '' -t args <\"$1.$SLURM_ARRAY_TASK_ID.args\" || exit 127\n"
    "[ \"${#args[@]}\" -gt 0 ] || exit 127\n"
    "exec \"${args[@]}\"\n";

std::map<std::string, std::string> job_fields(std::string_view line) {
  std::map<std::string, std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t eq = line.find('=', i);
    if (eq == std::string_view::npos) break;
    const std::string key(line.substr(i, eq - i));
    // A value runs to the next blank that starts another field: a command or a folder may
    // hold blanks of its own.
    std::size_t end = eq + 1;
    while (end < line.size() && !(line[end] == ' ' && key_starts(line, end + 1))) ++end;
    std::string_view value = line.substr(eq + 1, end - eq - 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\n')) value.remove_suffix(1);
    fields.emplace(key, value);
    i = end;
  }
  return fields;
}

std::vector<int> task_indexes(std::string_view value) {
  std::vector<int> out;
  if (const std::size_t pct = value.find('%'); pct != std::string_view::npos)
    value = value.substr(0, pct);
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string_view part = value.substr(0, comma);
    value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
    const std::size_t dash = part.find('-');
    const int first = whole(part.substr(0, dash), -1);
    const int last = dash == std::string_view::npos ? first : whole(part.substr(dash + 1), -1);
    if (first < 0 || last < first || last - first > 100000) continue;
    for (int k = first; k <= last; ++k) out.push_back(k);
  }
  return out;
}

TaskStatus task_status(const std::map<std::string, std::string>& fields) {
  TaskStatus s;
  s.name = field(fields, "JobState");
  s.state = TaskState::OtherEnd;
  for (const StateRow& row : kStates)
    if (row.name == s.name) s.state = row.state;
  s.reason = field(fields, "Reason");
  if (s.reason == "None" || s.reason == "(null)") s.reason.clear();
  const std::string exit = field(fields, "ExitCode");
  const std::size_t colon = exit.find(':');
  s.exit_status = whole(std::string_view(exit).substr(0, colon), -1);
  if (colon != std::string::npos) s.signal = whole(std::string_view(exit).substr(colon + 1));
  s.node = field(fields, "NodeList");
  if (s.node == "(null)") s.node.clear();
  s.restarts = whole(field(fields, "Restarts"));
  s.run_time = run_time(field(fields, "RunTime"));
  return s;
}

bool read_job_records(std::string_view answer, std::vector<TaskStatus>& states) {
  bool any = false;
  while (!answer.empty()) {
    const std::size_t end = answer.find('\n');
    const std::string_view line = answer.substr(0, end);
    answer.remove_prefix(end == std::string_view::npos ? answer.size() : end + 1);
    if (line.find("JobId=") == std::string_view::npos) continue;
    const auto fields = job_fields(line);
    const TaskStatus status = task_status(fields);
    for (const int k : task_indexes(field(fields, "ArrayTaskId"))) {
      if (k < static_cast<int>(states.size())) states[static_cast<std::size_t>(k)] = status;
      any = true;
    }
  }
  return any;
}

SlurmExecutor::SlurmExecutor(SlurmOptions options) : o_(std::move(options)) {}

std::string SlurmExecutor::script_file() const { return o_.run_folder + "/" + o_.tag + ".sh"; }

std::string SlurmExecutor::arguments_file(std::size_t task) const {
  return o_.run_folder + "/" + o_.tag + "." + std::to_string(task) + ".args";
}

std::string SlurmExecutor::log_file(std::size_t task) const {
  return o_.run_folder + "/" + o_.tag + "." + std::to_string(task) + ".log";
}

std::string SlurmExecutor::ready() {
  if (!o_.slurm_conf.empty()) {
    std::error_code ec;
    if (!fs::is_regular_file(o_.slurm_conf, ec))
      return "Slurm's configuration file " + o_.slurm_conf + " does not exist";
  }
  const CommandAnswer ping = run_slurm_command({"scontrol", "ping"}, o_.slurm_conf, kPingLimit);
  if (ping.timed_out)
    return "scontrol ping gave no answer within " + std::to_string(kPingLimit.count() / 1000) +
           " s: Slurm's controller or munge does not answer";
  if (!ping.ran) return "Slurm's commands cannot be run here (slurm-client): " + ping.reason();
  if (ping.ok() && ping.out.find("is UP") != std::string::npos) return {};
  if (ping.ran && ping.out.find("DOWN") != std::string::npos && ping.err.empty())
    return "Slurm's controller does not answer: " + ping.reason();
  return ping.reason();
}

std::vector<std::string> SlurmExecutor::sbatch_arguments(std::size_t count) const {
  std::vector<std::string> args = {
      "sbatch",
      "--parsable",
      "--array=0-" + std::to_string(count == 0 ? 0 : count - 1),
      "--job-name=orvalis2",
      "--nodes=1",
      "--ntasks=1",
      "--cpus-per-task=" + std::to_string(o_.cpus),
      "--chdir=" + o_.work_dir,
      "--output=" + o_.run_folder + "/" + o_.tag + ".%a.log",
  };
  // Only what the user chose: otherwise sbatch's own environment (SBATCH_PARTITION,
  // SBATCH_TIMELIMIT) and the cluster's defaults decide.
  if (!o_.partition.empty()) args.push_back("--partition=" + o_.partition);
  if (!o_.time_limit.empty()) args.push_back("--time=" + o_.time_limit);
  args.push_back(script_file());
  args.push_back(o_.run_folder + "/" + o_.tag);
  return args;
}

bool SlurmExecutor::submit(const std::vector<TaskArguments>& tasks, std::string* why) {
  std::error_code ec;
  fs::create_directories(o_.run_folder, ec);
  if (ec) {
    *why = "Cannot make the run folder " + o_.run_folder + ": " + ec.message();
    return false;
  }
  count_ = tasks.size();
  if (!persist::replace_file(script_file(), kJobScript, why)) return false;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    std::string bytes;
    for (const std::string& a : tasks[i].argv) {
      bytes += a;
      bytes += '\0';
    }
    if (!persist::replace_file(arguments_file(i), bytes, why)) return false;
  }
  const CommandAnswer answer =
      run_slurm_command(sbatch_arguments(tasks.size()), o_.slurm_conf, kCommandLimit);
  // --parsable answers "ID" or "ID;CLUSTER".
  std::string id = answer.out.substr(0, answer.out.find_first_of(";\r\n"));
  if (!answer.ok() || id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
    *why = "sbatch: " + answer.reason();
    return false;
  }
  job_id_ = std::move(id);
  return true;
}

bool SlurmExecutor::poll(std::vector<TaskStatus>& states, std::string* why) {
  states.resize(count_);
  const CommandAnswer answer = run_slurm_command({"scontrol", "--oneliner", "show", "job", job_id_},
                                                 o_.slurm_conf, kCommandLimit);
  if (answer.ok() && read_job_records(answer.out, states)) return true;
  if (answer.ran && answer.err.find("Invalid job id") != std::string::npos) {
    // Slurm forgets a job MinJobAge after it ended, unless accounting keeps it.
    for (TaskStatus& s : states) {
      if (finished(s.state)) continue;
      s.state = TaskState::Lost;
      s.name = "UNKNOWN";
      s.reason = "Slurm no longer knows the job";
    }
    return true;
  }
  *why = "scontrol: " + answer.reason();
  return false;
}

bool SlurmExecutor::cancel(std::string* why) {
  if (job_id_.empty()) return true;
  const CommandAnswer answer =
      run_slurm_command({"scancel", job_id_}, o_.slurm_conf, kCommandLimit);
  if (answer.ok()) return true;
  *why = "scancel: " + answer.reason();
  return false;
}

std::string SlurmExecutor::output(std::size_t task, std::size_t cap) const {
  return tail_of_file(log_file(task), cap);
}

void SlurmExecutor::clean_up() {
  std::error_code ec;
  fs::remove(script_file(), ec);
  for (std::size_t i = 0; i < count_; ++i) {
    fs::remove(arguments_file(i), ec);
    fs::remove(log_file(i), ec);
  }
}

std::string SlurmExecutor::describe() const {
  std::string text = "Slurm job " + (job_id_.empty() ? std::string("(not submitted)") : job_id_);
  text += ", " + std::to_string(count_) + (count_ == 1 ? " task" : " tasks");
  if (!o_.partition.empty()) text += " on " + o_.partition;
  return text;
}

}  // namespace orv::cluster
