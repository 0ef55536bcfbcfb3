#pragma once
// Reading a file from its end towards its start, for the markers that PDF
// puts at the end of a file ("startxref").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "errors/result.h"
#include "bytes/seekable_source.h"

namespace corvel {

// Hands out the bytes of a source block by block from its end, each block
// in file order together with its position.
class ReverseReader {
 public:
  // Blocks of this size keep the number of seeks low on large files while
  // the usual search (the last kilobyte) costs one read.
  static constexpr std::size_t kBlockSize = 16384;

  explicit ReverseReader(SeekableSource& source) : source_(source) {}

  // The next block towards the start; empty once the start was reached.
  Result<std::string_view> next_block();
  // Position in the source of the first byte of the block last handed out.
  std::uint64_t block_position() const { return position_; }

 private:
  Result<void> start();

  SeekableSource& source_;
  std::string block_;
  std::uint64_t position_ = 0;
  bool started_ = false;
};

// The position of the first byte of the last occurrence of `pattern` in the
// whole source, or none. The search has no distance limit.
Result<std::optional<std::uint64_t>> rfind_in_file(SeekableSource& source,
                                                   std::string_view pattern);

}  // namespace corvel
