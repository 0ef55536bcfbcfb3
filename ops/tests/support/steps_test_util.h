#pragma once
// Helpers shared by the steps reader and writer tests.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "steps/steps_file.h"

namespace ops::testing {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The steps of a bare array that must read.
inline std::vector<OpValues> read_or_fail(std::string_view text) {
  auto steps = read_steps_list(text);
  EXPECT_TRUE(steps.has_value()) << steps.error().message();
  return steps ? *steps : std::vector<OpValues>{};
}

}  // namespace ops::testing
