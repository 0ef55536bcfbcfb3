/*
 * Reads bytes from a POSIX descriptor: open() owns the one it gets, standard_input() borrows its
 * own, and the destructor closes only an owned one.
 */
#include "system/file_source.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

corvel::Result<FileSource> FileSource::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return corvel::Error::from_errno(errno);
  return FileSource(fd, true);
}

FileSource FileSource::standard_input() { return FileSource(STDIN_FILENO, false); }

FileSource::~FileSource() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

corvel::Result<std::size_t> FileSource::read(std::span<char> buf) {
  while (true) {
    ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    // EINTR means a signal came before any byte was read, so the loop tries again.
    if (errno != EINTR) return corvel::Error::from_errno(errno);
  }
}

}  // namespace cli
