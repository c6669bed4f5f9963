// A good text with one part of it replaced, for the tables of damaged files: the part must be
// there (a test whose damage missed its text would test the good file again).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace orv::test {

inline std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace orv::test
