// The impose fuzz target's seeds reach every step kind: for each kind the
// step alone ("rotate.json") and the step followed by the five-page PDF the
// other such seeds share ("rotate-full-5pages"), so that a new kind is
// fuzzed from its first run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "steps/step_model.h"
#include "steps/steps_file.h"
#include "support/test_paths.h"

namespace ops {
namespace {

std::optional<std::string> seed(const std::string& name) {
  std::ifstream in(corvel::testing::project_path("ops/fuzz/corpus") + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The one step kind `steps` holds, or a text that says why there is none.
std::string only_kind(std::string_view steps) {
  auto list = read_steps_list(steps);
  if (!list) return "unreadable: " + list.error().to_error().render();
  if (list->size() != 1) return std::to_string(list->size()) + " steps";
  return std::string(list->front().kind_name());
}

TEST(FuzzSeeds, EveryKindHasItsSeeds) {
  std::optional<std::string> shared_pdf;
  for (std::string_view kind : kStepKindNames) {
    SCOPED_TRACE(std::string(kind));
    std::string name(kind);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto alone = seed(name + ".json");
    ASSERT_TRUE(alone) << "no ops/fuzz/corpus/" << name << ".json";
    EXPECT_EQ(only_kind(*alone), kind);

    const auto full = seed(name + "-full-5pages");
    ASSERT_TRUE(full) << "no ops/fuzz/corpus/" << name << "-full-5pages";
    const std::size_t pdf = full->find("%PDF-");
    ASSERT_NE(pdf, std::string::npos);
    EXPECT_EQ(only_kind(std::string_view(*full).substr(0, pdf)), kind);
    if (!shared_pdf) shared_pdf = full->substr(pdf);
    EXPECT_TRUE(full->compare(pdf, std::string::npos, *shared_pdf) == 0)
        << "the PDF differs from the other seeds'";
  }
}

}  // namespace
}  // namespace ops
