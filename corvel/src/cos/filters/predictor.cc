/*
 * Undoes the row-wise prediction applied to data before compression. apply_predictor() validates
 * the parameters and picks a PNG or TIFF predictor, or none. The shared row reader gathers one row
 * from the inner source, has the subclass decode it in place, and serves reads from that buffer
 * until it is used up. PNG rows carry a leading type byte and may refer to the row above, so the
 * last decoded row is kept; a TIFF sample depends only on samples to its left.
 */
#include "cos/filters/predictor.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "logging/log.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kStreamTarget = "corvel::cos::stream";
constexpr std::string_view kPredictorTarget = "corvel::cos::predictor";
constexpr std::size_t kPredictorInputPiece = 65536;
// DeviceN colour spaces have at most 32 components; more only comes from
// broken or hostile files.
constexpr std::uint32_t kMaxColors = 32;
// Rows above 16 MiB would mean images hundreds of thousands of pixels wide;
// such a /Columns is a damaged value and must not size a buffer.
constexpr std::uint64_t kMaxRowBytes = std::uint64_t{1} << 24;

enum class Kind { None, Tiff, Png };

bool is_valid_bits(std::uint32_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

// The first factor is widened so that the product is computed in 64 bits, and a partly used last
// byte counts whole: 5 columns of one 1-bit sample take 1 byte.
std::uint64_t row_bytes_of(const DecodeParms& p) {
  const std::uint64_t bits = std::uint64_t{p.columns} * p.colors * p.bits_per_component;
  return (bits + 7) / 8;
}

Error unusable(const DecodeParms& p, const std::string& why) {
  std::string text = "Unusable /DecodeParms for a predictor (" + why + "): " + p.debug();
  logging::error(kPredictorTarget, text);
  return Error::io(ErrorKind::InvalidData, std::move(text));
}

// Checks the numbers that size the row buffers before anything is made.
Result<void> check_row_parameters(const DecodeParms& p) {
  if (!is_valid_bits(p.bits_per_component)) {
    return unusable(p, "/BitsPerComponent must be 1, 2, 4, 8 or 16");
  }
  if (p.colors == 0 || p.colors > kMaxColors) {
    return unusable(p, "/Colors must be 1 to " + std::to_string(kMaxColors));
  }
  if (p.columns == 0) return unusable(p, "/Columns must be at least 1");
  if (row_bytes_of(p) > kMaxRowBytes) {
    return unusable(p, "a row would exceed " + std::to_string(kMaxRowBytes) + " bytes");
  }
  return ok();
}

// Picks the neighbour (a left, b above, c above left) closest to a + b - c, with ties going to a,
// then b. For 50, 60, 40 the estimate is 70, the distances are 20, 10 and 30, and the result is
// 60.
unsigned char paeth(unsigned a, unsigned b, unsigned c) {
  const int p = static_cast<int>(a + b) - static_cast<int>(c);
  const int pa = std::abs(p - static_cast<int>(a));
  const int pb = std::abs(p - static_cast<int>(b));
  const int pc = std::abs(p - static_cast<int>(c));
  if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
  if (pb <= pc) return static_cast<unsigned char>(b);
  return static_cast<unsigned char>(c);
}

}  // namespace

// A null pointer is a success here and means that the data needs no predictor, so callers must
// test for it. Any value from 10 up selects PNG alike, as each row names its own type; 0 and 3 to
// 9 fail as unimplemented.
Result<std::unique_ptr<ByteSource>> apply_predictor(const DecodeParms& p, ByteSource& inner) {
  Kind kind = Kind::None;
  if (p.predictor == 2) {
    kind = Kind::Tiff;
  } else if (p.predictor >= 10) {
    kind = Kind::Png;
  } else if (p.predictor != 1) {
    logging::error_uncounted(kStreamTarget, "Unimplemented /Predictor " + p.debug());
    return Error::pdf(PdfError::unimplemented("/Predictor " + p.debug()));
  }
  if (kind == Kind::None) return std::unique_ptr<ByteSource>();
  auto checked = check_row_parameters(p);
  if (!checked) return std::move(checked).error();
  if (kind == Kind::Tiff) return std::unique_ptr<ByteSource>(new TiffPredictor(inner, p));
  return std::unique_ptr<ByteSource>(new PngPredictor(inner, p));
}

