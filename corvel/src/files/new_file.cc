#include "files/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "bytes/render_out.h"
#include "files/save_files.h"

namespace corvel {
namespace {

// Runs at least this long go to the file without a copy into the buffer.
constexpr std::size_t kDirectWrite = 64 * 1024;

// Writes to an open file descriptor from its start.
class DescriptorSink final : public ByteSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  DescriptorSink(const DescriptorSink&) = delete;
  DescriptorSink& operator=(const DescriptorSink&) = delete;

  Result<void> write(std::string_view bytes) override {
    if (Result<void> written = write_at(fd_, bytes, offset_); !written) return written;
    offset_ += bytes.size();
    return ok();
  }

 private:
  int fd_;
  std::uint64_t offset_ = 0;
};

// Gathers small writes in front of `inner`.
class BufferedSink final : public ByteSink {
 public:
  explicit BufferedSink(ByteSink& inner) : out_(inner) {}

  Result<void> write(std::string_view bytes) override {
    if (bytes.size() >= kDirectWrite) return out_.put_large(bytes);
    out_.put(bytes);
    return out_.maybe_flush();
  }
  Result<void> flush() { return out_.flush(); }

 private:
  RenderOut out_;
};

}  // namespace

Result<void> write_into(int fd, const WriteContents& write) {
  DescriptorSink file(fd);
  BufferedSink buffered(file);
  Result<void> written = write(buffered);
  Result<void> flushed = buffered.flush();
  if (!written) return written;
  return flushed;
}

Result<void> write_new_file(const std::filesystem::path& path, const WriteContents& write) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Error::from_errno(errno);
  Result<void> written = write_into(fd, write);
  // close() says whether the file took everything: a delayed write error
  // shows there.
  Result<void> closed = ::close(fd) == 0 ? ok() : write_error_from_errno(errno);
  if (!written) return written;
  return closed;
}

}  // namespace corvel
