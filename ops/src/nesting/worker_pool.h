#pragma once
// The worker pool of the nesting: runs n independent tasks on up to a given
// number of threads. Every task runs to its end and writes its result into
// its own slot, so the results come back in task order whatever the timing.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace ops {

// The processors this process may run on (its affinity mask), at least 1.
std::size_t worker_threads();

// An exception a task throws (an allocation that fails) is kept and thrown
// again on the calling thread once every task has ended, the first in task
// order: escaping a worker thread would end the program on the spot. When
// the system gives fewer threads than asked, the tasks run on those it gave.
template <class R>
std::vector<R> run_tasks(std::size_t count, std::size_t threads,
                         const std::function<R(std::size_t)>& task) {
  std::vector<std::optional<R>> slots(count);
  std::vector<std::exception_ptr> thrown(count);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        slots[i].emplace(task(i));
      } catch (...) {
        thrown[i] = std::current_exception();
      }
    }
  };
  {
    std::vector<std::jthread> pool;
    const std::size_t extra = threads > 1 ? std::min(threads, count) - 1 : 0;
    pool.reserve(extra);
    for (std::size_t t = 0; t < extra; ++t) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        break;
      }
    }
    work();
  }  // the jthreads join here
  for (const std::exception_ptr& e : thrown) {
    if (e) std::rethrow_exception(e);
  }
  std::vector<R> results;
  results.reserve(count);
  for (auto& slot : slots) results.push_back(std::move(*slot));
  return results;
}

}  // namespace ops
