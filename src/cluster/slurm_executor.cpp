/*
 * Runs a batch of tasks as one Slurm job array by calling Slurm's own commands and reading their
 * text. submit() writes the run's files and then calls sbatch, or attach() takes up a job that
 * already exists; either one sets job_id_, which poll() and cancel() then use. poll() turns
 * scontrol's answer into fields, then task indexes, then a status stored at each index of the
 * caller's list. Every command goes through command(), which applies the time limit, watches munge
 * and heeds interrupt(). The free functions keep the parsing apart from the running of commands.
 */
#include "cluster/slurm_executor.h"

#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/numbers.h"
#include "cluster/slurm_nodes.h"
#include "persist/atomic_file.h"

namespace orv::cluster {
namespace {

namespace fs = std::filesystem;

// Text that base::number does not take as an int gives `otherwise`, so callers choose a value that
// marks a missing number where zero would mean something, as -1 does for an exit status.
int whole(std::string_view text, int otherwise = 0) {
  return base::number<int>(text).value_or(otherwise);
}

// "[D-]HH:MM:SS", "MM:SS" or "INVALID". A value past a century (more fields than the form
// has, or huge numbers) is held there rather than overflow.
std::chrono::seconds run_time(std::string_view text) {
  // The cap also keeps the sum within a 64-bit long: total is cut to it at every step, so the next
  // multiplication by 60 starts from a bounded value.
  constexpr long kMost = 100L * 366 * 86400;
  long days = 0;
  // The days must come off first, since the loop below only knows fields parted by colons.
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    days = whole(text.substr(0, dash));
    text.remove_prefix(dash + 1);
  }
  long total = 0;
  while (!text.empty()) {
    const std::size_t colon = text.find(':');
    // Each field makes the earlier ones worth sixty times more, so "MM:SS" and "HH:MM:SS" need no
    // telling apart. "1-02:03:04" goes 2, 123, 7384, and the day added below gives 93784 seconds.
    // "INVALID" counts as 0.
    total = std::min(kMost, total * 60 + std::max(0, whole(text.substr(0, colon))));
    text.remove_prefix(colon == std::string_view::npos ? text.size() : colon + 1);
  }
  return std::chrono::seconds(std::min(kMost, std::max(0L, days) * 86400 + total));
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

// An absent key reads as an empty value, so a record that lacks some fields still gives a status.
std::string field(const std::map<std::string, std::string>& fields, const std::string& key) {
  const auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

// Slurm has keys such as "AllocNode:Sid", so the colon must count as part of a key; without it
// such a field would be swallowed by the value before it.
bool is_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' ||
         c == '/' || c == '_' || c == '.';
}

// Whether a field starts at text[i]: a key, then '='.
bool key_starts(std::string_view text, std::size_t i) {
  std::size_t j = i;
  while (j < text.size() && is_key_char(text[j])) ++j;
  // At least one key character is needed, so a lone '=' after a blank stays in the value.
  return j > i && j < text.size() && text[j] == '=';
}

// munge's socket as the configuration names it (AuthInfo=socket=PATH), else munge's own.
std::string munge_socket(const std::string& slurm_conf) {
  std::string conf = slurm_conf;
  // The same order of choice as the commands get: the settings' file, then SLURM_CONF from the
  // panel's environment, where an empty variable counts as unset, then the usual place.
  if (conf.empty()) {
    const char* env = std::getenv("SLURM_CONF");
    conf = env != nullptr && *env != '\0' ? env : "/etc/slurm/slurm.conf";
  }
  std::string socket = "/run/munge/munge.socket.2";
  std::string error;
  const std::optional<std::string> text = persist::read_file(conf, &error, std::size_t{1} << 20);
  // A configuration that cannot be read, or is over the 1 MiB limit, is no error here: the default
  // socket is looked at instead.
  if (!text) return socket;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    constexpr std::string_view kKey = "AuthInfo=";
    // The key is matched in any letter case and only at the start of a line, after blanks, so a
    // line commented out with '#' does not count.
    if (line.size() < kKey.size() || strncasecmp(line.data(), kKey.data(), kKey.size()) != 0)
      continue;
    line.remove_prefix(kKey.size());
    while (!line.empty()) {
      const std::size_t comma = line.find(',');
      std::string_view item = line.substr(0, comma);
      line.remove_prefix(comma == std::string_view::npos ? line.size() : comma + 1);
      while (!item.empty() && (item.back() == '\r' || item.back() == ' ')) item.remove_suffix(1);
      // "AuthInfo=socket=/a/b,ttl=60" gives "/a/b". The loops run on after a match, so the last
      // socket named in the file wins.
      if (item.starts_with("socket=")) socket = std::string(item.substr(7));
    }
  }
  return socket;
}

// Why munge refuses the commands' credentials, when it does: its socket takes no connection
// (munged is not running). A Slurm command then retries for about a minute in silence.
std::string munge_refusal(const std::string& slurm_conf) {
  const std::string path = munge_socket(slurm_conf);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for its ending null byte, which the zeroed address supplies. One that
  // does not fit gives no verdict, so the command simply waits out its limit.
  if (path.empty() || path.size() >= sizeof address.sun_path) return {};
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // errno is saved before close(), which may change it.
  const int error = errno;
  ::close(fd);
  // Only these two errors show that nobody listens: the socket file has no listener, or there is
  // no such file. Other errors leave the command waiting, since they do not prove munge is down.
  if (connected || (error != ECONNREFUSED && error != ENOENT)) return {};
  // The text has to start with "Munge ": ready() tells this refusal from a plain timeout by that
  // prefix.
  return "Munge refuses the connection (is munged running?): " + path + ": " + std::strerror(error);
}

}  // namespace

