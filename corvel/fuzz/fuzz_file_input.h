#pragma once
// A fuzz input opened as every real input is, as a file: its stream data
// stay in the file until they are written or carried into another
// document, are read again from it then, and the file is checked for
// changes. The file is an unnamed one in memory, opened by its name under
// /proc as the program opens a path.

#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "cos/document/document.h"
#include "cos/store/document_source.h"
#include "files/save_files.h"

namespace corvel::fuzz {

inline Result<cos::Document> open_as_file(std::string_view bytes, const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) {
    // No such files here: the bytes are read from memory instead.
    return cos::Document::from_reader(
        std::make_unique<cos::MemoryReadWriteSeek>(std::string(bytes)), name);
  }
  Result<void> written = write_at(fd, bytes, 0);
  auto file = written
                  ? cos::FileReadWriteSeek::open_read_only("/proc/self/fd/" + std::to_string(fd))
                  : Result<std::unique_ptr<cos::FileReadWriteSeek>>(std::move(written).error());
  // The file stays while the document (and every stream carried out of
  // it) holds its own descriptor.
  ::close(fd);
  if (!file) return std::move(file).error();
  return cos::Document::from_file(std::move(*file), name);
}

}  // namespace corvel::fuzz
