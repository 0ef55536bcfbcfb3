// Keys that no field claims are read as absent, and each is logged as a
// warning naming its step and key once the whole file has read.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "logging/log.h"
#include "support/warning_log.h"
#include "steps/steps_file.h"

namespace ops {
namespace {

using testing::WarningLog;

const std::string kBooklet =
    R"({"kind": "Booklet", "paperWidth": 842, "paperHeight": 595, "center": true,
        "leftMargin": 0, "topMargin": 0, "verticalGutterWidth": 0, "cropMarks": false,
        "centerMarks": false, "lineLength": 0, "lineThickness": 0, "lineDistance": 0,
        "fourColorBlack": false, "bleeds": "noBleeds", "fixedBleedLeft": 0,
        "fixedBleedTop": 0, "sheetPerSaddle": 0})";

TEST(StepsIgnoredKeys, EachIsLoggedWithItsStepAndKey) {
  WarningLog log;
  const std::string text =
      "[" + kBooklet +
      R"(, {"kind": "Merge", "note": [1, {"deep": 2}]},
          {"kind": "Nudge", "nudges": [{"pageRange": "1", "extra": 0,
            "action": {"kind": "translate", "x": 1, "y": 2, "z": 3}}]},
          {"kind": "Rotate", "degrees": 90, "pageRange": "all"}])";
  auto steps = read_steps_list(text);
  ASSERT_TRUE(steps.has_value()) << steps.error().message();
  // The misspelt key leaves the default in place.
  EXPECT_EQ((*steps)[0].get_if<StepKind::Booklet>()->sheets_per_saddle, 1);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "tavelkin::steps step 1 (Booklet): unknown key `sheetPerSaddle` ignored",
                "tavelkin::steps step 2 (Merge): unknown key `note` ignored",
                "tavelkin::steps step 3 (Nudge): unknown key `extra` ignored",
                "tavelkin::steps step 3 (Nudge): unknown key `z` ignored",
            }));
}

TEST(StepsIgnoredKeys, WrapperKeysAreNamedAsTheFilesOwn) {
  WarningLog log;
  auto read = NewFileFormat::deserialize(
      R"({"steps": [{"kind": "Flip", "pageRange": "1", "pageRanges": "2"}], "comment": "x",
          "kind": "TavelkinValues"})");
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "tavelkin::steps step 1 (Flip): unknown key `pageRanges` ignored",
                             "tavelkin::steps steps file: unknown key `comment` ignored",
                         }));
}

// A step of many unknown keys (written for another program) shows the
// first twenty and counts the rest.
TEST(StepsIgnoredKeys, ManyAreCounted) {
  WarningLog log;
  std::string step = R"({"kind": "Merge")";
  for (int i = 0; i < 25; ++i) step += ", \"k" + std::to_string(i) + "\": 0";
  ASSERT_TRUE(read_steps_list("[" + step + "}]").has_value());
  const std::vector<std::string> messages = log.messages();
  ASSERT_EQ(messages.size(), 21U);
  EXPECT_EQ(messages[19], "step 1 (Merge): unknown key `k19` ignored");
  EXPECT_EQ(messages[20], "5 more unknown keys ignored");
}

// A reading that fails logs nothing: the bare list is read again as the
// wrapper, and its keys would show twice.
TEST(StepsIgnoredKeys, AFailedReadingLogsNothing) {
  WarningLog log;
  EXPECT_FALSE(read_steps_list("[" + kBooklet + R"(, {"kind": "Rotate"}])").has_value());
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace ops
