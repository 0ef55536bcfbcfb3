/*
 * Takes JSON text through the reader into steps, through write() into text again, and compares
 * that text with golden files or literal fragments. Several tests then parse the written text once
 * more and expect equal steps, so a loss in either direction shows up. The remaining tests cover
 * the number and string forms, non-finite values, and the independence of a cloned step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "steps/steps_file.h"
#include "support/steps_test_util.h"
#include "support/test_paths.h"

namespace ops {
namespace {

using testing::read_file;
using testing::read_or_fail;

// The sink appends to the local string, so after a failed write the caller gets whatever had
// arrived by then. The error is rendered only when the expectation fails, because the streamed
// operands are not evaluated otherwise.
std::string write(std::span<const OpValues> steps) {
  std::string out;
  corvel::StringSink sink(out);
  auto s = write_steps_json(steps, sink);
  EXPECT_TRUE(s.has_value()) << s.error().render();
  return out;
}

// Compares with a golden file; TAVELKIN_UPDATE_GOLDEN=1 rewrites it instead.
void expect_golden(const std::string& text, const std::string& name) {
  const std::string path = corvel::testing::project_path("ops/tests/steps/data") + "/" + name;
  // Being set is enough, even to an empty value. The early return skips the comparison, so such a
  // run checks nothing against the old golden text.
  if (std::getenv("TAVELKIN_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  EXPECT_EQ(text, read_file(path)) << "golden file " << path;
}

TEST(StepsWriter, EveryKindWithDefaultsFilledIn) {
  const auto steps = read_or_fail(
      read_file(corvel::testing::project_path("examples") + "/all-kinds-required.json"));
  ASSERT_EQ(steps.size(), 22u);
  // The example must hold one step per kind in the order of the enumeration: the step at index i
  // has the kind whose value is i.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(steps[i].kind()), i);
  }
  const std::string text = write(steps);
  expect_golden(text, "all-kinds-required.written.json");
  EXPECT_EQ(read_or_fail(text), steps);
}

TEST(StepsWriter, WrapperIsWrittenAsTheBareArray) {
  auto wrapper = NewFileFormat::deserialize(
      read_file(corvel::testing::project_path("examples") + "/all-kinds-full.json"));
  ASSERT_TRUE(wrapper.has_value()) << wrapper.error().message();
  ASSERT_EQ(wrapper->steps.size(), 22u);
  EXPECT_FALSE(wrapper->is_from_newer_version());
  const std::string text = write(wrapper->steps);
  expect_golden(text, "all-kinds-full.written.json");
  EXPECT_EQ(read_or_fail(text), wrapper->steps);
}

TEST(StepsWriter, Layout) {
  EXPECT_EQ(write({}), "[]");
  EXPECT_EQ(write(read_or_fail(R"([{"kind": "Merge"}])")),
            "[\n  {\n    \"kind\": \"Merge\"\n  }\n]");
  // The input puts pageRange before kind, but the output order is the writer's own, with kind
  // first. The integer 90 comes out as 90.0.
  EXPECT_EQ(write(read_or_fail(R"([{"pageRange": "all", "kind": "Rotate", "degrees": 90}])")),
            "[\n  {\n    \"kind\": \"Rotate\",\n    \"degrees\": 90.0,\n    \"pageRange\": "
            "\"all\"\n  }\n]");
  // The array form is written as an object; indent text is the caller's.
  std::string out;
  corvel::StringSink sink(out);
  ASSERT_TRUE(write_steps_json(read_or_fail(R"([["Flip", "1"]])"), sink, "\t").has_value());
  EXPECT_EQ(out, "[\n\t{\n\t\t\"kind\": \"Flip\",\n\t\t\"pageRange\": \"1\"\n\t}\n]");
}

TEST(StepsWriter, ValueForms) {
  const auto steps = read_or_fail(
      R"([{"kind": "Split", "chunkSize": -3},
          {"kind": "Rotate", "degrees": -0.0, "pageRange": "a\tb\"c\u00e9\u0001\u001b/\u007f\\"},
          {"kind": "Nest", "leftMargin": 1e16, "topMargin": 0.000001, "rightMargin": 0.00001,
           "bottomMargin": 123456789012345680, "padding": 1e15, "pixelsPerPoint": 12.5,
           "pagePng": []}])");
  const std::string text = write(steps);
  EXPECT_NE(text.find(R"("chunkSize": -3)"), std::string::npos);
  EXPECT_NE(text.find(R"("degrees": -0.0,)"), std::string::npos);
  EXPECT_NE(text.find("\"pageRange\": \"a\\tb\\\"c\xC3\xA9\\u0001\\u001b/\x7F\\\\\""),
            std::string::npos);
  // These values sit on both sides of the switch to exponent form: 1e15 is written out in full but
  // 1e16 is not, and 0.00001 stays plain while 0.000001 becomes 1e-6.
  EXPECT_NE(text.find(R"("leftMargin": 1e16,)"), std::string::npos);
  EXPECT_NE(text.find(R"("topMargin": 1e-6,)"), std::string::npos);
  EXPECT_NE(text.find(R"("rightMargin": 0.00001,)"), std::string::npos);
  EXPECT_NE(text.find(R"("bottomMargin": 1.2345678901234568e17,)"), std::string::npos);
  EXPECT_NE(text.find(R"("padding": 1000000000000000.0,)"), std::string::npos);
  EXPECT_NE(text.find(R"("pixelsPerPoint": 12.5,)"), std::string::npos);
  EXPECT_NE(text.find("\"pagePng\": [],"), std::string::npos);
  // An absent optional key is left out, whereas the empty pagePng list above is written as [], so
  // the two remain distinct on reading back.
  EXPECT_EQ(text.find("rotations"), std::string::npos);
  EXPECT_EQ(read_or_fail(text), steps);
}

// NaN and the infinities have no JSON number: they are written as null, and
// the writing still succeeds. Such a text does not read back as steps.
TEST(StepsWriter, NonFiniteNumberIsWrittenAsNull) {
  for (const double bad :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    auto steps = read_or_fail(
        R"([{"kind": "Nest", "leftMargin": 1, "topMargin": 1, "rightMargin": 1,
             "bottomMargin": 1, "padding": 1, "pixelsPerPoint": 2}])");
    // JSON text cannot carry such a number, so it is put into the record after a valid step has
    // been read.
    steps[0].get_if<StepKind::Nest>()->pixels_per_point = bad;
    const std::string text = write(steps);
    EXPECT_NE(text.find("\"pixelsPerPoint\": null,\n"), std::string::npos) << text;
    auto back = read_steps_list(text);
    ASSERT_FALSE(back.has_value());
    // The reported position is not that of the null, which stands well past column 3 on its line.
    // It depends on the number of lines written, so adding a key to the Nest output moves it.
    EXPECT_EQ(back.error().message(), "invalid type: null, expected f64 at line 17 column 3");
  }
}

TEST(StepsWriter, CloneIsIndependent) {
  const auto steps = read_or_fail(R"([{"kind": "Nest", "leftMargin": 1, "topMargin": 1,
      "rightMargin": 1, "bottomMargin": 1, "padding": 1, "pixelsPerPoint": 2,
      "pagePng": ["a.png"]}])");
  OpValues copy = steps[0].clone();
  // Changes both a plain number and the page_png list, since a shallow copy would keep the number
  // apart but could still share the list.
  copy.get_if<StepKind::Nest>()->pixels_per_point = 4;
  copy.get_if<StepKind::Nest>()->page_png->push_back("b.png");
  EXPECT_EQ(steps[0].get_if<StepKind::Nest>()->pixels_per_point, 2.0);
  EXPECT_EQ(steps[0].get_if<StepKind::Nest>()->page_png->size(), 1u);
}

}  // namespace
}  // namespace ops
