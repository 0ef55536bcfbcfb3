#include "logging/repair_tally.h"

#include <atomic>
#include <functional>
#include <string>

namespace corvel::logging {

namespace {

thread_local RepairTally* t_current = nullptr;

// The last repair this thread noted, by its tally's serial: a filter that
// warns for every bad byte of a long stream repeats one text millions of
// times, and those need neither the hash, the lock nor the set.
struct LastNoted {
  std::uint64_t serial = 0;
  std::string target;
  std::string message;

  bool is(std::uint64_t s, std::string_view t, std::string_view m) const {
    return serial == s && message == m && target == t;
  }
  void set(std::uint64_t s, std::string_view t, std::string_view m) {
    serial = s;
    target.assign(t);
    message.assign(m);
  }
};
thread_local LastNoted t_last;

std::atomic<std::uint64_t> g_next_serial{1};

constexpr std::string_view kCountedTargets = "corvel::";

}  // namespace

RepairTally::RepairTally() : serial_(g_next_serial.fetch_add(1, std::memory_order_relaxed)) {}

void RepairTally::note(std::string_view target, std::string_view message) {
  if (t_last.is(serial_, target, message)) return;
  const std::hash<std::string_view> hash;
  // The target keeps apart equal texts of two readers.
  const std::uint64_t key = hash(message) * 0x9E3779B97F4A7C15ULL ^ hash(target);
  std::lock_guard lock(mutex_);
  if (seen_.contains(key)) {
    t_last.set(serial_, target, message);
    return;
  }
  if (seen_.size() < kMaxRemembered) {
    seen_.insert(key);
    t_last.set(serial_, target, message);
  }
  ++count_;
}

std::uint64_t RepairTally::count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

RepairScope::RepairScope(RepairTally* tally) : previous_(t_current) {
  if (tally != nullptr) t_current = tally;
}

RepairScope::~RepairScope() { t_current = previous_; }

RepairTally* current_repair_tally() { return t_current; }

bool counting_repairs() { return t_current != nullptr; }

void count_repair(Level level, std::string_view target, std::string_view message) {
  if (level != Level::Warn && level != Level::Error) return;
  // The warnings of the library's callers are not about the input.
  if (t_current == nullptr || !target.starts_with(kCountedTargets)) return;
  t_current->note(target, message);
}

}  // namespace corvel::logging
