/*
 * Counts items from 1 up to the period and round again; with period 20, item 21 counts as 1.
 */
#include "cos/store/cache_sweep.h"

namespace corvel::cos {

CacheSweep::Due CacheSweep::next() {
  if (period_ == 0) return {};
  counter_ = counter_ % period_ + 1;
  return Due{counter_ == trim_at_, counter_ == mark_at_};
}

void CacheSweep::tick(ObjectCache& cache) {
  const Due due = next();
  if (due.trim) cache.trim();
  if (due.mark) cache.mark_untouched();
}

}  // namespace corvel::cos
