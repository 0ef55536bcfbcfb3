#include "logging/log.h"

#include <gtest/gtest.h>

#include <string>

namespace corvel::logging {
namespace {

TEST(Log, CaptureSinkSeesRecordsUpToItsLevel) {
  CaptureSink capture(Level::Warn);
  warn("corvel::cos", "kept");
  info("corvel::cos", "dropped");
  EXPECT_TRUE(capture.contains(Level::Warn, "kept"));
  EXPECT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].target, "corvel::cos");
}

TEST(Log, NothingWithoutSink) {
  EXPECT_FALSE(enabled(Level::Error));
  {
    CaptureSink capture;
    EXPECT_TRUE(enabled(Level::Trace));
  }
  EXPECT_FALSE(enabled(Level::Error));
}

// A user warning goes to the user-warning sink alone, whatever the log
// takes; without that sink it is a WARN record when the log takes warnings.
// Other warnings never reach that sink.
TEST(Log, UserWarningsGoToTheirSinkElseToTheLog) {
  struct Case {
    Level log_level;
    bool user_sink;
    std::size_t logged;
    std::size_t shown;
  };
  for (const Case& c :
       {Case{Level::Off, true, 0, 1}, Case{Level::Warn, true, 0, 1}, Case{Level::Trace, true, 0, 1},
        Case{Level::Off, false, 0, 0}, Case{Level::Error, false, 0, 0},
        Case{Level::Warn, false, 1, 0}, Case{Level::Trace, false, 1, 0}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.log_level)) + (c.user_sink ? " sink" : ""));
    CaptureSink shown(Level::Off, c.user_sink);
    CaptureSink log(c.log_level);
    user_warn("corvel::test", "page 2: cut off");
    warn("corvel::cos", "a lenient reading");
    EXPECT_EQ(log.contains(Level::Warn, "page 2: cut off"), c.logged == 1);
    EXPECT_EQ(log.contains(Level::Warn, "a lenient reading"), log_takes(Level::Warn));
    ASSERT_EQ(shown.records().size(), c.shown);
    if (c.shown == 1) {
      EXPECT_EQ(shown.records()[0].level, Level::Warn);
      EXPECT_EQ(shown.records()[0].target, "corvel::test");
      EXPECT_EQ(shown.records()[0].message, "page 2: cut off");
    }
  }
  // Without any sink nothing is shown and nothing fails.
  user_warn("corvel::test", "dropped");
}

}  // namespace
}  // namespace corvel::logging
