/*
 * Words the out-of-memory error and adds up glibc's malloc counters.
 */
#include "system/memory_guard.h"

#include <malloc.h>

namespace cli {

corvel::Error out_of_memory(const std::string& what) {
  return corvel::Error::io(corvel::ErrorKind::Other, "out of memory while " + what);
}

std::uint64_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  // uordblks leaves out blocks that malloc maps on their own, usually large ones; hblkhd counts
  // those.
  return static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
}

}  // namespace cli
