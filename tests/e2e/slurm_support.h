// What the tests that start a private single-host Slurm cluster share: the script that
// starts it, a shell command's answer, and why the cluster cannot be started here.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

namespace orv::test {

inline const std::string kSlurmScript = ORVALIS_SOURCE_DIR "/scripts/slurm-single-host.sh";

// What a shell command printed, and its status; test code only, with paths of our own.
inline std::pair<int, std::string> shell(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return {-1, ""};
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Why a private cluster cannot be started here (not root, or a daemon or command missing,
// `also` among them); empty when it can.
inline std::string missing_slurm(std::initializer_list<const char*> also = {}) {
  if (geteuid() != 0) return "the Slurm tests run as root";
  for (const auto& programs : {std::initializer_list<const char*>{
                                   "/usr/sbin/slurmctld", "/usr/sbin/slurmd", "/usr/sbin/munged",
                                   "/usr/bin/sbatch", "/usr/sbin/mungekey"},
                               also})
    for (const char* program : programs)
      if (!std::filesystem::exists(program)) return std::string(program) + " is not installed";
  return "";
}

}  // namespace orv::test
