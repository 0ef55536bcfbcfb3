#include "cos/write/zlib_sink.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "errors/zlib_failure.h"

namespace corvel::cos {

namespace {

// Output is produced in pieces of this size.
constexpr std::size_t kPiece = 64 * 1024;

// A compressor's state is some 270 KB that zlib allocates and frees for
// each stream. A save compresses a few streams, and a run that saves
// thousands of small files (the parts of a split) would have the heap grow
// and shrink around every one of them: a thread keeps the last states it
// finished with and resets one for the next stream instead (a reset state
// compresses exactly as a new one).
constexpr std::size_t kKeptDeflaters = 4;

}  // namespace

// A member type of ZlibSink::State: in a namespace with a name, so that the
// sink, which other files name, holds no member of a type local to this file.
namespace zlib_sink_detail {

struct Deflater {
  z_stream stream{};
  int level = Z_DEFAULT_COMPRESSION;
  bool made = false;
  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (made) deflateEnd(&stream);
  }
};

}  // namespace zlib_sink_detail

using zlib_sink_detail::Deflater;

namespace {

std::vector<std::unique_ptr<Deflater>>& kept_deflaters() {
  thread_local std::vector<std::unique_ptr<Deflater>> kept;
  return kept;
}

Result<std::unique_ptr<Deflater>> take_deflater(int level) {
  std::vector<std::unique_ptr<Deflater>>& kept = kept_deflaters();
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if ((*it)->level != level) continue;
    std::unique_ptr<Deflater> deflater = std::move(*it);
    kept.erase(std::next(it).base());
    // A state that cannot be reset is let go, and a new one made.
    if (deflateReset(&deflater->stream) == Z_OK) return deflater;
    break;
  }
  auto deflater = std::make_unique<Deflater>();
  deflater->level = level;
  const int rc = deflateInit(&deflater->stream, level);
  if (rc != Z_OK) return zlib_compress_failure(rc);
  deflater->made = true;
  return deflater;
}

void keep_deflater(std::unique_ptr<Deflater> deflater) {
  std::vector<std::unique_ptr<Deflater>>& kept = kept_deflaters();
  if (kept.size() < kKeptDeflaters) kept.push_back(std::move(deflater));
}

}  // namespace

struct ZlibSink::State {
  std::unique_ptr<Deflater> deflater;
  std::string out;
  bool open = false;
  ~State() {
    if (deflater) keep_deflater(std::move(deflater));
  }
};

ZlibSink::ZlibSink(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZlibSink::~ZlibSink() = default;

Result<std::unique_ptr<ZlibSink>> ZlibSink::start(ZlibLevel level, std::uint64_t expected) {
  auto state = std::make_unique<State>();
  auto deflater = take_deflater(level == ZlibLevel::Fastest ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION);
  if (!deflater) return std::move(deflater).error();
  state->deflater = std::move(*deflater);
  state->open = true;
  if (expected > 0 && expected <= std::numeric_limits<uLong>::max() / 2) {
    state->out.reserve(deflateBound(&state->deflater->stream, static_cast<uLong>(expected)));
  }
  return std::unique_ptr<ZlibSink>(new ZlibSink(std::move(state)));
}

// Deflates a piece at a time into a buffer on the stack and appends what
// came out, so that the output holds only its own bytes: a content stream
// of a few hundred bytes must not keep a whole piece for every page.
Result<void> ZlibSink::run(int flush) {
  std::array<unsigned char, kPiece> piece;
  z_stream& z = state_->deflater->stream;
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
    z_stream& z = state_->deflater->stream;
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
  state_->deflater->stream.next_in = nullptr;
  state_->deflater->stream.avail_in = 0;
  Result<void> ran = run(Z_FINISH);
  if (!ran) return std::move(ran).error();
  keep_deflater(std::move(state_->deflater));
  state_->open = false;
  // The output was reserved for the most the input could take: streams are
  // held until the save, so they keep only about what they hold.
  std::string& out = state_->out;
  if (out.capacity() - out.size() > out.size()) out.shrink_to_fit();
  return std::move(state_->out);
}

}  // namespace corvel::cos
