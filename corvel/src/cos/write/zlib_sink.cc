#include "cos/write/zlib_sink.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

#include "errors/zlib_failure.h"

namespace corvel::cos {

namespace {

// Output is produced in pieces of this size.
constexpr std::size_t kPiece = 64 * 1024;

}  // namespace

struct ZlibSink::State {
  z_stream stream{};
  std::string out;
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
    state->out.reserve(deflateBound(&state->stream, static_cast<uLong>(expected)));
  }
  return std::unique_ptr<ZlibSink>(new ZlibSink(std::move(state)));
}

// Deflates a piece at a time into a buffer on the stack and appends what
// came out, so that the output holds only its own bytes: a content stream
// of a few hundred bytes must not keep a whole piece for every page.
Result<void> ZlibSink::run(int flush) {
  std::array<unsigned char, kPiece> piece;
  z_stream& z = state_->stream;
  while (true) {
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    const int rc = deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) return zlib_compress_failure(rc);
    state_->out.append(reinterpret_cast<const char*>(piece.data()), piece.size() - z.avail_out);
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
  // The output was reserved for the most the input could take: streams are
  // held until the save, so they keep only about what they hold.
  std::string& out = state_->out;
  if (out.capacity() - out.size() > out.size()) out.shrink_to_fit();
  return std::move(state_->out);
}

}  // namespace corvel::cos
