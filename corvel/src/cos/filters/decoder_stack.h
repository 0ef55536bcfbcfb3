#pragma once
// The decoders of one stream, stacked over its raw bytes: each new decoder
// (with the predictor its parameters ask for) reads from the one below it,
// and the top of the stack hands out the decoded data. The stack owns the
// decoders and is built iteratively, so a long /Filter array is a length
// check, not a deep recursion.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "bytes/byte_io.h"
#include "cos/filters/decode_parms.h"
#include "errors/result.h"

namespace corvel::cos {

enum class FilterKind : unsigned char { Flate, Lzw, Ascii85, AsciiHex };

// Real files chain at most three or four filters; a longer /Filter array only
// comes from damaged or hostile files, and each entry costs buffers.
constexpr std::size_t kMaxFilters = 16;

// The decoder for a /Filter name (its bytes). The image codecs fail as
// unimplemented, unknown names as bad data, each after an error line.
Result<FilterKind> filter_kind_from_name(std::string_view name);

class DecoderStack {
 public:
  // `raw` must outlive the stack.
  explicit DecoderStack(ByteSource& raw) : top_(&raw) {}

  // Puts the decoder of `kind` and then the predictor of `p` on top.
  // Reading the zlib header happens here, so a bad one fails the push.
  Result<void> push(FilterKind kind, const DecodeParms& p);

  ByteSource& top() { return *top_; }

 private:
  std::vector<std::unique_ptr<ByteSource>> stages_;
  ByteSource* top_;
  std::size_t filters_ = 0;
};

// Decoded bytes go to a consumer one piece at a time.
using PieceConsumer = std::function<Result<void>(std::string_view)>;

// Reads `source` to its end in 64 KiB pieces, handing each to `consumer`.
Result<void> drain_to(ByteSource& source, const PieceConsumer& consumer);

}  // namespace corvel::cos
