/*
 * Maps filter names to decoder kinds, stacks decoders over a byte source and hands a source's
 * bytes to a consumer piece by piece. Each push builds a decoder that reads from the current top,
 * then makes it, or the predictor laid over it, the new top. Filters are therefore pushed in the
 * order in which decoding applies them. A read from the top pulls data up through the stages
 * below.
 */
#include "cos/decoder_stack.h"

#include <array>
#include <string>

#include "cos/ascii85filter.h"
#include "cos/flatefilter.h"
#include "cos/hexfilter.h"
#include "cos/lzwfilter.h"
#include "cos/predictor.h"
#include "log.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kTarget = "corvel::cos::stream";
// Decoded data moves in pieces of this size: memory stays flat however
// large the stream.
constexpr std::size_t kPieceSize = 65536;

// The name's bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // Bytes 0x80 to 0xc1 and those above 0xf4 cannot start a sequence and get length 0.
    std::size_t len = b < 0x80                 ? 1
                      : b >= 0xc2 && b <= 0xdf ? 2
                      : b >= 0xe0 && b <= 0xef ? 3
                      : b >= 0xf0 && b <= 0xf4 ? 4
                                               : 0;
    bool valid = len != 0 && i + len <= bytes.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      valid = (c & 0xc0) == 0x80;
      // Overlong forms, surrogates and values above U+10FFFF.
      if (k == 1 && valid) {
        valid = !(b == 0xe0 && c < 0xa0) && !(b == 0xed && c > 0x9f) && !(b == 0xf0 && c < 0x90) &&
                !(b == 0xf4 && c > 0x8f);
      }
    }
    if (valid) {
      out.append(bytes.substr(i, len));
      i += len;
      continue;
    }
    out += "\xef\xbf\xbd";
    // Skip the maximal prefix of a valid sequence as one replacement.
    std::size_t skip = 1;
    // The bytes e2 82 41 give one replacement for the first two, and the 41 is then read afresh as
    // "A".
    while (len > 1 && i + skip < bytes.size() && skip < len &&
           (static_cast<unsigned char>(bytes[i + skip]) & 0xc0) == 0x80) {
      ++skip;
    }
    i += skip;
  }
  return out;
}

}  // namespace

// Names match byte for byte, without the slash; an abbreviation such as "Fl" ends in the
// InvalidData error.
Result<FilterKind> filter_kind_from_name(std::string_view name) {
  if (name == "FlateDecode") return FilterKind::Flate;
  if (name == "LZWDecode") return FilterKind::Lzw;
  if (name == "ASCII85Decode") return FilterKind::Ascii85;
  if (name == "ASCIIHexDecode") return FilterKind::AsciiHex;
  // Only the messages use this text; the comparisons stay on the raw bytes.
  const std::string text = utf8_lossy(name);
  if (name == "DCTDecode" || name == "JPXDecode" || name == "JBIG2Decode" ||
      name == "CCITTFaxDecode" || name == "RunLengthDecode") {
    logging::error(kTarget, "Unimplemented /Filter /" + text);
    return Error::pdf(PdfError::unimplemented("/Filter /" + text));
  }
  logging::error(kTarget, "Bad /Filter /" + text);
  return Error::io(ErrorKind::InvalidData, "Bad /Filter /" + text);
}

Result<void> DecoderStack::push(FilterKind kind, const DecodeParms& p) {
  // Counts filters, not stages, since one filter with a predictor adds two stages.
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
  // Runs before any member changes, so a failure leaves the stack as it was.
  auto predictor = apply_predictor(p, *decoder);
  if (!predictor) return std::move(predictor).error();
  // Moving the pointer leaves the decoder at its address, so a predictor built on it still reads
  // from the right object.
  stages_.push_back(std::move(decoder));
  if (*predictor) stages_.push_back(std::move(*predictor));
  top_ = stages_.back().get();
  ++filters_;
  return ok();
}

Result<void> drain_to(ByteSource& source, const PieceConsumer& consumer) {
  std::vector<char> buf(kPieceSize);
  for (;;) {
    auto n = source.read(buf);
    if (!n) return std::move(n).error();
    if (*n == 0) return ok();
    // The view points into the buffer that the next read overwrites; a consumer that keeps the
    // bytes must copy them.
    auto r = consumer(std::string_view(buf.data(), *n));
    if (!r) return r;
  }
}

}  // namespace corvel::cos
