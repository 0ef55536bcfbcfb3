/*
 * Reads, writes and seeks documents held in files or in memory, with each source keeping its own
 * position instead of relying on the descriptor's. A file operation first takes a lease on the
 * shared handle, then answers from the window that comes with the lease or reads at an explicit
 * offset. Writing or cutting a file drops both that window and the identity recorded at opening,
 * which ends the comparison with the opened file. Streams copied out of a file share its handle
 * and compare identities before and after their bytes pass to the sink. A buffered reader runs
 * ahead of its source, so its unread bytes must be given back before the source's position means
 * anything.
 */
#include "cos/store/document_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "files/save_files.h"
#include "errors/stop.h"
#include "cos/store/stream_end.h"
#include "text/path_display.h"

namespace corvel::cos {

namespace {

Result<std::uint64_t> new_position(std::uint64_t base, std::int64_t offset) {
  // Adding 1 before negating keeps the smallest 64-bit offset from overflowing, since its
  // magnitude has no signed form. With base 3 and offset -5 this gives 4 + 1 = 5, more than 3, so
  // the seek is refused.
  if (offset < 0 && static_cast<std::uint64_t>(-(offset + 1)) + 1 > base) {
    return Error::io(ErrorKind::InvalidInput, "invalid seek to a negative or overflowing position");
  }
  // Subtracting from the maximum keeps the test itself from wrapping, as base + offset could.
  if (offset >= 0 &&
      base > std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(offset)) {
    return Error::io(ErrorKind::InvalidInput, "invalid seek to a negative or overflowing position");
  }
  return offset < 0 ? base - (static_cast<std::uint64_t>(-(offset + 1)) + 1)
                    : base + static_cast<std::uint64_t>(offset);
}

// An input's bytes read again for the streams copied out of it, through the
// document's own handle (reads at a place, so no reader of the document
// moves, and an input takes at most one descriptor however many copies it
// has).
class SharedFileData final : public StreamDataFile {
 public:
  // Large enough that a 100 KB image goes in two reads.
  static constexpr std::size_t kPiece = 65536;

  SharedFileData(std::shared_ptr<FileHandle> handle, FileIdentity identity, std::string name)
      : handle_(std::move(handle)), identity_(identity), name_(std::move(name)) {}

  Result<void> copy(std::uint64_t offset, std::uint64_t length, bool framed,
                    ByteSink& sink) const override {
    // The end of the range must fit a signed file position. Testing the offset first keeps the
    // subtraction from wrapping.
    if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
        length > static_cast<std::uint64_t>(INT64_MAX) - offset) {
      return Error::io(ErrorKind::InvalidInput, "stream offset beyond the largest file position");
    }
    // The lease lives until the function returns, so one descriptor serves both identity checks
    // and all the reads between them.
    Result<FileHandle::Lease> lease = handle_->lease(name_);
    if (!lease) return std::move(lease).error();
    const int fd = lease->fd();
    if (Result<void> same = check(fd); !same) return same;
    // What follows the data, read as reading measured them.
    constexpr std::size_t kTail = kEndstreamTail;
    // A stream of 100000 bytes gets 65536 plus the tail, and is read as 65536 and then 34464
    // bytes. A short stream allocates no more than its length plus the tail.
    const std::size_t buffer =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, kPiece)) + kTail;
    auto piece = std::make_unique_for_overwrite<char[]>(buffer);
    for (std::uint64_t done = 0;;) {
      const std::size_t size =
          static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kPiece));
      // An empty stream is on its last piece at once: the loop runs a single time, writes nothing,
      // and still checks the framing if asked.
      const bool last = done + size == length;
      // The last piece brings what follows the data along, for the framing.
      const std::size_t wanted = size + (last && framed ? kTail : 0);
      Result<std::size_t> got = pread_all(fd, piece.get(), wanted, offset + done);
      if (!got) return std::move(got).error().context(name_);
      // Falling short of the data means the file was cut. Falling short in the tail alone is left
      // to the endstream test below.
      if (*got < size) return changed_file(name_);
      if (size != 0) {
        if (Result<void> r = sink.write(std::string_view(piece.get(), size)); !r) return r;
      }
      done += size;
      if (last) {
        if (framed && !starts_with_endstream(std::string_view(piece.get() + size, *got - size))) {
          return changed_file(name_);
        }
        break;
      }
    }
    // Catches a change made while the pieces were being read. The sink already has the bytes by
    // then, so they count as good only once this returns ok.
    return check(fd);
  }

 private:
  Result<void> check(int fd) const {
    Result<FileIdentity> now = identity_of(fd);
    if (!now) return std::move(now).error().context(name_);
    if (*now != identity_) return changed_file(name_);
    return ok();
  }

  std::shared_ptr<FileHandle> handle_;
  // Taken when the data were shared, which for a file already written to is later than its
  // opening.
  FileIdentity identity_;
  std::string name_;
};

}  // namespace

