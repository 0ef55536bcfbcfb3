#pragma once
// Byte sinks and sources that fail on cue, for the failure paths of saving.

#include <cerrno>
#include <string>

#include "bytes/byte_io.h"
#include "files/save_files.h"

namespace corvel::testing {

// Takes `limit` bytes, then fails every write with `error_kind`; what fits
// before the limit is kept, as a real disk that fills up would.
class FailingSink final : public ByteSink {
 public:
  explicit FailingSink(std::size_t limit, ErrorKind kind = ErrorKind::Other)
      : limit_(limit), kind_(kind) {}
  Result<void> write(std::string_view bytes) override {
    const std::size_t room = limit_ - std::min(limit_, taken_.size());
    taken_.append(bytes.substr(0, room));
    if (bytes.size() > room) return Error::io(kind_, "disk full");
    return ok();
  }
  const std::string& taken() const { return taken_; }

 private:
  std::size_t limit_;
  ErrorKind kind_;
  std::string taken_;
};

// A random-name source that always answers the same text, so names are stable.
inline RandomName fixed_name(std::string text) {
  return [text = std::move(text)](std::size_t) { return text; };
}

}  // namespace corvel::testing
