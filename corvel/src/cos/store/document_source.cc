#include "cos/store/document_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "files/save_files.h"
#include "errors/stop.h"

namespace corvel::cos {

namespace {

Result<std::uint64_t> new_position(std::uint64_t base, std::int64_t offset) {
  if (offset < 0 && static_cast<std::uint64_t>(-(offset + 1)) + 1 > base) {
    return Error::io(ErrorKind::InvalidInput, "invalid seek to a negative or overflowing position");
  }
  if (offset >= 0 &&
      base > std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(offset)) {
    return Error::io(ErrorKind::InvalidInput, "invalid seek to a negative or overflowing position");
  }
  return offset < 0 ? base - (static_cast<std::uint64_t>(-(offset + 1)) + 1)
                    : base + static_cast<std::uint64_t>(offset);
}

}  // namespace

Result<std::unique_ptr<FileReadWriteSeek>> FileReadWriteSeek::open_with(
    const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return Error::from_errno(errno);
  return std::unique_ptr<FileReadWriteSeek>(new FileReadWriteSeek(fd));
}

Result<std::unique_ptr<FileReadWriteSeek>> FileReadWriteSeek::open_read_write(
    const std::filesystem::path& path) {
  return open_with(path, O_RDWR);
}

Result<std::unique_ptr<FileReadWriteSeek>> FileReadWriteSeek::open_read_only(
    const std::filesystem::path& path) {
  return open_with(path, O_RDONLY);
}

Result<std::unique_ptr<FileReadWriteSeek>> FileReadWriteSeek::open_fallback_read_only(
    const std::filesystem::path& path) {
  auto rw = open_read_write(path);
  if (rw) return rw;
  return open_read_only(path);
}

Result<std::unique_ptr<FileReadWriteSeek>> FileReadWriteSeek::create_new(
    const std::filesystem::path& path) {
  return open_with(path, O_RDWR | O_CREAT | O_EXCL);
}

Result<std::unique_ptr<FileReadWriteSeek>> FileReadWriteSeek::create_unnamed(
    const std::filesystem::path& folder) {
  return open_with(folder, O_RDWR | O_TMPFILE);
}

FileReadWriteSeek::~FileReadWriteSeek() { ::close(fd_); }

Result<std::size_t> FileReadWriteSeek::pread_all(char* out, std::size_t size, std::uint64_t at) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(at + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::from_errno(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

Result<std::size_t> FileReadWriteSeek::read(std::span<char> buf) {
  if (buf.empty()) return std::size_t{0};
  const bool in_window = pos_ >= window_start_ && pos_ < window_start_ + window_.size();
  if (!in_window) {
    if (buf.size() >= kWindowSize) {
      auto got = pread_all(buf.data(), buf.size(), pos_);
      if (got) pos_ += *got;
      return got;
    }
    window_.resize(kWindowSize);
    auto got = pread_all(window_.data(), kWindowSize, pos_);
    if (!got) {
      window_.clear();
      return got;
    }
    window_.resize(*got);
    window_start_ = pos_;
    if (*got == 0) return std::size_t{0};
  }
  const std::size_t at = static_cast<std::size_t>(pos_ - window_start_);
  const std::size_t n = std::min(buf.size(), window_.size() - at);
  std::memcpy(buf.data(), window_.data() + at, n);
  pos_ += n;
  return n;
}

Result<std::uint64_t> FileReadWriteSeek::seek(SeekFrom from, std::int64_t offset) {
  std::uint64_t base = pos_;
  if (from == SeekFrom::Start) base = 0;
  if (from == SeekFrom::End) {
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) return Error::from_errno(errno);
    base = static_cast<std::uint64_t>(end);
  }
  auto at = new_position(base, offset);
  if (!at) return std::move(at).error();
  pos_ = *at;
  return pos_;
}

Result<void> FileReadWriteSeek::write(std::string_view bytes) {
  window_.clear();
  if (Result<void> written = write_at(fd_, bytes, pos_); !written) return written;
  pos_ += bytes.size();
  return ok();
}

Result<void> FileReadWriteSeek::truncate(std::uint64_t length) {
  window_.clear();
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return write_error_from_errno(errno);
  return ok();
}

Result<void> FileReadWriteSeek::flush() {
  // Writes go straight to the descriptor; nothing is held back here.
  return ok();
}

Result<void> MemoryReadWriteSeek::truncate(std::uint64_t length) {
  if (length < data_.size()) data_.resize(static_cast<std::size_t>(length));
  return ok();
}

Result<std::size_t> MemoryReadWriteSeek::read(std::span<char> buf) {
  if (pos_ >= data_.size()) return std::size_t{0};
  const std::size_t n =
      std::min<std::size_t>(buf.size(), data_.size() - static_cast<std::size_t>(pos_));
  std::memcpy(buf.data(), data_.data() + pos_, n);
  pos_ += n;
  return n;
}

Result<std::uint64_t> MemoryReadWriteSeek::seek(SeekFrom from, std::int64_t offset) {
  const std::uint64_t base = from == SeekFrom::Start ? 0
                             : from == SeekFrom::End ? data_.size()
                                                     : pos_;
  auto at = new_position(base, offset);
  if (!at) return std::move(at).error();
  pos_ = *at;
  return pos_;
}

Result<void> MemoryReadWriteSeek::write(std::string_view bytes) {
  if (pos_ > data_.size()) data_.resize(static_cast<std::size_t>(pos_), '\0');
  const std::size_t at = static_cast<std::size_t>(pos_);
  const std::size_t overlap = std::min(bytes.size(), data_.size() - at);
  data_.replace(at, overlap, bytes);
  pos_ += bytes.size();
  return ok();
}

ReadWriteSeekBox::ReadWriteSeekBox(std::unique_ptr<ReadWriteSeek> source)
    : state_(std::move(source)) {}

std::unique_ptr<ReadWriteSeek> ReadWriteSeekBox::take(const char* label) {
  if (auto* taken = std::get_if<Taken>(&state_)) {
    stop(std::string("Attempted to take a ReadWriteSeekBox that was already taken by ") +
         taken->label + ".");
  }
  if (std::holds_alternative<Empty>(state_)) stop("Attempted to take an Empty ReadWriteSeekBox.");
  auto source = std::move(std::get<1>(state_));
  state_ = Taken{label};
  return source;
}

void ReadWriteSeekBox::refill(std::unique_ptr<ReadWriteSeek> source) {
  if (std::holds_alternative<Empty>(state_)) {
    stop("Attempted to refill a ReadWriteSeekBox that never was full.");
  }
  if (!std::holds_alternative<Taken>(state_)) {
    stop("Attempted to refill a ReadWriteSeeekBox that was already full.");
  }
  state_ = std::move(source);
}

BufferedReader::BufferedReader(SeekableSource& source, bool buffered)
    : source_(source), buffered_(buffered) {}

Result<std::size_t> BufferedReader::read_slow(std::span<char> buf) {
  std::size_t copied = 0;
  if (pos_ < end_) {
    copied = end_ - pos_;
    std::memcpy(buf.data(), buf_.data() + pos_, copied);
    pos_ = end_;
    return copied;
  }
  // Large reads and unbuffered sources skip the buffer, which is made only
  // when a small read needs it (most readers read whole chunks).
  if (!buffered_ || buf.size() >= kCapacity) return source_.read(buf);
  if (buf_.empty()) buf_.resize(kCapacity);
  auto got = source_.read(std::span<char>(buf_.data(), buf_.size()));
  if (!got) return std::move(got).error();
  pos_ = 0;
  end_ = *got;
  const std::size_t n = std::min(buf.size(), end_);
  std::memcpy(buf.data(), buf_.data(), n);
  pos_ = n;
  return n;
}

Result<std::uint64_t> BufferedReader::seek(SeekFrom from, std::int64_t offset) {
  if (from == SeekFrom::Current) {
    auto here = give_back();
    if (!here) return here;
  }
  pos_ = end_ = 0;
  return source_.seek(from, offset);
}

Result<std::uint64_t> BufferedReader::give_back() {
  const std::size_t unread = end_ - pos_;
  pos_ = end_ = 0;
  return source_.seek(SeekFrom::Current, -static_cast<std::int64_t>(unread));
}

}  // namespace corvel::cos