// Every state but these two counts as an end, OtherEnd and Lost included. poll() relies on this to
// leave the results of ended tasks alone when Slurm forgets the job.
bool finished(TaskState state) {
  return state != TaskState::Pending && state != TaskState::Running;
}

// Looks for "Munge " in the error text first, then in the output, and gives back the whole line it
// stands in.
std::string slurm_reason(const trace::CommandAnswer& answer) {
  for (const std::string* text : {&answer.err, &answer.out}) {
    const std::size_t at = text->find("Munge ");
    if (at == std::string::npos) continue;
    const std::size_t start = text->rfind('\n', at);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    // On a last line without a newline find() gives npos; the length is then still larger than
    // what is left, and substr() stops at the end of the text.
    return text->substr(from, text->find('\n', at) - from);
  }
  return answer.reason();
}

std::string command_reason(std::string_view name, const trace::CommandAnswer& answer) {
  std::string reason = slurm_reason(answer);
  // Slurm's commands begin their own lines with their name ("sbatch: error: ..."), and the
  // timed command its problems ("scontrol gave no answer ..."): the name is said once.
  if (reason.starts_with(std::string(name) + ":") || reason.starts_with(std::string(name) + " "))
    return reason;
  return std::string(name) + ": " + reason;
}

std::map<std::string, std::string> job_fields(std::string_view line) {
  std::map<std::string, std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    // Text with no '=' left cannot be a field, so the rest of the line is dropped.
    const std::size_t eq = line.find('=', i);
    if (eq == std::string_view::npos) break;
    // In "Command=/a b/c JobState=RUNNING" the blank before "b/c" does not end the value, as no
    // '=' follows those key characters, while the one before "JobState=" does.
    const std::string key(line.substr(i, eq - i));
    // A value runs to the next blank that starts another field: a command or a folder may
    // hold blanks of its own.
    std::size_t end = eq + 1;
    while (end < line.size() && !(line[end] == ' ' && key_starts(line, end + 1))) ++end;
    std::string_view value = line.substr(eq + 1, end - eq - 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\n')) value.remove_suffix(1);
    // emplace() keeps the value already there, so for a key that comes twice the first one counts.
    fields.emplace(key, value);
    i = end;
  }
  return fields;
}

std::vector<int> task_indexes(std::string_view value) {
  std::vector<int> out;
  // What follows '%' is the limit on tasks running at once, not an index, so it goes before the
  // list is split.
  if (const std::size_t pct = value.find('%'); pct != std::string_view::npos)
    value = value.substr(0, pct);
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string_view part = value.substr(0, comma);
    value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
    const std::size_t dash = part.find('-');
    // A number that cannot be read becomes -1 and fails the test below, so a bad part is skipped
    // and the others still count. "1,3,5-6%2" gives 1, 3, 5 and 6.
    const int first = whole(part.substr(0, dash), -1);
    const int last = dash == std::string_view::npos ? first : whole(part.substr(dash + 1), -1);
    // The bound on the width keeps a garbled range from filling memory.
    if (first < 0 || last < first || last - first > 100000) continue;
    for (int k = first; k <= last; ++k) out.push_back(k);
  }
  return out;
}

