/*
 * With a sink, buffered and large output goes to it; without one, everything stays in buf_.
 */
#include "render.h"

namespace corvel {

Result<void> RenderOut::put_large(std::string_view bytes) {
  if (sink_ == nullptr) {
    buf_.append(bytes);
    return ok();
  }
  // Buffered bytes must reach the sink first, or the output would change order.
  if (Result<void> r = flush(); !r) return r;
  return sink_->write(bytes);
}

Result<void> RenderOut::flush() {
  if (sink_ == nullptr || buf_.empty()) return ok();
  Result<void> r = sink_->write(buf_);
  buf_.clear();
  return r;
}

// Each byte becomes the code point of its value: 0xE9 is appended as C3 A9.
void display_bytes(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size());
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

}  // namespace corvel
