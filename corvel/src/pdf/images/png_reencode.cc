#include "pdf/images/png_reencode.h"

#include <zlib.h>

#include <limits>
#include <optional>
#include <vector>

#include "pdf/images/png_decode.h"
#include "errors/zlib_failure.h"

namespace corvel::pdf {
namespace {

constexpr char kSubFilter = 1;
// The deflate output grows in steps of this size.
constexpr std::size_t kDeflateChunk = 64 * 1024;

// Compresses a sequence of rows into one zlib stream.
class RowDeflater {
 public:
  // `raw` is how many bytes will be added: the output is reserved for the
  // most they can take, so that it never moves while it grows (a buffer
  // that is reserved but not written takes no memory).
  explicit RowDeflater(std::uint64_t raw) {
    ok_ = deflateInit(&z_, Z_BEST_SPEED) == Z_OK;
    if (ok_ && raw <= std::numeric_limits<uLong>::max() / 2) {
      out_.reserve(deflateBound(&z_, static_cast<uLong>(raw)) + kDeflateChunk);
    }
  }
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
// filter byte, into `filtered`) and its alpha samples (into `alpha`).
void split_row(std::string_view row, std::uint32_t channels, std::uint32_t colours,
               std::string& filtered, std::string& alpha) {
  filtered.clear();
  alpha.clear();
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
  const bool has_alpha = colours != channels;

  const std::uint64_t pixels = std::uint64_t{decoder->width()} * height;
  RowDeflater deflater(pixels * colours + height);
  std::optional<RowDeflater> alpha_deflater;
  if (has_alpha) alpha_deflater.emplace(pixels);
  std::string filtered;
  filtered.reserve(1 + std::size_t{decoder->width()} * colours);
  std::string alpha;
  if (has_alpha) alpha.reserve(decoder->width());
  auto add_row = [&](std::string_view row) -> Result<void> {
    split_row(row, channels, colours, filtered, alpha);
    if (Result<void> r = deflater.add(filtered); !r) return r;
    if (has_alpha) return alpha_deflater->add(alpha);
    return ok();
  };
  if (decoder->interlaced()) {
    std::string image(row_bytes * height, '\0');
    if (Result<void> r = decoder->read_image(image); !r) return std::move(r).error();
    for (std::uint32_t y = 0; y < height; ++y) {
      if (Result<void> r = add_row(std::string_view(image).substr(y * row_bytes, row_bytes)); !r) {
        return std::move(r).error();
      }
    }
  } else {
    std::string row(row_bytes, '\0');
    for (std::uint32_t y = 0; y < height; ++y) {
      if (Result<void> r = decoder->read_row(row); !r) return std::move(r).error();
      if (Result<void> r = add_row(row); !r) return std::move(r).error();
    }
  }
  Result<std::string> data = std::move(deflater).finish();
  if (!data) return std::move(data).error();
  out.image_data = std::move(*data);
  if (has_alpha) {
    Result<std::string> mask = std::move(*alpha_deflater).finish();
    if (!mask) return std::move(mask).error();
    out.alpha = std::move(*mask);
  }
  return out;
}

}  // namespace corvel::pdf
