/*
 * Copies a byte range of a file to a sink through one reused buffer, and checks such a range
 * against a file size without reading. Each piece is read whole, then the file's position is
 * restored before the sink gets the piece.
 */
#include "cos/write/stream_copy.h"

#include <algorithm>
#include <cstdint>

namespace corvel::cos {
namespace {

Error past_end() {
  return Error::io(ErrorKind::UnexpectedEof, "stream data runs past the end of the file");
}

}  // namespace

StreamCopier::StreamCopier(SeekableSource& file)
    : file_(file), piece_(std::make_unique_for_overwrite<char[]>(kPiece)) {}

Result<void> StreamCopier::copy(std::uint64_t offset, std::uint64_t length, ByteSink& sink) {
  // Subtracting instead of adding keeps the test from wrapping, and the signed casts below stay in
  // range.
  if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
      length > static_cast<std::uint64_t>(INT64_MAX) - offset) {
    return Error::io(ErrorKind::InvalidInput, "stream offset beyond the largest file position");
  }
  for (std::uint64_t done = 0; done < length;) {
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kPiece));
    // A seek by 0 reports the current position. It is asked anew for each piece because the sink's
    // write may have moved it.
    Result<std::uint64_t> back = file_.seek(SeekFrom::Current, 0);
    if (!back) return std::move(back).error();
    Result<std::uint64_t> at =
        file_.seek(SeekFrom::Start, static_cast<std::int64_t>(offset + done));
    if (!at) return std::move(at).error();
    // A read may give fewer bytes than asked; only 0 means the end.
    for (std::size_t got = 0; got < size;) {
      Result<std::size_t> n = file_.read(std::span<char>(piece_.get() + got, size - got));
      if (!n) return std::move(n).error();
      if (*n == 0) return past_end();
      got += *n;
    }
    back = file_.seek(SeekFrom::Start, static_cast<std::int64_t>(*back));
    if (!back) return std::move(back).error();
    Result<void> written = sink.write(std::string_view(piece_.get(), size));
    if (!written) return written;
    done += size;
  }
  return ok();
}

Result<void> check_stream_bounds(std::uint64_t offset, std::uint64_t length,
                                 std::uint64_t file_size) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    return Error::io(ErrorKind::InvalidInput, "stream offset beyond the largest file position");
  }
  if (length == 0) return ok();
  // The offset is tested first so that the subtraction cannot wrap: in a file of 100 bytes, offset
  // 90 allows length 10 but not 11.
  if (offset >= file_size || length > file_size - offset) return past_end();
  return ok();
}

}  // namespace corvel::cos
