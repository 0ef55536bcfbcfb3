// Which command a mistyped word is taken for.
#include "program/usage_errors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace cli {
namespace {

TEST(UsageErrors, NearestCommand) {
  const std::vector<std::string> commands = {"show-eula", "open-source", "impose", "validate-steps",
                                             "help"};
  struct Case {
    std::string word;
    std::optional<std::string> nearest;
  };
  const Case cases[] = {
      {"imposee", "impose"},                 // a letter added
      {"impse", "impose"},                   // one left out
      {"IMPOSE", "impose"},                  // letter case aside
      {"valdiate-steps", "validate-steps"},  // two neighbours swapped
      {"show", "show-eula"},                 // the start of a name
      {"val", "validate-steps"},
      {"op", std::nullopt},  // too short a start
      {"hlep", "help"},
      {"heap", "help"},
      {"frobnicate", std::nullopt},
      {"", std::nullopt},
      {std::string(100000, 'i'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word.substr(0, 20));
    EXPECT_EQ(nearest_command(c.word, commands), c.nearest);
  }
}

}  // namespace
}  // namespace cli