RowPredictor::RowPredictor(ByteSource& inner, std::size_t row_bytes, std::size_t prefix_bytes,
                           bool pad_partial_rows)
    : input_(inner, kPredictorInputPiece),
      row_bytes_(row_bytes),
      prefix_bytes_(prefix_bytes),
      pad_partial_rows_(pad_partial_rows),
      row_(prefix_bytes + row_bytes) {}

// Leaves row_pos_ equal to row_len_ when there is no data to hand out, which is how read() learns
// that the input is over. The positions are cleared before decoding, so a row that fails to decode
// is not served.
Result<void> RowPredictor::next_row() {
  std::size_t filled = 0;
  while (filled < row_.size()) {
    Result<std::size_t> n = input_.copy_to(std::span(row_).subspan(filled));
    if (!n) return std::move(n).error();
    if (*n == 0) {
      ended_ = true;
      break;
    }
    filled += *n;
  }
  row_pos_ = row_len_ = 0;
  if (filled == 0) return ok();
  if (pad_partial_rows_ && filled < row_.size()) {
    // A PNG row cut short is completed with zeros and decoded whole, as
    // other readers decode it.
    std::fill(row_.begin() + static_cast<std::ptrdiff_t>(filled), row_.end(), 0);
    filled = row_.size();
  }
  if (filled <= prefix_bytes_) return ok();
  auto r = decode_row(std::span(row_).first(prefix_bytes_),
                      std::span(row_).subspan(prefix_bytes_, filled - prefix_bytes_));
  if (!r) return r;
  row_pos_ = prefix_bytes_;
  row_len_ = filled;
  return ok();
}

Result<std::size_t> RowPredictor::read(std::span<char> buf) {
  std::size_t given = 0;
  while (given < buf.size()) {
    if (row_pos_ == row_len_) {
      if (ended_) break;
      auto r = next_row();
      if (!r) return std::move(r).error();
      if (row_pos_ == row_len_) break;
    }
    const std::size_t n = std::min(buf.size() - given, row_len_ - row_pos_);
    std::memcpy(buf.data() + given, row_.data() + row_pos_, n);
    row_pos_ += n;
    given += n;
  }
  return given;
}

// previous_ starts out as zeros, so the first row is predicted as if a row of zeros lay above it.
PngPredictor::PngPredictor(ByteSource& inner, const DecodeParms& p)
    : RowPredictor(inner, row_bytes_of(p), 1, true),
      // Whole bytes per pixel, rounded up: a pixel of 12 bits (three 4-bit
      // samples) is predicted from the pixel two bytes back.
      bytes_per_pixel_((std::size_t{p.colors} * p.bits_per_component + 7) / 8),
      previous_(row_bytes()) {}

