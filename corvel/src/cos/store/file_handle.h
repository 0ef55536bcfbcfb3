#pragma once
// An open file that a document and the copies of its streams share, and the
// process's bound on the input files it keeps open: an input read as it is
// may be closed while nothing reads it and opened again by its name when
// its bytes are needed, so that any number of inputs stays within the
// process's open-file limit.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "errors/result.h"

namespace corvel::cos {

// What tells one state of an open file from another: the file itself, its
// size, and the times of its last change (the status change time cannot be
// set back by a program, so a file written in place never matches again).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the open file `fd`.
Result<FileIdentity> identity_of(int fd);

// Reads `size` bytes at `at` into `out`, fewer only at the end of the file.
Result<std::size_t> pread_all(int fd, char* out, std::size_t size, std::uint64_t at);

// The refusal of an input that is no longer the file that was read.
Error changed_file(const std::string& name);

// One open file. A file this program writes (or one that is no regular
// file) keeps its descriptor until the handle goes. An input opened for
// reading only is one of the process's reopenable inputs: while no lease
// holds it, it may be closed to make room for another, and the next lease
// opens its name again and refuses a file that is not the one first opened
// (changed, cut, grown, replaced, or the name now a link elsewhere).
class FileHandle {
 public:
  // Takes over `fd`, kept open until the handle goes.
  static std::shared_ptr<FileHandle> keep(int fd);
  // `path` opened for reading: a regular file as a reopenable input, with
  // its identity as opened; anything else kept open.
  static Result<std::shared_ptr<FileHandle>> open_input(const std::filesystem::path& path);

  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // The descriptor, open as long as the lease lives, and a read window
  // that goes when the descriptor is closed (only the document reading the
  // file uses it).
  class Lease {
   public:
    Lease(Lease&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    ~Lease();
    int fd() const;
    std::string& window() const;
    std::uint64_t& window_start() const;

   private:
    friend class FileHandle;
    explicit Lease(FileHandle* handle) : handle_(handle) {}
    FileHandle* handle_;
  };

  // `name` is how a changed file is named in the refusal.
  Result<Lease> lease(const std::string& name);

  // The whole of a reopenable input, refused (under `name`) when larger
  // than `max_bytes` (given in whole MiB) or changed while it is read.
  Result<std::string> read_whole(const std::string& name, std::uint64_t max_bytes);

  bool is_reopenable() const { return !path_.empty(); }
  // The identity taken at the first open of a reopenable input.
  const FileIdentity& identity() const { return identity_; }

  // At most this many reopenable inputs are open at once (a quarter of the
  // process's soft limit, at most 256): the rest of the limit is left to
  // outputs, temporary files and the system. For tests, a smaller bound.
  static std::size_t open_input_bound();
  static void set_open_input_bound(std::size_t bound);

 private:
  FileHandle(int fd, std::filesystem::path path, FileIdentity identity);
  // Takes over `fd`, reopenable by `reopen_path` (absolute); `identity` is
  // what a reopened file must match.
  static std::shared_ptr<FileHandle> reopenable(int fd, std::filesystem::path reopen_path,
                                                FileIdentity identity);

  int fd_;
  std::filesystem::path path_;
  FileIdentity identity_;
  int leases_ = 0;
  bool in_idle_ = false;
  // The handle's place among the open idle inputs, least recently used first.
  FileHandle* idle_prev_ = nullptr;
  FileHandle* idle_next_ = nullptr;
  std::string window_;
  std::uint64_t window_start_ = 0;

  friend class OpenInputs;
};

}  // namespace corvel::cos