TaskStatus task_status(const std::map<std::string, std::string>& fields) {
  TaskStatus s;
  s.name = field(fields, "JobState");
  // Stands for a missing or unlisted state name, which therefore counts as finished; the name
  // itself is kept in s.name.
  s.state = TaskState::OtherEnd;
  for (const StateRow& row : kStates)
    if (row.name == s.name) s.state = row.state;
  s.reason = field(fields, "Reason");
  if (s.reason == "None" || s.reason == "(null)") s.reason.clear();
  const std::string exit = field(fields, "ExitCode");
  const std::size_t colon = exit.find(':');
  // ExitCode is "status:signal": "0:9" gives exit status 0 and signal 9. A status that cannot be
  // read is -1, so it is not mistaken for success.
  s.exit_status = whole(std::string_view(exit).substr(0, colon), -1);
  if (colon != std::string::npos) s.signal = whole(std::string_view(exit).substr(colon + 1));
  s.node = field(fields, "NodeList");
  if (s.node == "(null)") s.node.clear();
  s.restarts = whole(field(fields, "Restarts"));
  // After a requeue Slurm holds a task until a begin time about two minutes on; its reason,
  // "BeginTime", says nothing of that to the user.
  if (s.state == TaskState::Pending && s.restarts > 0 && s.reason == "BeginTime")
    s.reason = std::string(kRequeueHold);
  s.run_time = run_time(field(fields, "RunTime"));
  return s;
}

// Updates only the tasks the answer names; the others keep the status they had. One record can
// stand for many tasks, as pending ones share a record with a value like "0-7%2", and a later
// record for the same index replaces an earlier one.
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
      // Indexes are never negative here, as task_indexes() drops those, so only the upper end
      // needs a check.
      if (k < static_cast<int>(states.size())) states[static_cast<std::size_t>(k)] = status;
      any = true;
    }
  }
  return any;
}

// files_ is built from o_, not from the moved-from parameter; this holds because o_ is declared
// before files_ in the class.
SlurmExecutor::SlurmExecutor(SlurmOptions options)
    : o_(std::move(options)),
      files_({o_.run_folder, o_.work_dir, o_.tag}, std::string(kTaskIndexVariable),
             std::string(kRestartVariable)) {}

trace::CommandAnswer SlurmExecutor::command(const std::vector<std::string>& argv,
                                            std::chrono::milliseconds limit) const {
  trace::CommandOptions options;
  if (!o_.slurm_conf.empty()) options.environment.push_back("SLURM_CONF=" + o_.slurm_conf);
  // A command that waits on a munge that refuses its connections says nothing for about a
  // minute: munge's socket is looked at while it waits, and the wait ends with the refusal.
  using Clock = std::chrono::steady_clock;
  // The first look comes only after this delay, so a command that answers promptly never causes a
  // connection to munge.
  auto next_look = Clock::now() + kMungeLookAfter;
  std::string refusal;
  options.give_up = [&] {
    // Nothing in this class sets interrupted_ back to false, so once interrupt() was called later
    // commands are given up too when this is asked.
    if (interrupted_.load()) return true;
    if (Clock::now() < next_look) return false;
    next_look = Clock::now() + kMungeLookAfter;
    refusal = munge_refusal(o_.slurm_conf);
    return !refusal.empty();
  };
  trace::CommandAnswer answer = trace::run_timed(argv, limit, options);
  // The refusal is empty when interrupt() ended the wait, so that case is not reported as munge's
  // fault.
  if (answer.gave_up && !refusal.empty()) {
    answer.problem = std::move(refusal);
    answer.timed_out = true;  // it gave no answer, as one that ran out of time
  }
  return answer;
}

std::vector<int> SlurmExecutor::node_cpus() {
  std::vector<std::string> argv = {"sinfo", "-h", "-N", "-o", "%N|%P|%C"};
  if (!o_.partition.empty()) argv.push_back("--partition=" + o_.partition);
  const trace::CommandAnswer answer = command(argv, kCommandLimit);
  // An empty list means the nodes are not known; no reason is passed on.
  if (!answer.ok()) return {};
  return node_cpus_of(answer.out, o_.partition.empty());
}

// An empty text means ready; anything else is the reason for the user. The local checks come
// first, so a bad folder or configuration path is told without waiting for Slurm.
std::string SlurmExecutor::ready() {
  if (std::string why; !files_.check_folder(&why)) return why;
  if (!o_.slurm_conf.empty()) {
    std::error_code ec;
    if (!fs::is_regular_file(o_.slurm_conf, ec))
      return "Slurm's configuration file " + o_.slurm_conf + " does not exist";
  }
  const trace::CommandAnswer ping = command({"scontrol", "ping"}, kPingLimit);
  // command() marks a munge refusal as timed out as well, so this test must stand before the plain
  // timeout or its reason would be lost.
  if (ping.timed_out && ping.problem.starts_with("Munge "))
    return "Slurm's commands cannot reach Munge: " + ping.problem;
  if (ping.timed_out)
    return "scontrol ping gave no answer within " + std::to_string(kPingLimit.count() / 1000) +
           " s: Slurm's controller or munge does not answer";
  if (!ping.ran) return "Slurm's commands cannot be run here (slurm-client): " + slurm_reason(ping);
  // One controller reported as up is enough, provided the command itself succeeded.
  if (ping.ok() && ping.out.find("is UP") != std::string::npos) return {};
  if (ping.ran && ping.out.find("DOWN") != std::string::npos && ping.err.empty())
    return "Slurm's controller does not answer: " + slurm_reason(ping);
  return slurm_reason(ping);
}

