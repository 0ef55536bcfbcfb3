/*
 * Checks the layout of a log line, the choice of colour, the parsing of level names, the logger
 * set up from the environment, and that records written by several threads stay whole lines. Most
 * of it is tables of cases run through one function. The time zone, the environment and the
 * installed logger belong to the whole process, so the tests that change them put them back or
 * clear them when done.
 */
#include "console/console_logger.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "console/log_setup.h"

namespace cli {
namespace {

using corvel::logging::Level;
using corvel::logging::Record;

// 2026-03-04 05:06:07.089 UTC.
std::chrono::system_clock::time_point sample_time() {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(1772600767089));
}

// Fixes the time zone to UTC, so the expected timestamps hold on a machine set to another zone.
// TearDown tells a TZ that was unset from one that was empty and restores either.
class ConsoleLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    // Copied into a string because the setenv below may invalidate what getenv returned.
    if (tz) saved_tz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_tz_) {
      setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::optional<std::string> saved_tz_;
};

TEST_F(ConsoleLoggerTest, LineLayout) {
  struct Case {
    Level level;
    bool colour;
    std::string line;
  };
  const Case cases[] = {
      {Level::Warn, false, "2026-03-04 05:06:07,089 WARN  [corvel::cos] broken xref"},
      {Level::Error, false, "2026-03-04 05:06:07,089 ERROR [corvel::cos] broken xref"},
      {Level::Trace, false, "2026-03-04 05:06:07,089 TRACE [corvel::cos] broken xref"},
      // The codes count toward the five-wide field: coloured words get no fill.
      {Level::Warn, true, "2026-03-04 05:06:07,089 \x1b[33mWARN\x1b[0m [corvel::cos] broken xref"},
      {Level::Info, true, "2026-03-04 05:06:07,089 \x1b[36mINFO\x1b[0m [corvel::cos] broken xref"},
      {Level::Error, true,
       "2026-03-04 05:06:07,089 \x1b[31mERROR\x1b[0m [corvel::cos] broken xref"},
      {Level::Debug, true,
       "2026-03-04 05:06:07,089 \x1b[35mDEBUG\x1b[0m [corvel::cos] broken xref"},
      {Level::Trace, true, "2026-03-04 05:06:07,089 TRACE [corvel::cos] broken xref"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(
        format_log_line(Record{c.level, "corvel::cos", "broken xref"}, sample_time(), c.colour),
        c.line);
  }
}

TEST_F(ConsoleLoggerTest, MillisecondsBeforeTheEpochStayPositive) {
  // One millisecond before the epoch has to round down to second -1 with 999 ms left; a division
  // that rounds toward zero would give second 0 and -1 ms.
  auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(-1));
  EXPECT_EQ(format_log_line(Record{Level::Info, "t", "m"}, when, false),
            "1969-12-31 23:59:59,999 INFO  [t] m");
}

TEST(ColourRules, Table) {
  struct Case {
    std::map<std::string, std::string, std::less<>> env;
    bool terminal;
    bool colour;
  };
  // The rows fix an order: a NO_COLOR that is not empty wins over CLICOLOR_FORCE, which wins over
  // CLICOLOR=0, and otherwise the terminal decides. CLICOLOR=1 does not turn colour on without a
  // terminal.
  const Case cases[] = {
      {{}, true, true},
      {{}, false, false},
      {{{"NO_COLOR", "1"}}, true, false},
      {{{"NO_COLOR", ""}}, true, true},
      {{{"CLICOLOR", "0"}}, true, false},
      {{{"CLICOLOR", "1"}}, false, false},
      {{{"CLICOLOR_FORCE", "1"}}, false, true},
      {{{"CLICOLOR_FORCE", "0"}}, false, false},
      {{{"CLICOLOR_FORCE", "1"}, {"CLICOLOR", "0"}}, false, true},
      {{{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "yes"}}, true, false},
  };
  for (const Case& c : cases) {
    EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(colour_allowed(env, c.terminal), c.colour)
        << c.env.size() << " variables, terminal " << c.terminal;
  }
}

TEST(ConsoleLogger, ConcurrentRecordsStayWholeLines) {
  constexpr int kThreads = 8;
  constexpr int kRecords = 200;
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    // The inner scope ends the logger, after the threads are joined, before the file is read back.
    ConsoleLogger logger(file, false);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&logger, t] {
        for (int i = 0; i < kRecords; ++i) {
          logger.write(Record{Level::Info, "thread" + std::to_string(t), std::string(300, 'x')});
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  std::rewind(file);
  std::string all;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) all.append(buffer, n);
  std::fclose(file);
  std::istringstream lines(all);
  // The thread number is matched by a single digit, so kThreads may not go above 10. Two records
  // mixed into one line would break the run of exactly 300 x.
  const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} INFO  \[thread\d\] x{300})");
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_TRUE(std::regex_match(line, shape)) << line.substr(0, 80);
  }
  EXPECT_EQ(count, kThreads * kRecords);
}

TEST(LogLevel, Names) {
  struct Case {
    std::string_view text;
    std::optional<Level> level;
  };
  // The case of ASCII letters does not matter, but the whole text has to be the name: a leading
  // blank or a longer word gives no level.
  const Case cases[] = {
      {"warn", Level::Warn},     {"WARN", Level::Warn},   {"WaRn", Level::Warn},
      {"OFF", Level::Off},       {"error", Level::Error}, {"Info", Level::Info},
      {"debug", Level::Debug},   {"TRACE", Level::Trace}, {"", std::nullopt},
      {"warning", std::nullopt}, {" warn", std::nullopt}, {"w\xc3\xa4rn", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_log_level(c.text), c.level);
  }
}

TEST(LogLevel, EnvironmentInstallsTheLoggerOrNone) {
  struct Case {
    const char* value;  // nullptr: unset
    Level installed;
  };
  const Case cases[] = {
      {"WaRn", Level::Warn}, {"off", Level::Off},  {"OFF", Level::Off},
      {"", Level::Off},      {"loud", Level::Off}, {nullptr, Level::Off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    // Reset for each row, so that a level left by the row before cannot pass for the one this row
    // should install.
    corvel::logging::install(nullptr, Level::Off);
    if (c.value) {
      setenv("TAVELKIN_LOG_LEVEL", c.value, 1);
    } else {
      unsetenv("TAVELKIN_LOG_LEVEL");
    }
    EXPECT_EQ(install_logger_from_environment(), c.installed);
    EXPECT_EQ(corvel::logging::max_level(), c.installed);
  }
  corvel::logging::install(nullptr, Level::Off);
  unsetenv("TAVELKIN_LOG_LEVEL");
}

}  // namespace
}  // namespace cli
