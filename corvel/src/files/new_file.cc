#include "files/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "bytes/render_out.h"
#include "files/save_files.h"

namespace corvel {
namespace {

// Runs at least this long go to the file without a copy into the buffer.
constexpr std::size_t kDirectWrite = 64 * 1024;

// Writes to an open file descriptor, closed when the sink goes.
class DescriptorSink final : public ByteSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  DescriptorSink(const DescriptorSink&) = delete;
  DescriptorSink& operator=(const DescriptorSink&) = delete;
  ~DescriptorSink() override { ::close(fd_); }

  Result<void> write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return write_error_from_errno(errno);
      if (n == 0) return Error::io(ErrorKind::WriteZero, "failed to write whole buffer");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return ok();
  }

 private:
  int fd_;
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

Result<void> write_new_file(const std::filesystem::path& path, const WriteContents& write) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Error::from_errno(errno);
  DescriptorSink file(fd);
  BufferedSink buffered(file);
  Result<void> written = write(buffered);
  Result<void> flushed = buffered.flush();
  if (!written) return written;
  return flushed;
}

}  // namespace corvel
