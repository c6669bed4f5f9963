#include "cluster/slurm_executor.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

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

}  // namespace

bool finished(TaskState state) {
  return state != TaskState::Pending && state != TaskState::Running;
}

std::string slurm_reason(const trace::CommandAnswer& answer) {
  for (const std::string* text : {&answer.err, &answer.out}) {
    const std::size_t at = text->find("Munge ");
    if (at == std::string::npos) continue;
    const std::size_t start = text->rfind('\n', at);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return text->substr(from, text->find('\n', at) - from);
  }
  return answer.reason();
}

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

SlurmExecutor::SlurmExecutor(SlurmOptions options)
    : o_(std::move(options)),
      files_({o_.run_folder, o_.work_dir, o_.tag}, std::string(kTaskIndexVariable)) {}

trace::CommandAnswer SlurmExecutor::command(const std::vector<std::string>& argv,
                                            std::chrono::milliseconds limit) const {
  trace::CommandOptions options;
  if (!o_.slurm_conf.empty()) options.environment.push_back("SLURM_CONF=" + o_.slurm_conf);
  return trace::run_timed(argv, limit, options);
}

std::string SlurmExecutor::ready() {
  if (!o_.slurm_conf.empty()) {
    std::error_code ec;
    if (!fs::is_regular_file(o_.slurm_conf, ec))
      return "Slurm's configuration file " + o_.slurm_conf + " does not exist";
  }
  const trace::CommandAnswer ping = command({"scontrol", "ping"}, kPingLimit);
  if (ping.timed_out)
    return "scontrol ping gave no answer within " + std::to_string(kPingLimit.count() / 1000) +
           " s: Slurm's controller or munge does not answer";
  if (!ping.ran) return "Slurm's commands cannot be run here (slurm-client): " + slurm_reason(ping);
  if (ping.ok() && ping.out.find("is UP") != std::string::npos) return {};
  if (ping.ran && ping.out.find("DOWN") != std::string::npos && ping.err.empty())
    return "Slurm's controller does not answer: " + slurm_reason(ping);
  return slurm_reason(ping);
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
      "--output=" + files_.log_pattern("%a"),
  };
  // Only what the user chose: otherwise sbatch's own environment (SBATCH_PARTITION,
  // SBATCH_TIMELIMIT) and the cluster's defaults decide.
  if (!o_.partition.empty()) args.push_back("--partition=" + o_.partition);
  if (!o_.time_limit.empty()) args.push_back("--time=" + o_.time_limit);
  args.push_back(files_.script_file());
  args.push_back(files_.arguments_stem());
  return args;
}

bool SlurmExecutor::submit(const std::vector<TaskArguments>& tasks, std::string* why) {
  if (!files_.write(tasks, why)) return false;
  const trace::CommandAnswer answer = command(sbatch_arguments(tasks.size()), kCommandLimit);
  // --parsable answers "ID" or "ID;CLUSTER".
  std::string id = answer.out.substr(0, answer.out.find_first_of(";\r\n"));
  if (!answer.ok() || id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
    *why = "sbatch: " + slurm_reason(answer);
    return false;
  }
  job_id_ = std::move(id);
  return true;
}

bool SlurmExecutor::poll(std::vector<TaskStatus>& states, std::string* why) {
  states.resize(files_.count());
  const trace::CommandAnswer answer =
      command({"scontrol", "--oneliner", "show", "job", job_id_}, kCommandLimit);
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
  *why = "scontrol: " + slurm_reason(answer);
  return false;
}

bool SlurmExecutor::cancel(std::string* why) {
  if (job_id_.empty()) return true;
  const trace::CommandAnswer answer = command({"scancel", job_id_}, kCommandLimit);
  if (answer.ok()) return true;
  *why = "scancel: " + slurm_reason(answer);
  return false;
}

std::string SlurmExecutor::output(std::size_t task, std::size_t cap) const {
  return files_.log_tail(task, cap);
}

void SlurmExecutor::clean_up() { files_.clean_up(); }

int tasks_at_once(std::string_view answer, int cpus, std::string_view partition) {
  struct Node {
    std::string name;
    int cpus = 0;
    std::string state, partition;
  };
  std::vector<Node> nodes;
  bool any_default = false;
  while (!answer.empty()) {
    std::string_view line = answer.substr(0, answer.find('\n'));
    answer.remove_prefix(std::min(answer.size(), line.size() + 1));
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
      const std::size_t bar = line.find('|', at);
      fields.push_back(line.substr(at, bar == std::string_view::npos ? bar : bar - at));
      if (bar == std::string_view::npos) break;
      at = bar + 1;
    }
    if (fields.size() != 4) continue;
    Node n;
    n.name = std::string(fields[0]);
    n.cpus = whole(fields[1]);
    n.state = std::string(fields[2]);
    n.partition = std::string(fields[3]);
    // The state's marks: "*" not responding, "~" powered off, "#" powering up, and so on.
    while (!n.state.empty() &&
           std::string_view("*~#!%$@^-+").find(n.state.back()) != std::string_view::npos)
      n.state.pop_back();
    if (n.partition.ends_with('*')) any_default = true;
    nodes.push_back(std::move(n));
  }
  static constexpr std::string_view kTakesWork[] = {"idle", "mix",   "alloc",     "comp",
                                                    "plnd", "mixed", "allocated", "completing"};
  std::vector<std::string> counted;
  int at_once = 0;
  for (const Node& n : nodes) {
    const bool in_partition =
        partition.empty() ? (!any_default || n.partition.ends_with('*'))
                          : n.partition == partition || n.partition == std::string(partition) + "*";
    if (!in_partition || cpus < 1) continue;
    if (std::find(std::begin(kTakesWork), std::end(kTakesWork), n.state) == std::end(kTakesWork))
      continue;
    if (std::find(counted.begin(), counted.end(), n.name) != counted.end()) continue;
    counted.push_back(n.name);
    at_once += n.cpus / cpus;
  }
  return at_once;
}

int SlurmExecutor::tasks_at_once(int cpus) {
  std::vector<std::string> argv = {"sinfo", "--noheader", "--Node", "--responding",
                                   "--format=%N|%c|%t|%P"};
  if (!o_.partition.empty()) argv.push_back("--partition=" + o_.partition);
  const trace::CommandAnswer answer = command(argv, kPingLimit);
  if (!answer.ok()) return 0;
  return cluster::tasks_at_once(answer.out, cpus, o_.partition);
}

std::string SlurmExecutor::describe() const {
  const std::size_t count = files_.count();
  std::string text = "Slurm job " + (job_id_.empty() ? std::string("(not submitted)") : job_id_);
  text += ", " + std::to_string(count) + (count == 1 ? " task" : " tasks");
  if (!o_.partition.empty()) text += " on " + o_.partition;
  return text;
}

}  // namespace orv::cluster
