/*
 * Refills its block only once the buffered bytes are used up, so no pending byte is overwritten.
 */
#include "cos/filters/read_ahead.h"

#include <algorithm>
#include <cstring>

namespace corvel::cos {

Result<bool> ReadAhead::refill() {
  if (pos_ < len_) return true;
  Result<std::size_t> n = inner_.read(buffer_);
  // On failure pos_ still equals len_, so the next call asks the source again.
  if (!n) return std::move(n).error();
  pos_ = 0;
  len_ = *n;
  return len_ != 0;
}

Result<int> ReadAhead::next_byte_after_refill() {
  Result<bool> more = refill();
  if (!more) return std::move(more).error();
  if (!*more) return kEnd;
  // The cast keeps byte 0xFF at 255 instead of -1, which is kEnd.
  return static_cast<unsigned char>(buffer_[pos_++]);
}

Result<std::size_t> ReadAhead::copy_to(std::span<unsigned char> out) {
  Result<bool> more = refill();
  if (!more) return std::move(more).error();
  const std::size_t n = std::min(out.size(), len_ - pos_);
  if (n > 0) std::memcpy(out.data(), buffer_.data() + pos_, n);
  pos_ += n;
  return n;
}

}  // namespace corvel::cos
