/*
 * Joins small writes into larger ones while counting the bytes accepted. Bytes still buffered
 * reach the output only through a later write or flush().
 */
#include "cos/write/update_writer.h"

namespace corvel::cos {

UpdateWriter::UpdateWriter(ByteSink& inner, std::uint64_t start, std::size_t capacity)
    : inner_(inner), start_(start), capacity_(capacity) {
  buffer_.reserve(capacity_);
}

Result<void> UpdateWriter::write(std::string_view bytes) {
  accepted_ += bytes.size();
  if (buffer_.size() + bytes.size() <= capacity_) {
    buffer_.append(bytes);
    return ok();
  }
  // What is buffered must go out first, or the bytes would change order.
  Result<void> flushed = flush();
  if (!flushed) return flushed;
  // Large runs (stream data) skip the buffer instead of being copied twice.
  if (bytes.size() >= capacity_) return inner_.write(bytes);
  buffer_.append(bytes);
  return ok();
}

Result<void> UpdateWriter::flush() {
  if (buffer_.empty()) return ok();
  Result<void> written = inner_.write(buffer_);
  // Cleared even after a failure, so a later flush does not send these bytes again.
  buffer_.clear();
  return written;
}

}  // namespace corvel::cos
