#pragma once
// A document source held in memory whose every call is passed on to a
// MemoryReadWriteSeek: fakes derive from it and override only the calls
// they change (a read that fails, a seek that lies, a write refused).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cos/store/document_source.h"

namespace corvel::testing {

class MemoryFile : public cos::ReadWriteSeek {
 public:
  // `buffered` is what wants_buffering answers: true makes readers put a
  // buffer in front, as they do for a real file.
  explicit MemoryFile(std::string bytes, bool buffered = false)
      : inner_(std::move(bytes)), buffered_(buffered) {}

  Result<std::size_t> read(std::span<char> buf) override { return inner_.read(buf); }
  Result<std::uint64_t> seek(SeekFrom from, std::int64_t offset) override {
    return inner_.seek(from, offset);
  }
  Result<void> write(std::string_view bytes) override { return inner_.write(bytes); }
  Result<void> flush() override { return inner_.flush(); }
  Result<void> truncate(std::uint64_t length) override { return inner_.truncate(length); }
  bool wants_buffering() const override { return buffered_; }

 private:
  cos::MemoryReadWriteSeek inner_;
  bool buffered_;
};

}  // namespace corvel::testing
