// Every error of a step gets its label in front, once, and the file at
// fault once; the texts behind them keep their words.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Every error is named; fixed texts keep their words behind the names.
TEST(StepError, FixedTextsKeepTheirWords) {
  EXPECT_EQ(name_step(in_file(corvel::Error::msg("encrypted"), "book.pdf"), 0, StepKind::Flip)
                .render(),
            "step 1 (Flip): book.pdf: encrypted");
  EXPECT_EQ(name_step(corvel::Error::io(corvel::ErrorKind::InvalidInput, "I'm confused here:"), 0,
                      StepKind::Shuffle)
                .render(),
            "step 1 (Shuffle): I'm confused here:");
  // A context stays the outermost text: the names go before it.
  const corvel::Error opening = name_step(
      corvel::Error::from_errno(2).context("Opening stamp.pdf"), 3, StepKind::Overlay);
  EXPECT_EQ(opening.chain(), (std::vector<std::string>{"step 4 (Overlay): Opening stamp.pdf",
                                                       "No such file or directory (os error 2)"}));
}

// The file at fault is named once: whoever names it later (the runner, for
// the document it handed on) leaves the first name; an empty path names
// nothing.
TEST(StepError, TheFileIsNamedOnce) {
  corvel::Error e = in_file(corvel::Error::msg("encrypted"), "stamp.pdf");
  e = in_file(std::move(e), "book.pdf");
  EXPECT_EQ(e.render(), "stamp.pdf: encrypted");
  EXPECT_EQ(in_file(corvel::Error::msg("encrypted"), "").render(), "encrypted");
  corvel::Error page = corvel::Error::io(corvel::ErrorKind::InvalidData).context("page 2: /CropBox");
  EXPECT_EQ(in_file(std::move(page), "b\xff.pdf").chain(),
            (std::vector<std::string>{"b\xEF\xBF\xBD.pdf: page 2: /CropBox", "invalid data"}));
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
