// A step's own refusals get its label in front, once; every other error
// keeps its words.

#include <gtest/gtest.h>

#include <string>

#include "selection/page_selection.h"
#include "selection/page_range_language.h"
#include "steps/step_error.h"

namespace ops {
namespace {

TEST(StepError, ARefusalGetsTheStepInFront) {
  corvel::Error e = step_refusal("columns and rows must be at least 1 (columns 0, rows 0)");
  e.prefix_root("book.pdf");
  e = name_step(std::move(e), 2, StepKind::Grid);
  EXPECT_EQ(e.render(), "step 3 (Grid): book.pdf: columns and rows must be at least 1 (columns 0, rows 0)");
  EXPECT_FALSE(e.is_for_step());
  // Named once: a second naming changes nothing.
  EXPECT_EQ(name_step(std::move(e), 4, StepKind::Crop).render(),
            "step 3 (Grid): book.pdf: columns and rows must be at least 1 (columns 0, rows 0)");
}

TEST(StepError, ATextThatNamesItsStepIsNotNamedTwice) {
  corvel::Error e = step_refusal("step 2 (Resize): paperWidth -5 is out of range");
  EXPECT_EQ(name_step(std::move(e), 1, StepKind::Resize).render(),
            "step 2 (Resize): paperWidth -5 is out of range");
}

TEST(StepError, FixedTextsKeepTheirWords) {
  EXPECT_EQ(name_step(corvel::Error::msg("encrypted"), 0, StepKind::Flip).render(), "encrypted");
  EXPECT_EQ(name_step(corvel::Error::io(corvel::ErrorKind::InvalidInput, "I'm confused here:"), 0,
                      StepKind::Shuffle)
                .render(),
            "I'm confused here:");
  EXPECT_EQ(name_step(corvel::Error::from_errno(2), 0, StepKind::Overlay).render(),
            "No such file or directory (os error 2)");
}

TEST(StepError, OnlyTheRangeLimitsNameTheirStep) {
  const PageRangeError confused{std::string(kRangeConfused), "1 foo", 2};
  EXPECT_FALSE(page_range_error(confused).is_for_step());
  const PageRangeError group{std::string(kRangeGroupZero), "group 0: 1", 6};
  EXPECT_EQ(name_step(page_range_error(group), 0, StepKind::Shuffle).render(),
            "step 1 (Shuffle): A group needs at least 1 page:\ngroup 0: 1\n      ^");
}

TEST(StepError, RecognisesStepLabels) {
  EXPECT_EQ(step_label(0, StepKind::ToNumberedPages), "step 1 (ToNumberedPages)");
  for (const char* text : {"step 1 (Grid): x", "step 22 (ToggleLayers): y"}) {
    EXPECT_TRUE(names_a_step(text)) << text;
  }
  for (const char* text : {"step (Grid): x", "step 1 (Gird): x", "Step 1 (Grid): x", "step 1 (Grid)",
                           "steps 1 (Grid): x", "step 1x (Grid): x"}) {
    EXPECT_FALSE(names_a_step(text)) << text;
  }
}

}  // namespace
}  // namespace ops