// The array's indexes start at 0 and match the positions in the task list and in poll()'s states:
// 8 tasks give "0-7". A count of 0 gives "0-0" rather than wrapping around.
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
  // The script must follow all options: sbatch hands whatever comes after it to the script, which
  // is how the script gets the arguments' stem.
  args.push_back(files_.script_file());
  args.push_back(files_.arguments_stem());
  return args;
}

bool SlurmExecutor::submit(const std::vector<TaskArguments>& tasks, std::string* why) {
  // The files are written before sbatch runs, because the tasks may start as soon as the job is
  // accepted.
  if (!files_.write(tasks, why)) return false;
  const trace::CommandAnswer answer = command(sbatch_arguments(tasks.size()), kCommandLimit);
  // --parsable answers "ID" or "ID;CLUSTER".
  std::string id = answer.out.substr(0, answer.out.find_first_of(";\r\n"));
  if (!answer.ok() || id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
    *why = command_reason("sbatch", answer);
    return false;
  }
  // Set only once the job was accepted, so after a failed first submit cancel() has nothing to do
  // and describe() says so.
  job_id_ = std::move(id);
  return true;
}

bool SlurmExecutor::attach(const std::string& job, std::size_t count, const std::string& folder,
                           std::string* why) {
  // Only digits pass, the same rule submit() keeps, since the id becomes an argument of scontrol
  // and scancel.
  if (job.empty() || job.find_first_not_of("0123456789") != std::string::npos) {
    *why = "it names no Slurm job";
    return false;
  }
  // job_id_ is set only after the files are attached, so a failure leaves the executor's job as it
  // was.
  if (!files_.attach(count, folder, why)) return false;
  job_id_ = job;
  return true;
}

// The caller should pass the same list each time: it carries the last known status of tasks the
// new answer leaves out. False means the state could not be learned, and no status has then been
// overwritten.
bool SlurmExecutor::poll(std::vector<TaskStatus>& states, std::string* why) {
  states.resize(files_.count());
  const trace::CommandAnswer answer =
      command({"scontrol", "--oneliner", "show", "job", job_id_}, kCommandLimit);
  // A successful command whose answer names no task of the array is not taken as an answer, and
  // goes on to the checks below.
  if (answer.ok() && read_job_records(answer.out, states)) return true;
  if (answer.ran && answer.err.find("Invalid job id") != std::string::npos) {
    // Slurm forgets a job MinJobAge after it ended, unless accounting keeps it.
    for (TaskStatus& s : states) {
      if (finished(s.state)) continue;
      s.state = TaskState::Lost;
      s.name = "UNKNOWN";
      s.reason = "Slurm no longer knows the job";
    }
    // A forgotten job is an answer, not a failure: each task now has an end, so a caller waiting
    // for all of them can stop.
    return true;
  }
  *why = command_reason("scontrol", answer);
  return false;
}

bool SlurmExecutor::cancel(std::string* why) {
  // With no job there is nothing to cancel, which counts as success.
  if (job_id_.empty()) return true;
  // The bare array id covers every task of the run, pending or running.
  const trace::CommandAnswer answer = command({"scancel", job_id_}, kCommandLimit);
  if (answer.ok()) return true;
  *why = command_reason("scancel", answer);
  return false;
}

std::string SlurmExecutor::output(std::size_t task, std::size_t cap) const {
  return files_.log_tail(task, cap);
}

void SlurmExecutor::clean_up() { files_.clean_up(); }

// Gives for example "Slurm job 123, 8 tasks on long"; the partition is named only when the
// settings chose one.
std::string SlurmExecutor::describe() const {
  const std::size_t count = files_.count();
  std::string text = "Slurm job " + (job_id_.empty() ? std::string("(not submitted)") : job_id_);
  text += ", " + std::to_string(count) + (count == 1 ? " task" : " tasks");
  if (!o_.partition.empty()) text += " on " + o_.partition;
  return text;
}

}  // namespace orv::cluster
