/*
 * Reads a trace's argument list back to learn which picture it writes, of what type, and which
 * library directories it names. The flags come from the dialect's profile, and each scan starts at
 * index 1 to pass over the program's name. picture_file relies on written_type when it must build
 * the name itself.
 */
#include "trace/arguments.h"

#include <filesystem>
#include <string_view>

namespace orv::trace {
namespace {

// An option's value without the quotes the dialect may have put round it.
std::string unquoted(std::string_view value) {
  // Quotes go only as a pair; a lone quote mark stays part of the value.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

}  // namespace

WrittenType written_type(const std::vector<std::string>& args, Dialect dialect) {
  const TracerProfile& tracer = profile(dialect);
  std::string type(tracer.default_type);
  // The last word wins: a type option after the no-picture option asks for a picture again.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == tracer.no_picture_option) type.clear();
    if (a.starts_with(tracer.default_type)) type = a;
  }
  if (type.empty()) return {};
  const PictureType* row = picture_type(tracer, type);
  // An unlisted type borrows the default type's row, while the option stays as given.
  if (row == nullptr) row = picture_type(tracer, tracer.default_type);
  return {row, type};
}

std::string picture_file(const std::vector<std::string>& args, Dialect dialect) {
  const TracerProfile& tracer = profile(dialect);
  std::string input;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // The first output option with a value settles the name at once, before any type is
    // considered. For the input the last one counts.
    if (a.starts_with(tracer.output_flag) && a.size() > tracer.output_flag.size())
      return unquoted(a.substr(tracer.output_flag.size()));
    if (a.starts_with(tracer.input_flag)) input = unquoted(a.substr(tracer.input_flag.size()));
  }
  const WrittenType type = written_type(args, dialect);
  if (type.option.empty() || input.empty()) return {};
  std::string stem = std::filesystem::path(input).filename().string();
  // "scenes/spin.pov" leaves "spin"; a leading dot is kept, so ".pov" stays whole.
  if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
  return stem + std::string(type.row != nullptr ? type.row->extension : std::string_view());
}

std::vector<std::string> library_dirs(const std::vector<std::string>& args, Dialect dialect) {
  const std::string_view flag = profile(dialect).library_flag;
  std::vector<std::string> dirs;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // A bare flag names no directory and is skipped.
    if (a.starts_with(flag) && a.size() > flag.size())
      dirs.push_back(unquoted(a.substr(flag.size())));
  }
  return dirs;
}

}  // namespace orv::trace
