#include "files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "files/regular_file.h"
#include "text/path_display.h"

namespace corvel {
namespace {

// Closes the descriptor when the reading ends, on every path.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

Error refused(const std::filesystem::path& path, const std::string& why) {
  return Error::io(ErrorKind::InvalidInput, path_display(path) + " " + why);
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  if (auto regular = require_regular_file(path); !regular) return std::move(regular).error();
  // Not blocking: a named pipe put in the file's place after the check
  // above is refused below rather than waited on.
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.fd() < 0) return Error::from_errno(errno);
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return Error::from_errno(errno);
  if (!S_ISREG(info.st_mode)) return refused(path, "is not a regular file");
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const std::string larger = "is larger than " + std::to_string(max_bytes >> 20) + " MiB";
  if (size > max_bytes) return refused(path, larger);

  // Read straight into a string of the size the file gives, so that the
  // bytes are neither copied nor moved on the way; a read past that size
  // that gives anything tells a file that gives more than it says (a small
  // block, not one byte: some system files read only in whole records).
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t have = 0;
  std::array<char, 64> past{};
  while (true) {
    const bool full = have == bytes.size();
    const ssize_t n = full ? ::read(file.fd(), past.data(), past.size())
                           : ::read(file.fd(), bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::from_errno(errno);
    if (n == 0) {
      bytes.resize(have);
      return bytes;
    }
    if (full) {
      if (size >= max_bytes) return refused(path, larger);
      return refused(path, "gives more than the " + std::to_string(size) +
                               " bytes its size says: it is still being written, or is no "
                               "file of stored bytes");
    }
    have += static_cast<std::size_t>(n);
  }
}

}  // namespace corvel
