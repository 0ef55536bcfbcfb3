#include "logging/repair_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace corvel::logging {
namespace {

// While a tally is current, every WARN or ERROR record of a corvel target
// counts once, whatever the log takes, and reaches the log only at the
// log's own level; the steps' and the program's warnings, the uncounted
// ones and records of other levels never count.
TEST(RepairTally, CountsCorvelWarningsAndErrorsOnceAtAnyLogLevel) {
  struct Case {
    Level log;
    std::size_t logged;  // records the log takes
  };
  for (const Case& c :
       {Case{Level::Off, 0}, Case{Level::Error, 2}, Case{Level::Warn, 9}, Case{Level::Trace, 10}}) {
    SCOPED_TRACE(static_cast<int>(c.log));
    CaptureSink log(c.log);
    RepairTally tally;
    {
      const RepairScope scope(&tally);
      EXPECT_TRUE(enabled(Level::Warn));
      EXPECT_TRUE(enabled(Level::Error));
      EXPECT_EQ(enabled(Level::Info), c.log >= Level::Info);
      warn("corvel::cos", "test.pdf:12 ]: Expected endobj.");
      warn("corvel::cos", "test.pdf:12 ]: Expected endobj.");  // the same object read again
      warn("corvel::cos::doc", "test.pdf:12 ]: Expected endobj.");
      error("corvel::cos::flatefilter", "Unexpected end of stream in flate filter.");
      warn_uncounted("corvel::cos", "This software was not designed to work with PDF version 2.1.");
      warn("ops::runner", "step 1 (Booklet): pages cut off");
      warn("tavelkin::impose", "The steps were not embedded");
      error_uncounted("corvel::cos::doc", "could not cut test.pdf back");
      info("corvel::cos", "not a warning");
    }
    warn("corvel::cos", "outside every scope");
    EXPECT_EQ(tally.count(), 3u);
    EXPECT_EQ(log.records().size(), c.logged);
  }
}

TEST(RepairTally, ScopesNestAndRestoreTheOuterTally) {
  RepairTally outer;
  RepairTally inner;
  EXPECT_FALSE(enabled(Level::Warn));
  {
    const RepairScope a(&outer);
    warn("corvel::cos", "a");
    {
      const RepairScope b(&inner);
      warn("corvel::cos", "b");
      {
        // A document without a tally (one built in memory) leaves it as it is.
        const RepairScope none(nullptr);
        EXPECT_EQ(current_repair_tally(), &inner);
        warn("corvel::cos", "c");
      }
    }
    EXPECT_EQ(current_repair_tally(), &outer);
    warn("corvel::cos", "d");
  }
  EXPECT_EQ(current_repair_tally(), nullptr);
  EXPECT_FALSE(enabled(Level::Warn));
  EXPECT_EQ(outer.count(), 2u);
  EXPECT_EQ(inner.count(), 2u);
}

// A user warning is never a repair.
TEST(RepairTally, UserWarningsAreNoRepairs) {
  CaptureSink shown(Level::Off, true);
  RepairTally tally;
  {
    const RepairScope scope(&tally);
    user_warn("corvel::test", "book.pdf: 2 repairs were made");
  }
  EXPECT_EQ(tally.count(), 0u);
  ASSERT_EQ(shown.records().size(), 1u);
  EXPECT_EQ(shown.records()[0].message, "book.pdf: 2 repairs were made");
}

// Past the texts it remembers, every record counts: a text seen before is
// still known, one past the limit counts each time.
TEST(RepairTally, RemembersABoundedNumberOfTexts) {
  RepairTally tally;
  const std::size_t n = RepairTally::kMaxRemembered + 10;
  for (std::size_t i = 0; i < n; ++i) tally.note("corvel::cos", "repair " + std::to_string(i));
  EXPECT_EQ(tally.count(), n);
  tally.note("corvel::cos", "repair 0");
  EXPECT_EQ(tally.count(), n);
  tally.note("corvel::cos", "repair " + std::to_string(n - 1));
  EXPECT_EQ(tally.count(), n + 1);
}

// Worker threads that read copies of one input share its tally; a thread
// without a scope counts nothing.
TEST(RepairTally, ThreadsShareATallyAndKeepTheirOwnScope) {
  RepairTally tally;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&tally, t] {
      const RepairScope scope(t % 2 == 0 ? &tally : nullptr);
      for (int i = 0; i < 500; ++i) {
        warn("corvel::cos", "shared " + std::to_string(i));
        warn("corvel::cos", "thread " + std::to_string(t) + " " + std::to_string(i));
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(tally.count(), 500u + 2 * 500u);
}

}  // namespace
}  // namespace corvel::logging
