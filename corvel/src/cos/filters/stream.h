#pragma once
// Streams: making new in-memory streams, reading a stream's /Length, loading
// file-backed data into memory, reading a stream's raw bytes, and decoding
// them through the chain of filters its /Filter and /DecodeParms describe,
// either to a consumer piece by piece or as the objects of an object stream.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytes/byte_io.h"
#include "cos/filters/decode_parms.h"
#include "cos/filters/decoder_stack.h"
#include "cos/objects/object.h"
#include "cos/syntax/byte_span.h"
#include "errors/result.h"
#include "bytes/seekable_source.h"

namespace corvel::cos {

class Resolver;

// A /Length that cannot be read: its callers read to the end of the data.
constexpr std::uint64_t kNoLength = UINT64_MAX;

// What a stream dictionary says about decoding: the /Filter entries in order
// (normally names) and the /DecodeParms in order; the i-th parameters belong
// to the i-th filter, and filters past the end get the defaults.
struct FilterChain {
  std::vector<Object> filters;
  std::vector<DecodeParms> parms;
};

// A stream whose dictionary holds only /Length, with a copy of `bytes`.
Stream new_stream(std::string_view bytes);

// The stream's /Length through `resolver`; kNoLength after a warning when it
// is missing, not a number or unresolvable.
std::uint64_t read_length(const Stream& stream, const Resolver& resolver);

// Reads file-backed data into memory: `length` bytes at the source's offset
// in `file`, in 64 KiB pieces. On failure the source stays file-backed.
Result<void> load_source(StreamSource& source, SeekableSource& file, std::uint64_t length);

// The raw bytes of one stream, at most `length` of them. For file-backed data
// `file` must already be positioned at the data.
class StreamDataReader final : public ByteSource {
 public:
  StreamDataReader(const StreamSource& source, ByteSource* file, std::uint64_t length)
      : source_(source), file_(file), end_(length) {}
  // The reader of `source`'s data, with `file` first put at them when they
  // lie there (an offset beyond the largest file position reads nothing).
  static Result<StreamDataReader> open(const StreamSource& source, SeekableSource& file,
                                       std::uint64_t length);

  Result<std::size_t> read(std::span<char> buf) override;

 private:
  const StreamSource& source_;
  ByteSource* file_;
  std::uint64_t position_ = 0;
  std::uint64_t end_;
};

// The chain of `dictionary`, or the error of a failed /Filter resolution.
Result<FilterChain> parse_filter_chain(const Resolver& resolver, const Dictionary& dictionary);

// Runs `raw` through `chain`, handing each decoded piece to `consumer`.
Result<void> decode_stream_with(const FilterChain& chain, ByteSource& raw,
                                const PieceConsumer& consumer);

// An object stream's decoded bytes and what was parsed from them: either
// all of them as one list of items (with the span of `data` each came
// from, see parse_object_list), or only the header before /First.
struct DecodedObjectStream {
  std::string data;
  std::vector<Object> items;
  std::vector<ByteSpan> spans;
  // When the bytes before `header_end` are whole numbers: their count; the
  // items are then the header alone, and each member is read at its own
  // offset from `objects_begin` on.
  std::optional<std::size_t> header_items;
  std::uint64_t objects_begin = 0;
};

// Parses `decoded.data`: with `header_end` inside the data and only whole
// numbers before it, the header alone; otherwise all of it as one list.
void parse_object_stream(DecodedObjectStream& decoded, Id id,
                         std::optional<std::uint64_t> header_end);

// Runs `raw` through `chain` and parses the result as the objects of the
// object stream `id` (see parse_object_stream). A decoder failing part-way
// ends the data there.
Result<DecodedObjectStream> decode_object_stream(const FilterChain& chain, ByteSource& raw, Id id,
                                                 std::optional<std::uint64_t> header_end = {});
// The label of the parse state that reads the objects of object stream `id`.
std::string object_stream_label(Id id);

// Stacks the decoders of `chain` over `stack`'s raw source.
Result<void> build_filter_chain(const FilterChain& chain, DecoderStack& stack);

}  // namespace corvel::cos
