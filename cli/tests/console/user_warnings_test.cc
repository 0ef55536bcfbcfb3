#include "console/user_warnings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace cli {
namespace {

using corvel::logging::CaptureSink;
using corvel::logging::Level;

// What was written to `file` since it was opened.
std::string file_text(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

// The program's user-warning sink shows each warning once (in the log when
// the log takes warnings, else as a line on its file) and keeps every one,
// as it is shown, for the manifest.
TEST(UserWarnings, ShownOnceAndAllKept) {
  struct Case {
    Level log_level;
    bool logged;
  };
  for (const Case& c : {Case{Level::Off, false}, Case{Level::Error, false}, Case{Level::Warn, true},
                        Case{Level::Trace, true}}) {
    SCOPED_TRACE(static_cast<int>(c.log_level));
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    UserWarningList kept;
    UserWarningPrinter printer(file, &kept);
    CaptureSink log(c.log_level);
    corvel::logging::install_user_warnings(&printer);
    corvel::logging::user_warn("ops::runner", "step 1 (Booklet): pages cut off");
    corvel::logging::user_warn("ops::steps", "key \"a\tb\" ignored");
    corvel::logging::install_user_warnings(nullptr);

    EXPECT_EQ(kept.texts(), (std::vector<std::string>{"step 1 (Booklet): pages cut off",
                                                      "key \"a\\tb\" ignored"}));
    EXPECT_EQ(log.messages(Level::Warn).size(), c.logged ? 2u : 0u);
    EXPECT_EQ(log.contains(Level::Warn, "step 1 (Booklet): pages cut off"), c.logged);
    EXPECT_EQ(file_text(file), c.logged ? ""
                                        : "Warning: step 1 (Booklet): pages cut off\n"
                                          "Warning: key \"a\\tb\" ignored\n");
    std::fclose(file);
  }
}

}  // namespace
}  // namespace cli