// Works in place from left to right, so x[i - bpp] is already decoded when it is added. Sums wrap
// modulo 256, as the format requires: 200 + 100 gives 44.
Result<void> PngPredictor::decode_row(std::span<const unsigned char> prefix,
                                      std::span<unsigned char> data) {
  const unsigned type = prefix[0];
  unsigned char* x = data.data();
  const unsigned char* up = previous_.data();
  const std::size_t n = data.size();
  const std::size_t bpp = std::min(bytes_per_pixel_, n);
  switch (type) {
    case 0:
      break;
    case 1:
      for (std::size_t i = bpp; i < n; ++i) x[i] += x[i - bpp];
      break;
    case 2:
      for (std::size_t i = 0; i < n; ++i) x[i] += up[i];
      break;
    case 3:
      // The first pixel has no left neighbour; it counts as 0, so the mean is half the byte above.
      for (std::size_t i = 0; i < bpp; ++i) x[i] += up[i] >> 1;
      for (std::size_t i = bpp; i < n; ++i) {
        x[i] += static_cast<unsigned char>((x[i - bpp] + up[i]) >> 1);  // a mean of two bytes
      }
      break;
    case 4:
      // With left and upper left both 0, paeth() would pick the byte above, so it is added
      // directly.
      for (std::size_t i = 0; i < bpp; ++i) x[i] += up[i];
      for (std::size_t i = bpp; i < n; ++i) x[i] += paeth(x[i - bpp], up[i], up[i - bpp]);
      break;
    default:
      // Rows of an unknown type pass through unchanged, as other readers
      // pass them; one warning per stream says where the first one was.
      if (!warned_) {
        logging::warn(kPredictorTarget, "PNG predictor: row " + std::to_string(rows_ + 1) +
                                            " has type " + std::to_string(type) +
                                            ", expected 0 (None) to 4 (Paeth); rows of an "
                                            "unknown type are passed through unchanged");
        warned_ = true;
      }
      break;
  }
  ++rows_;
  // Needed for every row type, since the next row may refer to this one even if this one did not
  // look up.
  std::memcpy(previous_.data(), x, n);
  return ok();
}

TiffPredictor::TiffPredictor(ByteSource& inner, const DecodeParms& p)
    : RowPredictor(inner, row_bytes_of(p), 0),
      colors_(p.colors),
      bits_(p.bits_per_component),
      samples_per_row_(std::size_t{p.columns} * p.colors) {}

Result<void> TiffPredictor::decode_row(std::span<const unsigned char> /*prefix*/,
                                       std::span<unsigned char> data) {
  unsigned char* x = data.data();
  const std::size_t n = data.size();
  if (bits_ == 8) {
    for (std::size_t i = colors_; i < n; ++i) x[i] += x[i - colors_];
    return ok();
  }
  if (bits_ == 16) {
    auto sample = [&](std::size_t at) -> unsigned { return (unsigned{x[at]} << 8) | x[at + 1]; };
    // Samples are big-endian, and carries must cross the byte: 0x01ff + 0x0002 is stored as 02 01.
    // The i + 1 bound leaves an odd last byte untouched.
    for (std::size_t i = 2 * colors_; i + 1 < n; i += 2) {
      const unsigned sum = sample(i) + sample(i - 2 * colors_);
      x[i] = static_cast<unsigned char>(sum >> 8);
      x[i + 1] = static_cast<unsigned char>(sum);
    }
    return ok();
  }
  // Samples of 1, 2 or 4 bits, most significant first; every row starts on
  // a byte boundary, so the samples of one row are numbered from 0.
  const unsigned mask = (1u << bits_) - 1;
  // Padding bits at the row's end are not samples: 3 samples of 4 bits fill 2 bytes, which have
  // room for 4, and the fourth is left alone.
  const std::size_t samples = std::min(n * 8 / bits_, samples_per_row_);
  auto shift_of = [&](std::size_t s) -> unsigned {
    return 8 - bits_ - static_cast<unsigned>(s * bits_ % 8);  // a bit position below 8
  };
  for (std::size_t s = colors_; s < samples; ++s) {
    const unsigned left_byte = x[(s - colors_) * bits_ / 8];
    const unsigned left = (left_byte >> shift_of(s - colors_)) & mask;
    unsigned char& byte = x[s * bits_ / 8];
    const unsigned old = byte;
    const unsigned shift = shift_of(s);
    // With 4 bits and one colour, 0x35 becomes 0x38: 5 plus the decoded 3 to its left. The mask
    // drops the carry, and only this sample's bits are replaced in the byte.
    const unsigned value = (((old >> shift) & mask) + left) & mask;
    byte = static_cast<unsigned char>((old & ~(mask << shift)) | (value << shift));
  }
  return ok();
}

}  // namespace corvel::cos
