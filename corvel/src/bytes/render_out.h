#pragma once
// The output side of the PDF writer. Every type that writes itself in PDF
// syntax appends to a RenderOut: straight into a caller's std::string (the
// fast path, no virtual call), or into a chunk buffer that is handed to a
// ByteSink whenever it grows past a threshold, so a sink sees few large writes
// and never one call per byte.

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

#include "bytes/byte_io.h"
#include "errors/result.h"

namespace corvel {

class RenderOut {
 public:
  // Appends to `out`; never fails.
  explicit RenderOut(std::string& out) : buf_(out) {}
  // Buffers and forwards to `sink`; call finish() at the end.
  explicit RenderOut(ByteSink& sink) : buf_(own_), sink_(&sink) {}
  RenderOut(const RenderOut&) = delete;
  RenderOut& operator=(const RenderOut&) = delete;

  void put(char c) { buf_.push_back(c); }
  void put(std::string_view bytes) { buf_.append(bytes); }
  // The buffer itself, for writers that format in place (numbers).
  std::string& buffer() { return buf_; }

  // Passes the buffer on to the sink once it is large; keeps bytes in order.
  Result<void> maybe_flush() {
    if (sink_ == nullptr || buf_.size() < kFlushBytes) return ok();
    return flush();
  }
  // Writes large runs (stream data) straight to the sink without copying.
  Result<void> put_large(std::string_view bytes);
  // Everything buffered reaches the sink.
  Result<void> flush();

 private:
  // Big enough that sink calls are rare, small enough to stay in cache.
  static constexpr std::size_t kFlushBytes = 64 * 1024;

  std::string own_;
  std::string& buf_;
  ByteSink* sink_ = nullptr;
};

// Types that write themselves in PDF syntax.
template <class T>
concept Render = requires(const T& value, RenderOut& out) {
  { value.render_to(out) } -> std::same_as<Result<void>>;
};

// Writes what `write` puts into a RenderOut to `sink`, stopping at the first
// error; what was buffered before it still reaches the sink.
template <class Write>
Result<void> render_through(ByteSink& sink, Write&& write) {
  RenderOut out(sink);
  Result<void> r = write(out);
  Result<void> f = out.flush();
  if (!r) return r;
  return f;
}

// Writes `value` to `sink`, stopping at the first error.
template <Render T>
Result<void> render(const T& value, ByteSink& sink) {
  return render_through(sink, [&](RenderOut& out) { return value.render_to(out); });
}

// Appends each byte as the character with the same code (Latin-1 to UTF-8),
// so bytes 0x80 to 0xFF show as U+0080 to U+00FF.
void display_bytes(std::string_view bytes, std::string& out);

// The text display of a renderable value: its PDF syntax, each byte shown as
// the character with the same code.
template <Render T>
std::string render_to_formatter(const T& value) {
  std::string bytes;
  RenderOut out(bytes);
  if (!value.render_to(out)) return "<unrenderable>";
  std::string text;
  display_bytes(bytes, text);
  return text;
}

}  // namespace corvel
