#pragma once
// Byte sources over the operating system's files: a steps file opened by
// path (closed when the source dies) or the process's standard input.

#include <string>

#include "bytes/byte_io.h"
#include "errors/result.h"

namespace cli {

class FileSource final : public corvel::ByteSource {
 public:
  // Opens `path` for reading; the path is used exactly as given.
  static corvel::Result<FileSource> open(const std::string& path);
  // Standard input, left open when the source dies.
  static FileSource standard_input();

  FileSource(FileSource&& other) noexcept : fd_(other.fd_), owned_(other.owned_) { other.fd_ = -1; }
  FileSource& operator=(FileSource&&) = delete;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() override;

  corvel::Result<std::size_t> read(std::span<char> buf) override;

 private:
  FileSource(int fd, bool owned) : fd_(fd), owned_(owned) {}

  int fd_;
  bool owned_;
};

}  // namespace cli
