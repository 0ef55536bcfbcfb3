/*
 * Passes rendered bytes from the chunk buffer on to the sink, when there is one, and turns raw
 * bytes into displayable UTF-8.
 */
#include "bytes/render_out.h"

#include "text/utf8.h"

namespace corvel {

Result<void> RenderOut::put_large(std::string_view bytes) {
  if (sink_ == nullptr) {
    buf_.append(bytes);
    return ok();
  }
  // Earlier small writes go out first, or this run would overtake them.
  if (Result<void> r = flush(); !r) return r;
  return sink_->write(bytes);
}

Result<void> RenderOut::flush() {
  if (sink_ == nullptr || buf_.empty()) return ok();
  Result<void> r = sink_->write(buf_);
  buf_.clear();
  return r;
}

void display_bytes(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size());
  for (char ch : bytes) append_utf8(static_cast<unsigned char>(ch), out);
}

}  // namespace corvel
