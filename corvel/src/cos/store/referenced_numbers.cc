/*
 * Sorts each noted number into near, where only the highest counts, or far, where the lowest stay
 * in a set and the rest shrink to one upper bound; the search for a free number steps clear of all
 * three.
 */
#include "cos/store/referenced_numbers.h"

#include <algorithm>
#include <iterator>

namespace corvel::cos {

void ReferencedNumbers::note(std::uint64_t number) {
  if (number > kHighestNumber) return;
  if (number < near_end_) {
    above_near_ = std::max(above_near_, number + 1);
    return;
  }
  if (far_.size() < kMaxFarNumbers) {
    far_.insert(number);
    return;
  }
  const std::uint64_t highest_kept = *far_.rbegin();
  if (number >= highest_kept) {
    if (number > highest_kept) far_beyond_ = std::max(far_beyond_, number);
    return;
  }
  if (!far_.insert(number).second) return;
  far_beyond_ = std::max(far_beyond_, highest_kept);
  far_.erase(std::prev(far_.end()));
}

std::uint64_t ReferencedNumbers::first_free_from(std::uint64_t number) const {
  number = std::max(number, above_near_);
  // With 70000 and 70001 kept, a search from 70000 gives 70002.
  for (auto at = far_.lower_bound(number); at != far_.end() && *at == number; ++at) ++number;
  // A nonzero bound means the set is full, so its last element exists.
  if (far_beyond_ != 0 && number > *far_.rbegin() && number <= far_beyond_) {
    number = far_beyond_ + 1;
  }
  return number;
}

}  // namespace corvel::cos
