#include "logging/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Keeps the messages it is given.
struct KeptMessages : Sink {
  std::vector<std::string> messages;
  void write(const Record& record) override { messages.push_back(record.message); }
};

// A warning the user must act on is shown once: in the log when the log
// takes warnings, else by the user-warning sink; other warnings never reach
// that sink. The keeper gets it whichever shows it.
TEST(Log, UserWarningsAreShownOnce) {
  struct Case {
    Level log_level;
    std::size_t logged;
    std::size_t shown;
  };
  for (const Case& c : {Case{Level::Off, 0, 1}, Case{Level::Error, 0, 1}, Case{Level::Warn, 1, 0},
                        Case{Level::Trace, 1, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.log_level));
    CaptureSink shown(Level::Off, true);
    CaptureSink log(c.log_level);
    KeptMessages kept;
    install_user_warning_keeper(&kept);
    user_warn("ops::runner", "step 1 (Booklet): pages cut off");
    warn("corvel::cos", "a lenient reading");
    install_user_warning_keeper(nullptr);
    EXPECT_EQ(kept.messages, std::vector<std::string>{"step 1 (Booklet): pages cut off"});
    EXPECT_EQ(log.messages(Level::Warn).size(), c.logged + (c.logged > 0 ? 1 : 0));
    EXPECT_EQ(log.contains(Level::Warn, "step 1 (Booklet): pages cut off"), c.logged == 1);
    EXPECT_EQ(shown.records().size(), c.shown);
    if (c.shown == 1) {
      EXPECT_EQ(shown.records()[0].target, "ops::runner");
      EXPECT_EQ(shown.records()[0].message, "step 1 (Booklet): pages cut off");
    }
  }
  // Without a user-warning sink nothing is shown and nothing fails.
  user_warn("ops::runner", "dropped");
}

}  // namespace
}  // namespace corvel::logging
