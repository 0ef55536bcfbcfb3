#pragma once
// Predictors: the row filters that image and cross-reference data carry on
// top of FlateDecode or LZWDecode. PNG predictors (/Predictor 10 to 15) give
// every row a leading type byte (None, Sub, Up, Average, Paeth); the TIFF
// predictor (/Predictor 2) stores each sample as its difference from the
// sample one pixel to the left. Both work row by row over the inner source.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bytes/byte_io.h"
#include "cos/filters/decode_parms.h"
#include "cos/filters/read_ahead.h"
#include "errors/result.h"

namespace corvel::cos {

// The predictor that `p` asks for, wrapped around `inner` (which must outlive
// it); nullptr when `p` asks for none (/Predictor 1). Unusable parameters
// fail before anything is allocated.
Result<std::unique_ptr<ByteSource>> apply_predictor(const DecodeParms& p, ByteSource& inner);

// Reads whole rows (after an optional prefix such as the PNG type byte) from
// the inner source and hands out their decoded bytes; a row cut short by the
// end of the data is decoded as far as it goes, or, with `pad_partial_rows`,
// completed with zeros first.
class RowPredictor : public ByteSource {
 public:
  Result<std::size_t> read(std::span<char> buf) override;

 protected:
  RowPredictor(ByteSource& inner, std::size_t row_bytes, std::size_t prefix_bytes,
               bool pad_partial_rows = false);
  // Decodes in place the `data` bytes of the row just read, after `prefix`.
  virtual Result<void> decode_row(std::span<const unsigned char> prefix,
                                  std::span<unsigned char> data) = 0;
  std::size_t row_bytes() const { return row_bytes_; }

 private:
  Result<void> next_row();

  ReadAhead input_;
  std::size_t row_bytes_;
  std::size_t prefix_bytes_;
  bool pad_partial_rows_;
  std::vector<unsigned char> row_;  // prefix, then the row's data
  std::size_t row_pos_ = 0;
  std::size_t row_len_ = 0;
  bool ended_ = false;
};

class PngPredictor final : public RowPredictor {
 public:
  // `p` must have passed apply_predictor's checks.
  PngPredictor(ByteSource& inner, const DecodeParms& p);

 private:
  Result<void> decode_row(std::span<const unsigned char> prefix,
                          std::span<unsigned char> data) override;

  std::size_t bytes_per_pixel_;
  std::vector<unsigned char> previous_;  // the decoded row above, 0 at the start
  std::uint64_t rows_ = 0;               // rows decoded so far
  bool warned_ = false;                  // about a row of an unknown type
};

class TiffPredictor final : public RowPredictor {
 public:
  // `p` must have passed apply_predictor's checks.
  TiffPredictor(ByteSource& inner, const DecodeParms& p);

 private:
  Result<void> decode_row(std::span<const unsigned char> prefix,
                          std::span<unsigned char> data) override;

  unsigned colors_;
  unsigned bits_;
  std::size_t samples_per_row_;  // the padding bits after them are left alone
};

}  // namespace corvel::cos
