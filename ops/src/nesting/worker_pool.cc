/*
 * Counts the processors in the affinity mask, falling back to the hardware count, or 1 if that is
 * unknown.
 */
#include "nesting/worker_pool.h"

#include <sched.h>

namespace ops {

std::size_t worker_threads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<std::size_t>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace ops