Result<std::unique_ptr<FileReadWriteSeek>> FileReadWriteSeek::open_with(
    const std::filesystem::path& path, int flags) {
  // The mode matters only for flags that create a file, and the umask narrows it. O_CLOEXEC keeps
  // the descriptor out of programs started by exec.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return Error::from_errno(errno);
  return std::unique_ptr<FileReadWriteSeek>(
      new FileReadWriteSeek(FileHandle::keep(fd), path_display(path)));
}

Result<std::unique_ptr<FileReadWriteSeek>> FileReadWriteSeek::as_opened(
    std::unique_ptr<FileReadWriteSeek> file) {
  // A reopenable handle already carries its identity, so no lease is needed. For others the
  // identity is asked of the open descriptor.
  if (file->handle_->is_reopenable()) {
    file->opened_ = file->handle_->identity();
    return file;
  }
  Result<FileHandle::Lease> lease = file->handle_->lease(file->name_);
  if (!lease) return std::move(lease).error();
  Result<FileIdentity> opened = identity_of(lease->fd());
  if (!opened) return std::move(opened).error();
  file->opened_ = *opened;
  return file;
}

Result<std::unique_ptr<FileReadWriteSeek>> FileReadWriteSeek::open_existing(
    const std::filesystem::path& path, int flags) {
  auto file = open_with(path, flags);
  if (!file) return file;
  return as_opened(std::move(*file));
}

Result<std::unique_ptr<FileReadWriteSeek>> FileReadWriteSeek::open_read_write(
    const std::filesystem::path& path) {
  return open_existing(path, O_RDWR);
}

Result<std::unique_ptr<FileReadWriteSeek>> FileReadWriteSeek::open_read_only(
    const std::filesystem::path& path) {
  Result<std::shared_ptr<FileHandle>> handle = FileHandle::open_input(path);
  if (!handle) return std::move(handle).error();
  return as_opened(std::unique_ptr<FileReadWriteSeek>(
      new FileReadWriteSeek(std::move(*handle), path_display(path))));
}

Result<std::shared_ptr<const StreamDataFile>> FileReadWriteSeek::share_stream_data(
    std::string name) {
  Result<FileHandle::Lease> lease = handle_->lease(name);
  if (!lease) return std::move(lease).error();
  Result<FileIdentity> now = identity_of(lease->fd());
  if (!now) return std::move(now).error().context(name);
  // Without a recorded identity, as after a write, the present state becomes the reference for
  // later copies. The result holds the handle too, so it can outlive this object.
  if (opened_ && *opened_ != *now) return changed_file(name);
  return std::shared_ptr<const StreamDataFile>(
      std::make_shared<SharedFileData>(handle_, *now, std::move(name)));
}

Result<void> FileReadWriteSeek::check_unchanged(const std::string& name) const {
  if (!opened_) return ok();
  // A closed input is opened again by its name, and that reopening already
  // refuses another file; the identity then says whether this one changed.
  Result<FileHandle::Lease> lease = handle_->lease(name);
  if (!lease) return std::move(lease).error();
  Result<FileIdentity> now = identity_of(lease->fd());
  if (!now) return std::move(now).error().context(name);
  if (*opened_ != *now) return changed_file(name);
  return ok();
}

Result<std::unique_ptr<FileReadWriteSeek>> FileReadWriteSeek::open_fallback_read_only(
    const std::filesystem::path& path) {
  // Whatever the reason for the failure, read-only is tried next and the first error is dropped.
  auto rw = open_read_write(path);
  if (rw) return rw;
  return open_read_only(path);
}

Result<std::unique_ptr<FileReadWriteSeek>> FileReadWriteSeek::create_new(
    const std::filesystem::path& path) {
  // O_EXCL makes the call fail when the name already exists, so no existing file is overwritten.
  // No identity is recorded, and check_unchanged passes from the start.
  return open_with(path, O_RDWR | O_CREAT | O_EXCL);
}

Result<std::unique_ptr<FileReadWriteSeek>> FileReadWriteSeek::create_unnamed(
    const std::filesystem::path& folder) {
  // O_TMPFILE takes the directory as its path, so errors that carry a name show the folder.
  return open_with(folder, O_RDWR | O_TMPFILE);
}

FileReadWriteSeek::~FileReadWriteSeek() = default;

