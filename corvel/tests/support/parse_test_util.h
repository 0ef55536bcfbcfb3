#pragma once
// Helpers for tests of the syntax readers: a parse state over literal bytes.

#include <memory>
#include <string>
#include <string_view>

#include "bytes/byte_io.h"
#include "lexing/parse_state.h"

namespace corvel::testing {

// Owns the bytes and the source that a ParseState borrows.
class StateOver {
 public:
  explicit StateOver(std::string bytes, std::string_view label = "t")
      : bytes_(std::move(bytes)), source_(bytes_), state_(source_, label) {}
  ParseState& operator*() { return state_; }
  ParseState* operator->() { return &state_; }

 private:
  std::string bytes_;
  MemorySource source_;
  ParseState state_;
};

}  // namespace corvel::testing
