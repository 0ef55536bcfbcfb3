#pragma once
// Running out of memory ends a command with an error that says what ran out
// ("out of memory while ..."), never with an abort: the folders and partial
// files of the run are removed as the error travels up.

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "errors/error.h"
#include "errors/result.h"

namespace cli {

// The error "out of memory while <what>".
corvel::Error out_of_memory(const std::string& what);

// What `work` returns; an allocation it could not make becomes the error
// "out of memory while <what>".
template <class T, class Work>
corvel::Result<T> guard_memory(const std::string& what, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    return out_of_memory(what);
  } catch (const std::length_error&) {
    // A container asked for more than it can ever hold.
    return out_of_memory(what);
  }
}

// The bytes the allocator has handed out and not taken back; 0 where the
// allocator does not tell (a sanitizer's).
std::uint64_t heap_in_use();

}  // namespace cli
