#pragma once
// The input side of a decode filter: its source read ahead a block at a
// time and handed out byte by byte or in runs. Every filter that reads its
// input ahead of the decoder refills it here.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "bytes/byte_io.h"
#include "errors/result.h"

namespace corvel::cos {

class ReadAhead {
 public:
  // What next_byte returns once the source has no more.
  static constexpr int kEnd = -1;

  // `inner` must outlive this; it is read `block` bytes at a time.
  ReadAhead(ByteSource& inner, std::size_t block) : inner_(inner), buffer_(block) {}

  // The next byte (0 to 255), or kEnd at the end of the source.
  Result<int> next_byte() {
    if (pos_ == len_) return next_byte_after_refill();
    return static_cast<unsigned char>(buffer_[pos_++]);
  }
  // Copies up to out.size() bytes into `out`: how many, 0 only at the end of
  // the source.
  Result<std::size_t> copy_to(std::span<unsigned char> out);
  // The bytes read and not handed out yet, for a decoder that takes a run of
  // them in place, and taking the first `n` of them.
  std::string_view pending() const { return {buffer_.data() + pos_, len_ - pos_}; }
  void take(std::size_t n) { pos_ += n; }
  // Reads the next block once the last one is used up: false at the end.
  Result<bool> refill();

 private:
  Result<int> next_byte_after_refill();

  ByteSource& inner_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;  // bytes [pos_, len_) of buffer_ are not handed out yet
  std::size_t len_ = 0;
};

}  // namespace corvel::cos
