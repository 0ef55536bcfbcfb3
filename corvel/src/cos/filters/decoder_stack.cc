/*
 * Maps filter names to kinds, stacks decoders over a byte source and pumps the result to a
 * consumer. Each push wraps the current top_, so filters must be pushed in the order in which they
 * are to be undone, and reading the top pulls data through every stage below.
 */
#include "cos/filters/decoder_stack.h"

#include <string>

#include "cos/filters/ascii85_filter.h"
#include "cos/filters/flate_filter.h"
#include "cos/filters/hex_filter.h"
#include "cos/filters/lzw_filter.h"
#include "cos/filters/predictor.h"
#include "logging/log.h"
#include "text/utf8.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kStackTarget = "corvel::cos::stream";
// Decoded data moves in pieces of this size: memory stays flat however
// large the stream.
constexpr std::size_t kStackPiece = 65536;

}  // namespace

Result<FilterKind> filter_kind_from_name(std::string_view name) {
  if (name == "FlateDecode") return FilterKind::Flate;
  if (name == "LZWDecode") return FilterKind::Lzw;
  if (name == "ASCII85Decode") return FilterKind::Ascii85;
  if (name == "ASCIIHexDecode") return FilterKind::AsciiHex;
  // The name may hold any bytes, so messages use a UTF-8 form of it; the comparisons use the raw
  // bytes.
  const std::string text = utf8_lossy(name);
  if (name == "DCTDecode" || name == "JPXDecode" || name == "JBIG2Decode" ||
      name == "CCITTFaxDecode" || name == "RunLengthDecode") {
    logging::error_uncounted(kStackTarget, "Unimplemented /Filter /" + text);
    return Error::pdf(PdfError::unimplemented("/Filter /" + text));
  }
  logging::error(kStackTarget, "Bad /Filter /" + text);
  return Error::io(ErrorKind::InvalidData, "Bad /Filter /" + text);
}

Result<void> DecoderStack::push(FilterKind kind, const DecodeParms& p) {
  // Counts filters, not stages: one filter with a predictor adds two stages but uses up one of the
  // kMaxFilters.
  if (filters_ == kMaxFilters) {
    return Error::io(ErrorKind::InvalidData,
                     "more than " + std::to_string(kMaxFilters) + " filters on one stream");
  }
  std::unique_ptr<ByteSource> decoder;
  switch (kind) {
    case FilterKind::Flate: {
      auto flate = FlateFilter::create(*top_);
      if (!flate) return std::move(flate).error();
      decoder = std::move(*flate);
      break;
    }
    case FilterKind::Lzw:
      decoder = std::make_unique<LzwFilter>(*top_, p.early_change);
      break;
    case FilterKind::Ascii85:
      decoder = std::make_unique<Ascii85Filter>(*top_);
      break;
    case FilterKind::AsciiHex:
      decoder = std::make_unique<AsciiHexFilter>(*top_);
      break;
  }
  // The predictor reads from the decoder by reference. Moving the unique_ptr into stages_
  // afterwards leaves the decoder at the same address, so that reference stays valid. Until both
  // exist nothing is stored, so a failure leaves stages_, top_ and filters_ unchanged.
  auto predictor = apply_predictor(p, *decoder);
  if (!predictor) return std::move(predictor).error();
  stages_.push_back(std::move(decoder));
  // A null predictor means none is needed, and the decoder itself becomes the top.
  if (*predictor) stages_.push_back(std::move(*predictor));
  top_ = stages_.back().get();
  ++filters_;
  return ok();
}

Result<void> drain_to(ByteSource& source, const PieceConsumer& consumer) {
  std::vector<char> buf(kStackPiece);
  for (;;) {
    auto n = source.read(buf);
    if (!n) return std::move(n).error();
    if (*n == 0) return ok();
    // The view points into buf, which the next read overwrites, so the consumer must use or copy
    // the bytes before it returns.
    auto r = consumer(std::string_view(buf.data(), *n));
    if (!r) return r;
  }
}

}  // namespace corvel::cos
