#include "pdf/images/png_reencode.h"

#include <zlib.h>

#include <vector>

#include "pdf/images/png_decode.h"
#include "zlib_failure.h"

namespace corvel::pdf {
namespace {

constexpr char kSubFilter = 1;
// The deflate output grows in steps of this size.
constexpr std::size_t kDeflateChunk = 64 * 1024;

// Compresses a sequence of rows into one zlib stream.
class RowDeflater {
 public:
  RowDeflater() { ok_ = deflateInit(&z_, Z_BEST_SPEED) == Z_OK; }
  ~RowDeflater() { deflateEnd(&z_); }
  RowDeflater(const RowDeflater&) = delete;
  RowDeflater& operator=(const RowDeflater&) = delete;

  Result<void> add(std::string_view bytes) { return run(bytes, Z_NO_FLUSH); }
  Result<std::string> finish() && {
    if (Result<void> r = run({}, Z_FINISH); !r) return std::move(r).error();
    return std::move(out_);
  }

 private:
  Result<void> run(std::string_view bytes, int flush) {
    if (!ok_) return Error::io(ErrorKind::Other, "zlib compression failed to start");
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z_.avail_in = static_cast<uInt>(bytes.size());
    for (;;) {
      if (out_.size() - used_ < kDeflateChunk / 4) out_.resize(out_.size() + kDeflateChunk);
      z_.next_out = reinterpret_cast<Bytef*>(out_.data() + used_);
      z_.avail_out = static_cast<uInt>(out_.size() - used_);
      const int rc = deflate(&z_, flush);
      used_ = out_.size() - z_.avail_out;
      if (rc == Z_STREAM_END) {
        out_.resize(used_);
        return ok();
      }
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        return zlib_compress_failure(rc);
      }
      if (flush == Z_NO_FLUSH && z_.avail_in == 0) return ok();
    }
  }

  z_stream z_{};
  bool ok_ = false;
  std::string out_;
  std::size_t used_ = 0;
};

// Splits one decoded row into its colour samples (Sub-filtered, behind the
// filter byte, into `filtered`) and its alpha samples (appended to `alpha`).
void split_row(std::string_view row, std::uint32_t channels, std::uint32_t colours,
               std::string& filtered, std::string& alpha) {
  filtered.clear();
  filtered.push_back(kSubFilter);
  const std::size_t pixels = row.size() / channels;
  for (std::size_t x = 0; x < pixels; ++x) {
    const char* pixel = row.data() + x * channels;
    for (std::uint32_t c = 0; c < colours; ++c) {
      const auto left = x == 0 ? 0 : static_cast<unsigned char>((pixel - channels)[c]);
      filtered.push_back(static_cast<char>(static_cast<unsigned char>(pixel[c]) - left));
    }
    if (channels != colours) alpha.push_back(pixel[colours]);
  }
}

}  // namespace

Result<ReencodedPng> reencode_png(std::string_view bytes) {
  Result<PngDecoder> decoder = PngDecoder::open(bytes);
  if (!decoder) return std::move(decoder).error();
  const std::uint32_t channels = decoder->channels();
  if (channels < 1 || channels > 4) {
    return Error::io(ErrorKind::InvalidData,
                     "the PNG decoder gave " + std::to_string(channels) + " samples per pixel");
  }
  // Grey and alpha, RGB and alpha: the last sample is the alpha.
  const std::uint32_t colours = channels == 2 || channels == 4 ? channels - 1 : channels;
  const std::size_t row_bytes = decoder->row_bytes();
  const std::uint32_t height = decoder->height();

  ReencodedPng out;
  out.info = PngInfo{decoder->width(), height, 8,
                     static_cast<std::uint8_t>(colours == 1 ? kPngGrey : kPngRgb), 0, 0, 0};
  out.components = static_cast<std::uint8_t>(colours);
  if (colours != channels) out.alpha.reserve(std::size_t{decoder->width()} * height);

  RowDeflater deflater;
  std::string filtered;
  filtered.reserve(1 + std::size_t{decoder->width()} * colours);
  if (decoder->interlaced()) {
    std::string image(row_bytes * height, '\0');
    if (Result<void> r = decoder->read_image(image); !r) return std::move(r).error();
    for (std::uint32_t y = 0; y < height; ++y) {
      split_row(std::string_view(image).substr(y * row_bytes, row_bytes), channels, colours,
                filtered, out.alpha);
      if (Result<void> r = deflater.add(filtered); !r) return std::move(r).error();
    }
  } else {
    std::string row(row_bytes, '\0');
    for (std::uint32_t y = 0; y < height; ++y) {
      if (Result<void> r = decoder->read_row(row); !r) return std::move(r).error();
      split_row(row, channels, colours, filtered, out.alpha);
      if (Result<void> r = deflater.add(filtered); !r) return std::move(r).error();
    }
  }
  Result<std::string> data = std::move(deflater).finish();
  if (!data) return std::move(data).error();
  out.image_data = std::move(*data);
  return out;
}

}  // namespace corvel::pdf
