/*
 * Checks that run_guarded hands back the callable's own Result, value or error, and turns an
 * exception that escapes the callable into an error Result, with format_error_report used to
 * compare the text.
 */
#include "entry/last_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <ios>
#include <string>

#include "console/error_report.h"

namespace cli {
namespace {

TEST(LastGuard, WhatReturnsPassesThrough) {
  auto status = run_guarded([] { return corvel::Result<int>(2); });
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 2);
  auto failed = run_guarded([]() -> corvel::Result<int> { return corvel::Error::msg("refused"); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(format_error_report(failed.error()), "Error: refused\n");
}

TEST(LastGuard, AnEscapingExceptionIsAnErrorReport) {
  struct Case {
    const char* name;
    std::function<corvel::Result<int>()> work;
    std::string cause;
  };
  // The thrown 7 has no what() and no handler for std::exception matches it, so its report needs a
  // fixed cause text.
  for (const Case& c : {
           Case{"stream failure",
                []() -> corvel::Result<int> {
                  throw std::ios_base::failure("basic_filebuf::underflow error reading the file");
                },
                "basic_filebuf::underflow error reading the file"},
           Case{"not an exception", []() -> corvel::Result<int> { throw 7; },
                "an exception of an unknown type"},
       }) {
    SCOPED_TRACE(c.name);
    auto result = run_guarded(c.work);
    ASSERT_FALSE(result.has_value());
    const std::string report = format_error_report(result.error());
    // rfind from position 0 is a prefix test: a standard library may append the error code's text
    // to what() of an ios_base::failure.
    EXPECT_EQ(
        report.rfind("Error: Stopped by an unexpected failure\n\nCaused by:\n    " + c.cause, 0),
        0U)
        << report;
  }
}

}  // namespace
}  // namespace cli
