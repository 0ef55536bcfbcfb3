/*
 * Builds in-memory streams, looks up their length, and gets at raw stream data in one of two ways:
 * load_source replaces a file-backed source with an owned copy, while StreamDataReader hands the
 * bytes out as they are asked for. Both take the length from the caller and seek to the data
 * before the first read. The reader keeps its own position but shares the file's, so nothing else
 * may move the file while it is in use.
 */
#include "cos/filters/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "cos/lookup/path.h"
#include "cos/lookup/resolver.h"
#include "logging/log.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kStreamObjectTarget = "corvel::cos::stream";
// Data is loaded in pieces of this size, so a wrong, huge /Length fails at
// the end of the file instead of reserving memory for the whole length.
constexpr std::size_t kLoadPiece = 65536;

}  // namespace

Stream new_stream(std::string_view bytes) {
  Stream s;
  s.dictionary.set("Length", Object::number(static_cast<double>(bytes.size())));
  s.source = StreamSource::in_memory(std::string(bytes));
  return s;
}

std::uint64_t read_length(const Stream& stream, const Resolver& resolver) {
  auto length = get_path<std::uint64_t>(resolver, stream.dictionary, {"Length"});
  if (length) return *length;
  if (logging::enabled(logging::Level::Warn)) {
    logging::warn(kStreamObjectTarget,
                  "Error while reading stream's /Length: " + length.error().render() + "\n" +
                      stream.dictionary.fmt_display());
  }
  return kNoLength;
}

Result<void> load_source(StreamSource& source, SeekableSource& file, std::uint64_t length) {
  const StreamSource::File* at = source.as_file();
  if (at == nullptr) return ok();
  // The seek takes a signed offset, so a larger value would turn negative in the cast below.
  if (at->offset > static_cast<std::uint64_t>(INT64_MAX)) {
    return Error::io(ErrorKind::InvalidInput, "stream offset beyond the largest file position");
  }
  auto sought = file.seek(SeekFrom::Start, static_cast<std::int64_t>(at->offset));
  if (!sought) return std::move(sought).error();
  std::string data;
  // A length of 100000 is read as one piece of 65536 bytes and one of 34464; a length of 0 reads
  // nothing and gives an empty in-memory source.
  while (data.size() < length) {
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(length - data.size(), kLoadPiece));
    const std::size_t start = data.size();
    data.resize(start + piece);
    // A read may return fewer bytes than asked for, so each piece is filled in a loop.
    for (std::size_t got = 0; got < piece;) {
      auto n = file.read(std::span<char>(data.data() + start + got, piece - got));
      if (!n) return std::move(n).error();
      if (*n == 0) {
        return Error::io(ErrorKind::UnexpectedEof, "stream data runs past the end of the file");
      }
      got += *n;
    }
  }
  // Replaced only after the last byte has arrived; `at` points into the old source and must not be
  // used after this.
  source = StreamSource::in_memory(std::move(data));
  return ok();
}

Result<StreamDataReader> StreamDataReader::open(const StreamSource& source, SeekableSource& file,
                                                std::uint64_t length) {
  if (const StreamSource::File* at = source.as_file()) {
    constexpr auto kLast = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Clamped where load_source fails: here an offset that is too large still has to become a
    // valid, non-negative seek position.
    auto moved = file.seek(SeekFrom::Start, static_cast<std::int64_t>(std::min(at->offset, kLast)));
    if (!moved) return std::move(moved).error();
  }
  return StreamDataReader(source, &file, length);
}

Result<std::size_t> StreamDataReader::read(std::span<char> buf) {
  // position_ never passes end_, so the subtraction cannot wrap around.
  const std::size_t m =
      static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), end_ - position_));
  if (m == 0) return std::size_t{0};
  if (const StreamSource::InMemory* mem = source_.as_memory()) {
    // The length may exceed the bytes held: with 10 bytes and a length of 100, reading stops at
    // position 10 and then returns 0.
    const std::uint64_t size = mem->bytes.size();
    const std::size_t n =
        position_ >= size ? 0
                          : static_cast<std::size_t>(std::min<std::uint64_t>(m, size - position_));
    if (n != 0) std::memcpy(buf.data(), mem->bytes.data() + position_, n);
    position_ += n;
    return n;
  }
  if (file_ == nullptr) {
    return Error::io(ErrorKind::InvalidInput, "stream data in the file but no file to read");
  }
  auto n = file_->read(buf.first(m));
  if (!n) return std::move(n).error();
  position_ += *n;
  return *n;
}

}  // namespace corvel::cos
