#pragma once
// Keeps an object cache small over a long loop: once a period the cache is
// marked unused, and later trimmed, so objects nobody touched in between
// leave it. Every loop that reads or writes many objects sweeps with this.

#include <cstdint>

#include "cos/store/object_cache.h"

namespace corvel::cos {

class CacheSweep {
 public:
  // What falls due at one item.
  struct Due {
    bool trim = false;
    bool mark = false;
  };

  // Marks halfway through every 20 items and trims at the 20th.
  CacheSweep() : CacheSweep(halfway(20)) {}
  // Trims at item `trim_at` and marks at item `mark_at` of every `period`
  // items (both 1 to `period`); where both fall on one item the trim comes
  // first.
  CacheSweep(std::uint64_t period, std::uint64_t mark_at, std::uint64_t trim_at)
      : period_(period), mark_at_(mark_at), trim_at_(trim_at) {}
  // Marks at item period / 2 and trims at the end of every period.
  static CacheSweep halfway(std::uint64_t period) { return {period, period / 2, period}; }
  // Trims and marks again at the end of every period.
  static CacheSweep at_end(std::uint64_t period) { return {period, period, period}; }

  // One call per item the loop has processed: says what falls due.
  Due next();
  // One call per item: trims or marks `cache` as due.
  void tick(ObjectCache& cache);

 private:
  std::uint64_t period_;
  std::uint64_t mark_at_;
  std::uint64_t trim_at_;
  std::uint64_t counter_ = 0;
};

}  // namespace corvel::cos
