/*
 * Builds single steps with one or two unusual values and checks that check_steps_values refuses
 * them with the step's place, kind and key in the message. A valid step goes first in each list,
 * and the example files serve as the opposite check that ordinary steps pass.
 */
#include "steps/step_value_limits.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/steps_test_util.h"
#include "support/test_paths.h"

namespace ops {
namespace {

// The record starts from its defaults and set changes just the fields under test, so a refusal can
// be traced to them. The kind must be given explicitly, since it cannot be deduced from a generic
// lambda.
template <StepKind K>
OpValues step(const std::function<void(StepRecord<K>&)>& set) {
  StepRecord<K> record;
  set(record);
  return OpValues::make<K>(record);
}

// The limit is 2^31 - 1 in both directions. Paper sizes have the stricter lower bound of 0.
const std::string kBeyond = " is out of range: a page takes no number beyond ±2147483647";
const std::string kNegative = " is out of range: a paper size is not negative";

// Each value would have put a number into a page that readers cannot read
// back as written; the step after a good one is named by its place.
TEST(StepValueLimits, ValuesOutOfRangeAreRefusedWithStepAndKey) {
  struct Case {
    OpValues step;
    std::string message;
  };
  // Messages use the camel-case key, not the field name, and no path: impose.paper_height is
  // reported as paperHeight. For a paper size the sign decides first, so -1e30 is called negative,
  // while the same value as a crop's top is called beyond the limit.
  const std::vector<Case> cases{
      {step<StepKind::Resize>([](auto& v) { v.paper_width = 1e30; }),
       "step 2 (Resize): paperWidth 1e+30" + kBeyond},
      {step<StepKind::Nudge>([](auto& v) {
         v.nudges = {Nudge{NudgeTranslate{1e19, 0}, ""}};
       }),
       "step 2 (Nudge): x 1e+19" + kBeyond},
      {step<StepKind::HeaderFooter>([](auto& v) { v.font_size_in_points = 1e30; }),
       "step 2 (HeaderFooter): fontSizeInPoints 1e+30" + kBeyond},
      {step<StepKind::ColorBar>([](auto& v) { v.width = 1e30; }),
       "step 2 (ColorBar): width 1e+30" + kBeyond},
      {step<StepKind::CutterMarks>([](auto& v) { v.size = 1e30; }),
       "step 2 (CutterMarks): size 1e+30" + kBeyond},
      {step<StepKind::Cards>([](auto& v) { v.crop_marks.line_length = 1.8e19; }),
       "step 2 (Cards): lineLength 1.8e+19" + kBeyond},
      {step<StepKind::Overlay>([](auto& v) { v.left_padding = 1e30; }),
       "step 2 (Overlay): leftPadding 1e+30" + kBeyond},
      {step<StepKind::Crop>([](auto& v) { v.top = 1e30; }), "step 2 (Crop): top 1e+30" + kBeyond},
      {step<StepKind::Crop>([](auto& v) { v.top = -1e30; }), "step 2 (Crop): top -1e+30" + kBeyond},
      {step<StepKind::Resize>([](auto& v) { v.bleeds = 1e30; }),
       "step 2 (Resize): bleeds 1e+30" + kBeyond},
      {step<StepKind::Booklet>([](auto& v) { v.paper_height = 1e30; }),
       "step 2 (Booklet): paperHeight 1e+30" + kBeyond},
      {step<StepKind::Calendar>([](auto& v) { v.impose.paper_height = -1e30; }),
       "step 2 (Calendar): paperHeight -1e+30" + kNegative},
      {step<StepKind::Cards>([](auto& v) { v.paper_width = -1e30; }),
       "step 2 (Cards): paperWidth -1e+30" + kNegative},
      {step<StepKind::Nest>([](auto& v) { v.roll_width = -1; }),
       "step 2 (Nest): rollWidth -1" + kNegative},
      {step<StepKind::NupBook>([](auto& v) { v.bleeds.fixed_bleed_top = 2147483648; }),
       "step 2 (NupBook): fixedBleedTop 2147483648" + kBeyond},
      // Each value fits; the page they make together does not.
      {step<StepKind::Resize>([](auto& v) {
         // 2e9 + 2 * 1e8 = 2.2e9 exceeds 2147483647, although both values pass on their own.
         v.paper_width = 2e9;
         v.bleeds = 1e8;
       }),
       "step 2 (Resize): paperWidth plus twice the bleeds is 2.2e+09, out of range: a page "
       "takes no number beyond ±2147483647"},
  };
  // Sits on the edge of what is allowed: the width is the largest permitted number, and the bleeds
  // may be negative because they are not a paper size. The width plus twice the bleeds is
  // 2147483645, still in range.
  const OpValues good = step<StepKind::Resize>([](auto& v) {
    v.paper_width = 2147483647;
    v.paper_height = 1;
    v.bleeds = -1;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The good step takes place 1, so each message must say "step 2"; a refusal of the good step
    // itself would say "step 1" and fail the comparison.
    const std::vector<OpValues> steps{good, c.step};
    auto checked = check_steps_values(steps);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().kind(), corvel::ErrorKind::InvalidInput);
    EXPECT_EQ(checked.error().render(), c.message);
  }
}

TEST(StepValueLimits, EveryExampleStepIsInRange) {
  for (const char* name : {"steps.json", "all-kinds-required.json", "all-kinds-full-array.json"}) {
    SCOPED_TRACE(name);
    const auto steps = testing::read_or_fail(
        testing::read_file(corvel::testing::project_path("examples") + "/" + name));
    auto checked = check_steps_values(steps);
    // The streamed text is evaluated just when the check fails, so error() is not called on a
    // successful result.
    EXPECT_TRUE(checked.has_value()) << checked.error().render();
  }
}

}  // namespace
}  // namespace ops
