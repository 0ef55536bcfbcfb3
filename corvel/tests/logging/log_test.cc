#include "logging/log.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace corvel::logging
