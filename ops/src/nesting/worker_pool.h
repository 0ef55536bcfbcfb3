#pragma once
// The worker pool of the nesting: runs n independent tasks on up to a given
// number of threads. Every task runs to its end and writes its result into
// its own slot, so the results come back in task order whatever the timing.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace ops {

// The processors this process may run on (its affinity mask), at least 1.
std::size_t worker_threads();

template <class R>
std::vector<R> run_tasks(std::size_t count, std::size_t threads,
                         const std::function<R(std::size_t)>& task) {
  std::vector<std::optional<R>> slots(count);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) slots[i].emplace(task(i));
  };
  {
    std::vector<std::jthread> pool;
    const std::size_t extra = threads > 1 ? std::min(threads, count) - 1 : 0;
    pool.reserve(extra);
    for (std::size_t t = 0; t < extra; ++t) pool.emplace_back(work);
    work();
  }  // the jthreads join here
  std::vector<R> results;
  results.reserve(count);
  for (auto& slot : slots) results.push_back(std::move(*slot));
  return results;
}

}  // namespace ops
