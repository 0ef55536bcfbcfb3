#pragma once
// Keeps the object cache of a long page loop small: the cache is marked
// unused halfway through every period and trimmed at its end, so objects
// nobody touched in between leave it.

#include <cstdint>

#include "cos/document/document.h"

namespace corvel::pdf {

struct CacheSweep {
  std::uint64_t period = 20;
  std::uint64_t counter = 0;

  // One call per page the loop has processed.
  void tick(cos::Document& doc);
};

}  // namespace corvel::pdf
