#pragma once
// The output of a save: a buffer in front of the file (or memory image) that
// counts what it accepts. Offsets of written objects come from that count, so
// a save never flushes or seeks to learn where it is; the file sees few large
// writes.

#include <cstdint>
#include <string>

#include "bytes/byte_io.h"

namespace corvel::cos {

class UpdateWriter final : public ByteSink {
 public:
  // Saves to files go through one buffer of this size.
  static constexpr std::size_t kFileBuffer = 8192;

  // `start` is the position in the output of the first byte written here.
  // A capacity of 0 passes every write straight on (memory outputs).
  UpdateWriter(ByteSink& inner, std::uint64_t start, std::size_t capacity = kFileBuffer);

  Result<void> write(std::string_view bytes) override;
  // Position of the next byte, counted from the start of the output.
  std::uint64_t position() const { return start_ + accepted_; }
  // Hands everything buffered to the output.
  Result<void> flush();

 private:
  ByteSink& inner_;
  std::uint64_t start_;
  std::uint64_t accepted_ = 0;
  std::size_t capacity_;
  std::string buffer_;
};

}  // namespace corvel::cos
