#include "nesting/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace ops {
namespace {

TEST(WorkerPool, ResultsComeInTaskOrder) {
  const auto squares = run_tasks<int>(7, 3, [](std::size_t i) { return static_cast<int>(i * i); });
  EXPECT_EQ(squares, (std::vector<int>{0, 1, 4, 9, 16, 25, 36}));
}

// A task that throws does not end the program from its thread: every task
// still runs, and the first throw in task order reaches the caller.
TEST(WorkerPool, ATaskThatThrowsReachesTheCaller) {
  for (std::size_t threads : {1U, 4U}) {
    SCOPED_TRACE(threads);
    std::atomic<int> ran{0};
    try {
      (void)run_tasks<int>(6, threads, [&](std::size_t i) -> int {
        ++ran;
        if (i == 2 || i == 4) throw std::runtime_error("task " + std::to_string(i));
        return 0;
      });
      ADD_FAILURE() << "nothing was thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "task 2");
    }
    EXPECT_EQ(ran.load(), 6);
  }
}

}  // namespace
}  // namespace ops
