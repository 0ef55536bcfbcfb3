/*
 * Reads a single Rotate step and checks its two fields; kind is the second key in the text, so the
 * reader must not need it first.
 */
#include <gtest/gtest.h>

#include "steps_file.h"

namespace ops {
namespace {

TEST(StepsReader, ReadsARotateStep) {
  auto steps = read_steps_list(R"([{"pageRange": "all", "kind": "Rotate", "degrees": 90}])");
  ASSERT_TRUE(steps.has_value()) << steps.error().message();
  ASSERT_EQ(steps->size(), 1u);
  const auto* rotate = (*steps)[0].get_if<StepKind::Rotate>();
  ASSERT_NE(rotate, nullptr);
  EXPECT_EQ(rotate->degrees, 90.0);
  EXPECT_EQ(rotate->page_range, "all");
}

}  // namespace
}  // namespace ops