// May return fewer bytes than asked before the end of the file; zero for a non-empty buffer means
// the end. With a window of 65536 bytes starting at 1000 and the position at 66000, a request for
// 4096 gets the last 536, and the next call loads a new window at 66536.
Result<std::size_t> FileReadWriteSeek::read(std::span<char> buf) {
  if (buf.empty()) return std::size_t{0};
  Result<FileHandle::Lease> lease = handle_->lease(name_);
  if (!lease) return std::move(lease).error();
  std::string& window = lease->window();
  std::uint64_t& window_start = lease->window_start();
  const bool in_window = pos_ >= window_start && pos_ < window_start + window.size();
  if (!in_window) {
    // A request at least as large as the window goes straight into the caller's buffer, sparing a
    // copy and leaving the window as it was.
    if (buf.size() >= kWindowSize) {
      auto got = pread_all(lease->fd(), buf.data(), buf.size(), pos_);
      if (got) pos_ += *got;
      return got;
    }
    window.resize(kWindowSize);
    auto got = pread_all(lease->fd(), window.data(), kWindowSize, pos_);
    if (!got) {
      // The window was already resized for the read, so it must be emptied or its filler would
      // pass for file content.
      window.clear();
      return got;
    }
    window.resize(*got);
    window_start = pos_;
    if (*got == 0) return std::size_t{0};
  }
  const std::size_t at = static_cast<std::size_t>(pos_ - window_start);
  const std::size_t n = std::min(buf.size(), window.size() - at);
  std::memcpy(buf.data(), window.data() + at, n);
  pos_ += n;
  return n;
}

Result<std::uint64_t> FileReadWriteSeek::seek(SeekFrom from, std::int64_t offset) {
  std::uint64_t base = pos_;
  if (from == SeekFrom::Start) base = 0;
  if (from == SeekFrom::End) {
    Result<FileHandle::Lease> lease = handle_->lease(name_);
    if (!lease) return std::move(lease).error();
    // This moves the descriptor's own offset, which nothing here depends on: reads and writes pass
    // pos_ explicitly.
    const off_t end = ::lseek(lease->fd(), 0, SEEK_END);
    if (end < 0) return Error::from_errno(errno);
    base = static_cast<std::uint64_t>(end);
  }
  // A position past the end is accepted. A refused seek leaves pos_ where it was.
  auto at = new_position(base, offset);
  if (!at) return std::move(at).error();
  pos_ = *at;
  return pos_;
}

Result<void> FileReadWriteSeek::write(std::string_view bytes) {
  Result<FileHandle::Lease> lease = handle_->lease(name_);
  if (!lease) return std::move(lease).error();
  // Dropped before writing, because even a failed write may have changed part of the file and left
  // the window stale. On failure pos_ stays at the start of the attempt.
  lease->window().clear();
  opened_.reset();
  if (Result<void> written = write_at(lease->fd(), bytes, pos_); !written) return written;
  pos_ += bytes.size();
  return ok();
}

Result<void> FileReadWriteSeek::truncate(std::uint64_t length) {
  Result<FileHandle::Lease> lease = handle_->lease(name_);
  if (!lease) return std::move(lease).error();
  lease->window().clear();
  opened_.reset();
  if (::ftruncate(lease->fd(), static_cast<off_t>(length)) != 0) {
    return write_error_from_errno(errno);
  }
  return ok();
}

Result<void> FileReadWriteSeek::flush() {
  // Writes go straight to the descriptor; nothing is held back here.
  return ok();
}

Result<void> MemoryReadWriteSeek::truncate(std::uint64_t length) {
  // A length at or past the end changes nothing. The position is not moved, so after cutting 10
  // bytes to 4 with the position at 10, a write without a seek first fills bytes 4 to 9 with
  // zeros.
  if (length < data_.size()) data_.resize(static_cast<std::size_t>(length));
  return ok();
}

Result<std::size_t> MemoryReadWriteSeek::read(std::span<char> buf) {
  // Also keeps the subtraction below from wrapping when a seek went past the end.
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
  // Writing "XYZ" at 4 into "abcdef" overlaps 2 bytes, replaces "ef" and extends the data to
  // "abcdXYZ", leaving the position at 7.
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
  // The label is kept as a pointer, not copied, so it must stay valid until the box is refilled; a
  // string literal does.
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
  // Reached from the taken state alone, so a box goes back and forth between full and taken and
  // never returns to empty.
  state_ = std::move(source);
}

// Holds a reference, so the source must outlive the reader.
BufferedReader::BufferedReader(SeekableSource& source, bool buffered)
    : source_(source), buffered_(buffered) {}

Result<std::size_t> BufferedReader::read_slow(std::span<char> buf) {
  std::size_t copied = 0;
  // The inline read comes here when the buffer holds less than was asked, so the rest always fits.
  // With 192 bytes left and 500 wanted, the caller gets 192 and the next call turns to the source.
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
  // The buffer was used up before this point, so after a failure it still counts as empty.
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
    // The source stands ahead of this reader by the unread bytes. With the source at 8192 and 8000
    // unread, the reader is at 192; giving them back first makes a seek of +10 land on 202 rather
    // than 8202.
    auto here = give_back();
    if (!here) return here;
  }
  pos_ = end_ = 0;
  return source_.seek(from, offset);
}

Result<std::uint64_t> BufferedReader::give_back() {
  // At most kCapacity, so the negation below cannot overflow. With nothing unread, the seek by
  // zero just reports the position.
  const std::size_t unread = end_ - pos_;
  pos_ = end_ = 0;
  return source_.seek(SeekFrom::Current, -static_cast<std::int64_t>(unread));
}

}  // namespace corvel::cos
