#include "cos/write/zlib_sink.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <limits>

#include "errors/zlib_failure.h"

namespace corvel::cos {

namespace {

// The output grows in steps of this size.
constexpr std::size_t kPiece = 64 * 1024;

}  // namespace

struct ZlibSink::State {
  z_stream stream{};
  std::string out;
  std::size_t used = 0;  // bytes of `out` that hold output
  bool open = false;
  ~State() {
    if (open) deflateEnd(&stream);
  }
};

ZlibSink::ZlibSink(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZlibSink::~ZlibSink() = default;

Result<std::unique_ptr<ZlibSink>> ZlibSink::start(ZlibLevel level, std::uint64_t expected) {
  auto state = std::make_unique<State>();
  const int rc = deflateInit(&state->stream,
                             level == ZlibLevel::Fastest ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) return zlib_compress_failure(rc);
  state->open = true;
  if (expected > 0 && expected <= std::numeric_limits<uLong>::max() / 2) {
    state->out.reserve(deflateBound(&state->stream, static_cast<uLong>(expected)) + kPiece);
  }
  return std::unique_ptr<ZlibSink>(new ZlibSink(std::move(state)));
}

// Deflates straight into the output, which grows a piece at a time.
Result<void> ZlibSink::run(int flush) {
  z_stream& z = state_->stream;
  std::string& out = state_->out;
  while (true) {
    if (out.size() - state_->used < kPiece / 4) out.resize(out.size() + kPiece);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + state_->used);
    z.avail_out = static_cast<uInt>(out.size() - state_->used);
    const int rc = deflate(&z, flush);
    state_->used = out.size() - z.avail_out;
    if (rc == Z_STREAM_ERROR) return zlib_compress_failure(rc);
    if (flush == Z_FINISH ? rc == Z_STREAM_END : z.avail_out != 0) return ok();
  }
}

Result<void> ZlibSink::write(std::string_view bytes) {
  if (!state_->open) return Error::io(ErrorKind::Other, "write after the end of compressed data");
  // zlib counts input in unsigned int: larger pieces go in parts.
  constexpr std::size_t kMaxIn = std::numeric_limits<uInt>::max();
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kMaxIn);
    z_stream& z = state_->stream;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(n);
    Result<void> ran = run(Z_NO_FLUSH);
    if (!ran) return ran;
    bytes.remove_prefix(n);
  }
  return ok();
}

Result<std::string> ZlibSink::finish() {
  if (!state_->open) return Error::io(ErrorKind::Other, "compressed data ended twice");
  state_->stream.next_in = nullptr;
  state_->stream.avail_in = 0;
  Result<void> ran = run(Z_FINISH);
  if (!ran) return std::move(ran).error();
  deflateEnd(&state_->stream);
  state_->open = false;
  state_->out.resize(state_->used);
  return std::move(state_->out);
}

}  // namespace corvel::cos
