#pragma once
// A byte source that hands out its bytes and then fails every read, as a
// file on a failing disk does.

#include <algorithm>
#include <string>

#include "bytes/byte_io.h"
#include "errors/result.h"

namespace corvel::testing {

class FailingSource final : public ByteSource {
 public:
  // With no bytes, the first read fails. Each failure is an error of `kind`
  // with `message`.
  explicit FailingSource(std::string data = {}, std::string message = "read failed",
                         ErrorKind kind = ErrorKind::Other)
      : data_(std::move(data)), message_(std::move(message)), kind_(kind) {}
  Result<std::size_t> read(std::span<char> buf) override {
    if (pos_ == data_.size()) return Error::io(kind_, message_);
    const std::size_t n = std::min(buf.size(), data_.size() - pos_);
    std::copy_n(data_.data() + pos_, n, buf.data());
    pos_ += n;
    return n;
  }

 private:
  std::string data_;
  std::string message_;
  ErrorKind kind_;
  std::size_t pos_ = 0;
};

}  // namespace corvel::testing
