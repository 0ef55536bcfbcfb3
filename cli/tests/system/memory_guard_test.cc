/*
 * Checks that running out of memory comes back as an ordinary error, first by calling guard_memory
 * directly and then by running the whole program. The direct calls pass a phrase and a callable,
 * and the phrase completes the error text after "out of memory while". The whole run imposes a
 * book under a memory limit and looks at its status, its output and the folders it leaves.
 */
#include "system/memory_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <vector>

#include "impose_job.h"
#include "run_program.h"
#include "support/test_paths.h"

namespace cli {
namespace {

TEST(GuardMemory, AnAllocationThatFailsIsAnError) {
  auto fine = guard_memory<int>("counting", [] { return corvel::Result<int>(3); });
  ASSERT_TRUE(fine.has_value());
  EXPECT_EQ(*fine, 3);
  auto failed = guard_memory<int>("running step 2 (Grid)", []() -> corvel::Result<int> {
    throw std::bad_alloc();
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().render(), "out of memory while running step 2 (Grid)");
  // Reserving more than max_size throws std::length_error, not std::bad_alloc, before anything is
  // allocated. The guard has to give the same message for both.
  auto too_long = guard_memory<void>("reading", []() -> corvel::Result<void> {
    std::vector<char> v;
    v.reserve(v.max_size() + 1);
    return corvel::ok();
  });
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error().render(), "out of memory while reading");
}

#if !defined(__SANITIZE_ADDRESS__)
// Under a memory limit a large Grid runs out of memory: an error with status
// 1, no abort, no run folder and no output left.
TEST(GuardMemory, ARunOutOfMemoryEndsWithAnError) {
  testing::Job job;
  job.book("book.pdf", 3);
  job.dir.write("grid.json",
                "[{\"kind\": \"Grid\", \"paperWidth\": 1260, \"paperHeight\": 892.8, "
                "\"repeat\": 80000, \"center\": true, \"leftMargin\": 36, \"topMargin\": 36, "
                "\"verticalGutterWidth\": 18, \"columns\": 4, \"rows\": 3, \"cropMarks\": true, "
                "\"centerMarks\": true, \"lineLength\": 18, \"lineThickness\": 0.25, "
                "\"lineDistance\": 6, \"fourColorBlack\": false, \"bleeds\": \"noBleeds\", "
                "\"fixedBleedLeft\": 0, \"fixedBleedTop\": 0}]");
  // The shell sets the limit and becomes the program.
  const std::string script = "ulimit -v 100000 && exec \"$0\" \"$@\"";
  // ulimit -v counts in KiB, so the limit is about 98 MiB of address space. env -i passes on
  // TMPDIR alone, which puts temporary files in job.tmp where a leftover can be seen. The first
  // word after the script, the binary, becomes $0, and the words from impose on become $@.
  const auto limited =
      corvel::testing::run_tool("cd " + corvel::testing::quoted(job.dir.path()) +
                                " && env -i TMPDIR=" + corvel::testing::quoted(job.tmp.path()) +
                                " /bin/sh -c " + corvel::testing::quoted(script) + " " +
                                corvel::testing::quoted(corvel::testing::tavelkin_binary()) +
                                " impose -j grid.json book.pdf 2>&1");
  EXPECT_EQ(limited.status, 1) << limited.output;
  EXPECT_NE(limited.output.find("Error: step 1 (Grid): book.pdf: out of memory while "), std::string::npos)
      << limited.output;
  EXPECT_TRUE(job.tmp_is_empty());
  EXPECT_EQ(job.files(), (std::set<std::string>{"book.pdf", "grid.json"}));
}
#endif

}  // namespace
}  // namespace cli
