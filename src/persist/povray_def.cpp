/*
 * Writes the two directories as option lines and reads them back through ItemReader, taking the
 * first two items in order. read_def() separates a file that is not there from one that cannot be
 * read, since callers treat the two differently.
 */
#include "persist/povray_def.h"

#include <sys/stat.h>

#include "persist/atomic_file.h"
#include "persist/items.h"

namespace orv::persist {

namespace {

constexpr std::string_view kLibraryOption = "+l";
constexpr std::string_view kLineEnd = "\r\n";

void append_line(std::string& out, std::string_view box_text) {
  out += kLibraryOption;
  out += trim_leading_blanks(box_text);
  out += kBlank;
  out += kLineEnd;
}

std::string without_option(const std::string& item) {
  // The length test comes first because substr() throws when its start lies past the end. "+l/inc"
  // gives "/inc".
  return item.size() < kLibraryOption.size() ? std::string{} : item.substr(kLibraryOption.size());
}

bool names_regular_file(const std::filesystem::path& file) {
  struct stat st {};
  // stat() follows links, so a link to a regular file counts, while a directory or a dangling link
  // does not.
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string compose_def(std::string_view include_box_text, std::string_view image_box_text) {
  std::string out;
  append_line(out, include_box_text);
  append_line(out, image_box_text);
  return out;
}

DefDirs parse_def(std::string_view bytes) {
  ItemReader reader(bytes);
  DefDirs dirs;
  dirs.inc = without_option(reader.next());
  dirs.pov = without_option(reader.next());
  return dirs;
}

std::optional<DefDirs> read_def(const std::filesystem::path& file, std::string* error) {
  if (error) error->clear();
  if (!names_regular_file(file)) return std::nullopt;
  const auto bytes = read_settings_file(file, error);
  if (!bytes) return DefDirs{};
  return parse_def(*bytes);
}

}  // namespace orv::persist
