/*
 * Decodes zlib data pulled from another byte source, one bounded piece at a time. create()
 * consumes and checks the header before a decompressor exists; after that read() drives the work:
 * it first drains decoded bytes left over from an earlier call, then inflates more, and once the
 * deflate data has ended it checks the trailer. The Adler-32 sum is built up from the output as it
 * is produced, since raw inflate does not verify the trailer. Input cut short after the header
 * ends the stream with a logged error, while corrupt data or a wrong checksum fails the read.
 */
#include "cos/filters/flate_filter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "logging/log.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kFlateTarget = "corvel::cos::flatefilter";
// Decoding moves in pieces of this size, so memory stays flat whatever the
// stream's declared or real size.
constexpr std::size_t kFlatePiece = 65536;
// Callers that offer at least this much room are inflated into directly,
// skipping the copy through our own buffer.
constexpr std::size_t kDirectReadMin = 4096;
// The largest window a zlib header may announce (2^(7+8) = 32 KiB).
constexpr int kMaxWindowInfo = 7;
// A negative value makes zlib expect bare deflate data without header or trailer, and 15 allows
// the full 32 KiB window, so any window size that check_header() accepts can be decoded.
constexpr int kRawWindowBits = -15;

std::string hex_byte(unsigned value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s = "0x";
  s += kDigits[(value >> 4) & 0xf];
  s += kDigits[value & 0xf];
  return s;
}

// Reads until `buf` is full or the input ends; returns the count read.
Result<std::size_t> read_up_to(ByteSource& src, std::span<char> buf) {
  std::size_t got = 0;
  while (got < buf.size()) {
    auto n = src.read(buf.subspan(got));
    if (!n) return std::move(n).error();
    if (*n == 0) break;
    got += *n;
  }
  return got;
}

Error header_error(std::string text) {
  return Error::io(ErrorKind::InvalidData, "invalid zlib header: " + std::move(text));
}

// Checks CMF and FLG in the order the format defines them.
Result<void> check_header(ByteSource& inner, unsigned cmf, unsigned flg) {
  // The two bytes taken as one big-endian number must divide by 31: 0x78 0x9c gives 120 * 256 +
  // 156 = 30876 = 31 * 996, which passes.
  if ((cmf * 256 + flg) % 31 != 0) {
    return header_error("check bits failed: CMF=" + hex_byte(cmf) + " FLG=" + hex_byte(flg) +
                        ", CMF*256+FLG=" + std::to_string(cmf * 256 + flg) +
                        " is not a multiple of 31");
  }
  if ((cmf & 0x0f) != 8) {
    return header_error("unknown compression method " + std::to_string(cmf & 0x0f) +
                        " (CMF=" + hex_byte(cmf) + "), expected 8 (deflate)");
  }
  if (static_cast<int>(cmf >> 4) > kMaxWindowInfo) {
    return header_error("window size field " + std::to_string(cmf >> 4) + " (CMF=" + hex_byte(cmf) +
                        ") is above 7");
  }
  if ((flg & 0x20) != 0) {
    std::array<char, 4> id{};
    auto n = read_up_to(inner, id);
    if (!n) return std::move(n).error();
    if (*n < id.size()) {
      return Error::io(ErrorKind::UnexpectedEof,
                       "invalid zlib header: preset dictionary identifier cut short");
    }
    std::uint32_t dict_id = 0;
    for (char c : id) dict_id = (dict_id << 8) | static_cast<unsigned char>(c);
    return header_error("a preset dictionary is required (FLG=" + hex_byte(flg) +
                        ", dictionary id " + std::to_string(dict_id) + ")");
  }
  return ok();
}

}  // namespace

FlateFilter::FlateFilter(ByteSource& inner) : inner_(inner) {}

FlateFilter::~FlateFilter() {
  // zs_ is set only after inflateInit2 succeeded, so a filter over an empty input, or one dropped
  // by a failed create(), has no zlib state to end.
  if (zs_) inflateEnd(zs_.get());
}

Result<std::unique_ptr<FlateFilter>> FlateFilter::create(ByteSource& inner) {
  std::unique_ptr<FlateFilter> f(new FlateFilter(inner));
  std::array<char, 2> header{};
  auto n = read_up_to(inner, header);
  if (!n) return std::move(n).error();
  // A stream with no bytes at all holds no data; real files carry such
  // empty content streams, and they decode to nothing.
  if (*n == 0) {
    // This filter has no zs_ and no input buffer, so read() must test done_ before it touches
    // either.
    f->done_ = true;
    return f;
  }
  if (*n < header.size()) {
    return Error::io(ErrorKind::UnexpectedEof, "invalid zlib header: stream holds one byte");
  }
  auto checked = check_header(inner, static_cast<unsigned char>(header[0]),
                              static_cast<unsigned char>(header[1]));
  if (!checked) return std::move(checked).error();
  auto zs = std::make_unique<z_stream>();
  if (inflateInit2(zs.get(), kRawWindowBits) != Z_OK) {
    return Error::msg("zlib could not start a decompressor");
  }
  f->zs_ = std::move(zs);
  f->in_.resize(kFlatePiece);
  return f;
}

