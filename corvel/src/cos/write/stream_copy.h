#pragma once
// Stream data that still lies in a source file, copied into a save's output
// in fixed-size pieces when the stream is written, so that a save never
// holds a stream's data whole.

#include <cstdint>
#include <map>
#include <memory>

#include "bytes/byte_io.h"
#include "errors/result.h"
#include "bytes/seekable_source.h"

namespace corvel::cos {

// The data lengths of the changed streams whose data lie in the file, by
// object number: measured before a save, used while it writes.
using FileStreamLengths = std::map<std::uint32_t, std::uint64_t>;

class StreamCopier {
 public:
  static constexpr std::size_t kPiece = 65536;

  // `file` may be the very file the output goes to (an in-place append):
  // every piece is read and the position put back before it is written on.
  explicit StreamCopier(SeekableSource& file);

  // Copies `length` bytes from `offset` of the file to `sink`. A file that
  // ends first is an unexpected-end-of-file error.
  Result<void> copy(std::uint64_t offset, std::uint64_t length, ByteSink& sink);

 private:
  SeekableSource& file_;
  std::unique_ptr<char[]> piece_;
};

// Fails as reading the data would: `length` bytes at `offset` must lie
// within a file of `file_size` bytes.
Result<void> check_stream_bounds(std::uint64_t offset, std::uint64_t length,
                                 std::uint64_t file_size);

}  // namespace corvel::cos
