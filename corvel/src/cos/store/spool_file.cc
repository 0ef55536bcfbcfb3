#include "cos/store/spool_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "cos/store/file_handle.h"
#include "files/save_files.h"

namespace corvel::cos {

namespace {

// Pieces a copy reads the spool in.
constexpr std::size_t kSpoolPiece = 65536;

}  // namespace

Result<std::shared_ptr<SpoolFile>> SpoolFile::shared_in(const std::filesystem::path& folder) {
  static std::mutex made_lock;
  static std::map<std::filesystem::path, std::weak_ptr<SpoolFile>> made;
  const std::lock_guard<std::mutex> held(made_lock);
  std::weak_ptr<SpoolFile>& slot = made[folder];
  if (std::shared_ptr<SpoolFile> spool = slot.lock()) return spool;
  const int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd < 0) return Error::from_errno(errno);
  std::shared_ptr<SpoolFile> spool(new SpoolFile(fd));
  slot = spool;
  return spool;
}

SpoolFile::~SpoolFile() { ::close(fd_); }

Result<std::uint64_t> SpoolFile::append(std::string_view bytes) {
  // The place is taken under the lock and written outside it, so that one
  // document's large data do not hold up another's; a failed write leaves a
  // hole that no data refer to.
  std::uint64_t at = 0;
  {
    const std::lock_guard<std::mutex> held(lock_);
    at = end_;
    end_ += bytes.size();
  }
  if (Result<void> written = write_at(fd_, bytes, at); !written) return std::move(written).error();
  return at;
}

Result<void> SpoolFile::copy(std::uint64_t offset, std::uint64_t length, bool framed,
                             ByteSink& sink) const {
  (void)framed;
  std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(length, kSpoolPiece)), '\0');
  for (std::uint64_t done = 0; done < length;) {
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kSpoolPiece));
    Result<std::size_t> got = pread_all(fd_, piece.data(), size, offset + done);
    if (!got) return std::move(got).error().context("Reading the temporary file");
    if (*got < size) {
      return Error::io(ErrorKind::InvalidData, "The temporary file ended before its data");
    }
    if (Result<void> r = sink.write(std::string_view(piece.data(), size)); !r) return r;
    done += size;
  }
  return ok();
}

}  // namespace corvel::cos
