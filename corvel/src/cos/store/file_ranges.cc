/*
 * Serves scattered byte ranges of an input file as one run of data, without holding the whole run
 * in memory. A copy leases the shared handle, checks the file's identity, walks the ranges while
 * passing the wanted part to the sink in bounded reads, and checks the identity again. The handle
 * must be reopenable: a kept one carries a blank identity, which would not match the open file's.
 */
#include "cos/store/file_ranges.h"

#include <algorithm>

namespace corvel::cos {

namespace {

// The most a copy reads of the file at once.
constexpr std::size_t kFileRangesRead = 65536;

class FileRangesData final : public StreamDataFile {
 public:
  FileRangesData(std::shared_ptr<FileHandle> handle, std::string name, FileRanges ranges)
      : handle_(std::move(handle)), name_(std::move(name)), ranges_(std::move(ranges)) {}

  Result<void> copy(std::uint64_t offset, std::uint64_t length, bool framed,
                    ByteSink& sink) const override {
    (void)framed;
    Result<FileHandle::Lease> lease = handle_->lease(name_);
    if (!lease) return std::move(lease).error();
    if (Result<void> same = check(lease->fd()); !same) return same;
    std::string buffer;
    std::uint64_t start = 0;  // where the range starts in the joined data
    for (const auto& [at, size] : ranges_) {
      const std::uint64_t end = start + size;
      // With ranges (100, 10) and (200, 10), offset 5 and length 10, this reads 5 bytes at 105,
      // then 5 at 200. A range outside the request gives from >= to and reads nothing.
      const std::uint64_t from = std::max(start, offset);
      const std::uint64_t to = std::min(end, offset + length);
      for (std::uint64_t done = from; done < to;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(to - done, kFileRangesRead));
        buffer.resize(n);
        Result<std::size_t> got = pread_all(lease->fd(), buffer.data(), n, at + (done - start));
        if (!got) return std::move(got).error().context(name_);
        // A short read means the file now ends before the range does.
        if (*got < n) return changed_file(name_);
        if (Result<void> r = sink.write(buffer); !r) return r;
        done += n;
      }
      start = end;
      if (start >= offset + length) break;
    }
    if (start < offset + length) {
      return Error::io(ErrorKind::InvalidInput, "data read past their end in " + name_);
    }
    // Bytes already sent cannot be called back, so a change during the loop must fail the copy
    // here.
    return check(lease->fd());
  }

 private:
  Result<void> check(int fd) const {
    Result<FileIdentity> now = identity_of(fd);
    if (!now) return std::move(now).error().context(name_);
    if (*now != handle_->identity()) return changed_file(name_);
    return ok();
  }

  std::shared_ptr<FileHandle> handle_;
  std::string name_;
  FileRanges ranges_;
};

}  // namespace

std::shared_ptr<const StreamDataFile> joined_file_ranges(std::shared_ptr<FileHandle> handle,
                                                         std::string name, FileRanges ranges) {
  return std::make_shared<FileRangesData>(std::move(handle), std::move(name), std::move(ranges));
}

}  // namespace corvel::cos
