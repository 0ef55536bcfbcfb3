#include "cos/write/zlib_sink.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <limits>

#include "errors/zlib_failure.h"

namespace corvel::pdf {

namespace {

// Output is produced in pieces of this size.
constexpr std::size_t kPiece = 64 * 1024;

Error zlib_error(int rc) {
  return zlib_compress_failure(rc);
}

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

Result<std::unique_ptr<ZlibSink>> ZlibSink::start() {
  auto state = std::make_unique<State>();
  const int rc = deflateInit(&state->stream, Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) return zlib_error(rc);
  state->open = true;
  return std::unique_ptr<ZlibSink>(new ZlibSink(std::move(state)));
}

Result<void> ZlibSink::run(int flush) {
  std::array<unsigned char, kPiece> piece;
  z_stream& z = state_->stream;
  while (true) {
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    const int rc = deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) return zlib_error(rc);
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
  return std::move(state_->out);
}

}  // namespace corvel::pdf
