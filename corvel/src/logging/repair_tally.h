#pragma once
// How many repairs reading one input needed. A document makes its tally the
// current thread's tally while it reads (RepairScope), and every WARN or
// ERROR record of a corvel target made meanwhile counts once, whatever the
// log level: a new lenient reading is counted by logging its warning alone.
// Records that say nothing is wrong with the input are logged with
// warn_uncounted or error_uncounted (logging/log.h).
//
// The tally belongs to the input, not to one document: it outlives the
// documents that their users drop and replace, and an opening of the same
// file again shares it.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "logging/log.h"

namespace corvel::logging {

class RepairTally {
 public:
  // Distinct repairs remembered: the same object read again after a cache
  // sweep logs the same text, which is one repair. Past this many each
  // record counts; a file with that many repairs is badly damaged either
  // way, and the set stays near a third of a megabyte per input.
  static constexpr std::size_t kMaxRemembered = 8192;

  RepairTally();
  RepairTally(const RepairTally&) = delete;
  RepairTally& operator=(const RepairTally&) = delete;

  // Called from any thread.
  void note(std::string_view target, std::string_view message);
  std::uint64_t count() const;

 private:
  // Tells this tally from one made later at the same address.
  const std::uint64_t serial_;
  mutable std::mutex mutex_;
  std::uint64_t count_ = 0;
  std::unordered_set<std::uint64_t> seen_;  // hashes of target and message
};

// Makes `tally` the current thread's tally while it lives and restores the
// one before; a null tally leaves the current one as it is.
class RepairScope {
 public:
  explicit RepairScope(RepairTally* tally);
  ~RepairScope();
  RepairScope(const RepairScope&) = delete;
  RepairScope& operator=(const RepairScope&) = delete;

 private:
  RepairTally* previous_;
};

// The current thread's tally; null outside every scope.
RepairTally* current_repair_tally();

// What logging::write counts: a WARN or ERROR record of a corvel target,
// in the current tally, if any.
void count_repair(Level level, std::string_view target, std::string_view message);

}  // namespace corvel::logging
