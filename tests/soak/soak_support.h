// What the two random-input soaks share: the seeds and the number of events (both can be
// set from the environment to repeat or lengthen a run), the random text a user might type,
// and the checks that the files in the working folder are whole and valid.
//
//   ORVALIS_SOAK_SEED=123        one seed (or several: 1,2,3) instead of the default ones
//   ORVALIS_SOAK_EVENTS=50000    events per seed instead of the short default
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test::soak {

inline std::vector<std::uint32_t> seeds() {
  const char* given = std::getenv("ORVALIS_SOAK_SEED");
  if (given == nullptr || *given == '\0') return {20240611u, 7u, 3141592653u};
  std::vector<std::uint32_t> out;
  std::stringstream list(given);
  for (std::string item; std::getline(list, item, ',');)
    if (!item.empty()) out.push_back(static_cast<std::uint32_t>(std::stoul(item, nullptr, 0)));
  return out;
}

inline int events(int short_run) {
  const char* given = std::getenv("ORVALIS_SOAK_EVENTS");
  return given != nullptr && *given != '\0' ? std::atoi(given) : short_run;
}

inline bool long_run() { return std::getenv("ORVALIS_SOAK_EVENTS") != nullptr; }

// CLUSTER.CFG for a soak's folder: traces on this machine, and a Slurm configuration file that
// is not there, so a RAYTRACE after the soak has chosen the cluster on F7 is refused at once
// instead of asking the system's Slurm.
inline std::string cluster_settings(const std::filesystem::path& folder) {
  return "where=local\r\nslurm_conf=" + (folder / "no-such-slurm.conf").string() +
         "\r\npartition=\r\ncpus=1\r\ntime_limit=\r\nbands=2\r\nrun_folder=cluster-runs\r\n";
}

// The text of one burst of typing: mostly letters and digits, some blanks, dots, commas,
// quotes and other punctuation, now and then a character beyond ASCII. Never a '/': typed
// names and directories stay relative to the working folder.
inline std::string typed_text(std::mt19937& rng, int max_len = 8) {
  static const std::string ascii =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789      ...,,\"'-_+*#:;()";
  static const char* const wider[] = {"\xc3\xa9", "\xc3\xbc", "\xe2\x96\x91", "\xc2\xa3"};
  std::uniform_int_distribution<int> len(1, max_len);
  std::string out;
  for (int n = len(rng); n > 0; --n) {
    if (rng() % 16 == 0)
      out += wider[rng() % 4];
    else
      out += ascii[rng() % ascii.size()];
  }
  return out;
}

// An empty answer when the bytes are a POVRAY.DEF as the program writes it (two lines, each
// "+l", a directory and one blank, ended by CR LF); otherwise what is wrong with them.
inline std::string def_problem(std::string_view bytes) {
  static const std::regex line("\\+l[^\r\n]* \r\n");
  const std::size_t first = bytes.find("\r\n");
  if (first == std::string_view::npos) return "no line end";
  const std::string one(bytes.substr(0, first + 2));
  const std::string two(bytes.substr(first + 2));
  if (!std::regex_match(one, line)) return "line 1 is not '+l<dir> ' CR LF";
  if (!std::regex_match(two, line)) return "line 2 is not '+l<dir> ' CR LF, or more follows";
  return {};
}

// The same for ORVALIS2.CFG: twenty lines ended by CR LF, the last six "0" or "1".
inline std::string cfg_problem(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string_view::npos) return "the last line has no CR LF";
    lines.emplace_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  if (lines.size() != 20) return std::to_string(lines.size()) + " lines instead of 20";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find_first_of("\r\n") != std::string::npos)
      return "a stray line break in line " + std::to_string(i + 1);
    if (i >= 14 && lines[i] != "0" && lines[i] != "1")
      return "toggle line " + std::to_string(i + 1) + " is '" + lines[i] + "'";
  }
  return {};
}

// A file the atomic writer makes before renaming it over its target: "." + name + "." and
// six more characters. None may be left behind.
inline bool is_temporary_name(const std::string& name) {
  static const std::regex temp("\\..+\\.[A-Za-z0-9]{6}");
  return std::regex_match(name, temp);
}

inline std::vector<std::filesystem::path> temporary_files_under(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (is_temporary_name(it->path().filename().string())) found.push_back(it->path());
  }
  return found;
}

}  // namespace orv::test::soak
