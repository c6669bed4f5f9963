// What the arguments of a trace name, read as the tracer's profile reads them: the picture
// it writes and the library directories it looks in.
#pragma once

#include <string>
#include <vector>

#include "trace/profile.h"

namespace orv::trace {

// The picture the arguments name, as the dialect's profile reads them: the output option's
// value, or where none is given the tracer's default, the input's stem with the type's
// extension in the working directory; empty when the arguments ask for no picture.
std::string picture_file(const std::vector<std::string>& args, Dialect dialect = Dialect::Other);

// The picture type the arguments ask for, as the dialect's profile reads them: its row and
// the option as given ("+fn16" for the row "+fn"); a null row when they ask for no picture.
struct WrittenType {
  const PictureType* row = nullptr;
  std::string option;
};
WrittenType written_type(const std::vector<std::string>& args, Dialect dialect = Dialect::Other);

// The library directories the arguments give the tracer, in order, without the quotes the
// dialect may have put round them.
std::vector<std::string> library_dirs(const std::vector<std::string>& args,
                                      Dialect dialect = Dialect::Other);

}  // namespace orv::trace
