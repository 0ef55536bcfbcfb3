#pragma once
// Byte sources and sinks: the interfaces through which the syntax layer reads
// (files, memory, decoded streams) and the writers write (files, memory,
// hashing writers). Bytes are chars; code that does arithmetic on them casts
// to unsigned char. Callers move data in chunks: never one virtual call per
// byte on a hot path.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "errors/result.h"

namespace corvel {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills the front of `buf`; returns how many bytes were read, 0 at the end.
  virtual Result<std::size_t> read(std::span<char> buf) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of `bytes` or fails.
  virtual Result<void> write(std::string_view bytes) = 0;
};

// Reads a borrowed range of memory.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view data) : data_(data) {}
  Result<std::size_t> read(std::span<char> buf) override {
    const std::size_t n = std::min(buf.size(), data_.size() - pos_);
    if (n != 0) std::memcpy(buf.data(), data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  std::size_t position() const { return pos_; }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

// Appends to a borrowed string.
class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  Result<void> write(std::string_view bytes) override {
    out_.append(bytes);
    return ok();
  }

 private:
  std::string& out_;
};

}  // namespace corvel
