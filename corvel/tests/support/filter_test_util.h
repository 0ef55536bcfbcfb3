/*
 * Gives filter tests both ends of a round trip: encoders that turn plain bytes into zlib, hex or
 * base-85 text, and sources that feed bytes to a reader in controlled ways. A source is drained by
 * repeated reads until one returns zero, so zero means the end and a failure is passed on as an
 * error. Each source keeps its own read position, which moves on with each read.
 */
#pragma once
// Helpers shared by the filter tests: drain a byte source, feed it in odd
// piece sizes, and make zlib data.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bytes/byte_io.h"
#include "errors/result.h"
#include "bytes/seekable_source.h"

namespace corvel::cos::testing {

// Reads `src` to its end in reads of `piece` bytes.
inline Result<std::string> read_all(ByteSource& src, std::size_t piece = 65536) {
  std::string out;
  std::string buf(piece, '\0');
  for (;;) {
    auto n = src.read(buf);
    if (!n) return std::move(n).error();
    // A `piece` of 0 makes the buffer empty, so a source that answers with 0 bytes looks finished
    // at once.
    if (*n == 0) return out;
    out.append(buf.data(), *n);
  }
}

// Hands out at most `limit` bytes of `data` per read, as slow inner
// sources do.
class TrickleSource final : public ByteSource {
 public:
  TrickleSource(std::string_view data, std::size_t limit) : source_(data), limit_(limit) {}
  Result<std::size_t> read(std::span<char> buf) override {
    // The minimum is needed because `first` must not be asked for more than the span holds.
    return source_.read(buf.first(std::min(buf.size(), limit_)));
  }
  std::size_t position() const { return source_.position(); }

 private:
  MemorySource source_;
  std::size_t limit_;
};

// A file held in memory that can be sought, as a document's source is.
class SeekableMemory final : public SeekableSource {
 public:
  explicit SeekableMemory(std::string data) : data_(std::move(data)) {}
  Result<std::size_t> read(std::span<char> buf) override {
    // A position beyond the end is clamped here, so the count is 0 instead of wrapping round.
    const std::size_t n =
        std::min<std::size_t>(buf.size(), data_.size() - std::min(pos_, data_.size()));
    if (n != 0) std::memcpy(buf.data(), data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  Result<std::uint64_t> seek(SeekFrom from, std::int64_t offset) override {
    const std::int64_t base = from == SeekFrom::Start ? 0
                              : from == SeekFrom::End ? static_cast<std::int64_t>(data_.size())
                                                      : static_cast<std::int64_t>(pos_);
    // The check comes before `pos_` is set, so a refused seek leaves the position alone. Seeking
    // past the end is accepted.
    if (base + offset < 0) return Error::io(ErrorKind::InvalidInput, "seek before start");
    pos_ = static_cast<std::size_t>(base + offset);
    return static_cast<std::uint64_t>(pos_);
  }

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

inline std::string zlib_compress(std::string_view data, int level = Z_DEFAULT_COMPRESSION) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), level);
  // compress2 has replaced the upper bound in `size` with the real length.
  out.resize(size);
  return out;
}

}  // namespace corvel::cos::testing

namespace corvel::cos::testing {

inline std::string hex_encode(std::string_view data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : data) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 0xf];
  }
  return out + ">";
}

inline std::string ascii85_encode(std::string_view data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    const std::size_t n = std::min<std::size_t>(4, data.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      v = (v << 8) | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
    }
    if (n == 4 && v == 0) {
      out += 'z';
      continue;
    }
    char group[5];
    for (int k = 4; k >= 0; --k) {
      group[k] = static_cast<char>('!' + v % 85);
      v /= 85;
    }
    // A short group of n bytes keeps n + 1 digits: "M" alone gives 9` before the end mark.
    out.append(group, n + 1);
  }
  return out + "~>";
}

}  // namespace corvel::cos::testing
