/*
 * With period 20, the 10th call marks the cache and the 20th trims it.
 */
#include "pdf/pages/cache_sweep.h"

namespace corvel::pdf {

void CacheSweep::tick(cos::Document& doc) {
  ++counter;
  if (counter == period) {
    counter = 0;
    doc.trim_cache();
  } else if (counter == period / 2) {
    doc.mark_cache_unused();
  }
}

}  // namespace corvel::pdf