// Overwrites in_ from the start, so it may be called only when avail_in is 0; unread input would
// be lost.
Result<void> FlateFilter::refill_input() {
  auto n = inner_.read(in_);
  if (!n) return std::move(n).error();
  if (*n == 0) input_ended_ = true;
  zs_->next_in = reinterpret_cast<Bytef*>(in_.data());
  zs_->avail_in = static_cast<uInt>(*n);
  return ok();
}

Result<std::size_t> FlateFilter::inflate_into(std::span<char> out) {
  zs_->next_out = reinterpret_cast<Bytef*>(out.data());
  // The cap of 65536 * 16 bytes, 1 MiB, keeps the size within zlib's uInt; a larger buffer is just
  // filled over several calls.
  zs_->avail_out = static_cast<uInt>(std::min(out.size(), kFlatePiece * 16));
  const uInt room = zs_->avail_out;
  for (;;) {
    if (zs_->avail_in == 0 && !input_ended_) {
      auto r = refill_input();
      if (!r) return std::move(r).error();
    }
    const int ret = inflate(zs_.get(), Z_NO_FLUSH);
    const std::size_t produced = room - zs_->avail_out;
    if (ret == Z_STREAM_END) {
      // The last output can arrive together with the end mark: it is returned first, and the flag
      // sends a later read() to finish().
      data_ended_ = true;
    } else if (ret != Z_OK && ret != Z_BUF_ERROR) {
      return Error::io(ErrorKind::InvalidData,
                       zs_->msg != nullptr ? zs_->msg : "invalid deflate data");
    }
    if (produced > 0) {
      adler_ = static_cast<std::uint32_t>(
          adler32(adler_, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(produced)));
      return produced;
    }
    if (data_ended_) return std::size_t{0};
    // No output, no input left and no end mark: another inflate call could make no progress, so
    // the loop must stop here.
    if (zs_->avail_in == 0 && input_ended_) {
      return Error::io(ErrorKind::UnexpectedEof, "deflate data cut short");
    }
  }
}

Result<std::size_t> FlateFilter::finish() {
  done_ = true;
  std::array<char, 4> stored{};
  // Trailer bytes may already sit in in_ behind the deflate data; with 3 of them there, only the
  // fourth is read from inner_.
  const std::size_t from_buffer = std::min<std::size_t>(zs_->avail_in, stored.size());
  if (from_buffer > 0) std::memcpy(stored.data(), zs_->next_in, from_buffer);
  auto rest = read_up_to(inner_, std::span<char>(stored).subspan(from_buffer));
  if (!rest) return std::move(rest).error();
  if (from_buffer + *rest < stored.size()) {
    // All data has been handed out by now, so a missing trailer is logged and the stream still
    // ends normally.
    logging::error(kFlateTarget, "Unexpected end of stream in flate filter.");
    return std::size_t{0};
  }
  std::uint32_t expected = 0;
  for (char c : stored) expected = (expected << 8) | static_cast<unsigned char>(c);
  if (expected == adler_) return std::size_t{0};
  return Error::io(ErrorKind::InvalidData,
                   "Adler32 checksum mismatched: value=" + std::to_string(adler_) +
                       ", expected=" + std::to_string(expected));
}

Result<std::size_t> FlateFilter::read(std::span<char> buf) {
  if (buf.empty()) return std::size_t{0};
  if (out_pos_ < out_len_) {
    const std::size_t n = std::min(buf.size(), out_len_ - out_pos_);
    std::memcpy(buf.data(), out_.data() + out_pos_, n);
    out_pos_ += n;
    return n;
  }
  if (done_) return std::size_t{0};
  if (data_ended_) return finish();
  const bool direct = buf.size() >= kDirectReadMin;
  if (!direct && out_.empty()) out_.resize(kFlatePiece);
  auto n = inflate_into(direct ? buf : std::span<char>(out_));
  if (!n) {
    if (n.error().kind() != ErrorKind::UnexpectedEof) return std::move(n).error();
    // Everything decodable has been handed out already: inflate only stops
    // short once no more output can be made from the bytes it got.
    logging::error(kFlateTarget, "Unexpected end of stream in flate filter.");
    done_ = true;
    return std::size_t{0};
  }
  if (*n == 0) return finish();
  if (direct) return *n;
  out_pos_ = 0;
  out_len_ = *n;
  // out_ now holds at least one byte, so this call goes straight to the copy at the top and does
  // not recurse further.
  return read(buf);
}

}  // namespace corvel::cos
