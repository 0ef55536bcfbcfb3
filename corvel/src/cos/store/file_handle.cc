#include "cos/store/file_handle.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "errors/stop.h"

namespace corvel::cos {

namespace {

// Beyond this, more open inputs save no time: each is opened again at most
// once or twice in a run.
constexpr std::size_t kMostOpenInputs = 256;
constexpr std::size_t kFewestOpenInputs = 4;

std::size_t bound_from_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kMostOpenInputs;
  }
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 4), kFewestOpenInputs,
                                 kMostOpenInputs);
}

// Reasons an input's name no longer opens that say the file there is not
// the one read: gone, its permissions changed, or a folder on the way no
// longer one.
bool is_gone(int error) {
  return error == ENOENT || error == EACCES || error == EPERM || error == ENOTDIR ||
         error == ELOOP || error == ENXIO;
}

}  // namespace

Result<FileIdentity> identity_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Error::from_errno(errno);
  const auto ns = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::uint64_t>(info.st_size), ns(info.st_mtim), ns(info.st_ctim)};
}

Result<std::size_t> pread_all(int fd, char* out, std::size_t size, std::uint64_t at) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(at + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::from_errno(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

Error changed_file(const std::string& name) {
  return Error::io(ErrorKind::InvalidData,
                   name +
                       " was changed while it was in use: the data copied from it are read "
                       "again when an output is written, and it is no longer the file that "
                       "was read; no output is written from the changed file");
}

// The process's open reopenable inputs: how many, and those no lease holds
// in the order they were last used. One lock guards every handle's
// descriptor, lease count and place in the list.
class OpenInputs {
 public:
  // Never destroyed: a handle may outlive the statics at the program's end.
  static OpenInputs& get() {
    static OpenInputs* const inputs = new OpenInputs;
    return *inputs;
  }

  std::mutex lock;
  std::size_t open = 0;
  std::size_t bound = bound_from_limit();

  void push_idle(FileHandle& h) {
    h.idle_prev_ = tail_;
    h.idle_next_ = nullptr;
    (tail_ != nullptr ? tail_->idle_next_ : head_) = &h;
    tail_ = &h;
    h.in_idle_ = true;
  }
  void unlink_idle(FileHandle& h) {
    (h.idle_prev_ != nullptr ? h.idle_prev_->idle_next_ : head_) = h.idle_next_;
    (h.idle_next_ != nullptr ? h.idle_next_->idle_prev_ : tail_) = h.idle_prev_;
    h.idle_prev_ = h.idle_next_ = nullptr;
    h.in_idle_ = false;
  }
  // Closes the least recently used idle input; false when none is idle.
  bool close_one() {
    FileHandle* h = head_;
    if (h == nullptr) return false;
    unlink_idle(*h);
    ::close(h->fd_);
    h->fd_ = -1;
    std::string().swap(h->window_);
    --open;
    return true;
  }
  // Closes idle inputs until `more` more fit under the bound.
  void make_room(std::size_t more) {
    while (open + more > bound && close_one()) {
    }
  }

 private:
  FileHandle* head_ = nullptr;
  FileHandle* tail_ = nullptr;
};

FileHandle::FileHandle(int fd, std::filesystem::path path, FileIdentity identity)
    : fd_(fd), path_(std::move(path)), identity_(identity) {}

std::shared_ptr<FileHandle> FileHandle::keep(int fd) {
  return std::shared_ptr<FileHandle>(new FileHandle(fd, {}, {}));
}

Result<std::shared_ptr<FileHandle>> FileHandle::open_input(const std::filesystem::path& path) {
  {
    // Room first: the open below may be the one that passes the limit.
    OpenInputs& inputs = OpenInputs::get();
    const std::lock_guard<std::mutex> held(inputs.lock);
    inputs.make_room(1);
  }
  // Not blocking: a named pipe put under the name after a caller found a
  // regular file there opens at once rather than waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Error::from_errno(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return Error::from_errno(error);
  }
  if (!S_ISREG(info.st_mode)) {
    // Reads of what is no regular file wait for their bytes as they would
    // have without the flag.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      const int error = errno;
      ::close(fd);
      return Error::from_errno(error);
    }
    return keep(fd);
  }
  Result<FileIdentity> identity = identity_of(fd);
  std::error_code no_folder;
  std::filesystem::path absolute = std::filesystem::absolute(path, no_folder);
  if (!identity || no_folder) {
    // Without a name to open again by, the file stays open.
    return keep(fd);
  }
  return reopenable(fd, std::move(absolute), *identity);
}

std::shared_ptr<FileHandle> FileHandle::reopenable(int fd, std::filesystem::path reopen_path,
                                                   FileIdentity identity) {
  std::shared_ptr<FileHandle> handle(new FileHandle(fd, std::move(reopen_path), identity));
  OpenInputs& inputs = OpenInputs::get();
  const std::lock_guard<std::mutex> held(inputs.lock);
  inputs.make_room(1);
  ++inputs.open;
  inputs.push_idle(*handle);
  return handle;
}

FileHandle::~FileHandle() {
  if (!is_reopenable()) {
    if (fd_ >= 0) ::close(fd_);
    return;
  }
  OpenInputs& inputs = OpenInputs::get();
  const std::lock_guard<std::mutex> held(inputs.lock);
  if (in_idle_) inputs.unlink_idle(*this);
  if (fd_ >= 0) {
    ::close(fd_);
    --inputs.open;
  }
}

Result<FileHandle::Lease> FileHandle::lease(const std::string& name) {
  if (!is_reopenable()) return Lease(this);
  OpenInputs& inputs = OpenInputs::get();
  const std::lock_guard<std::mutex> held(inputs.lock);
  if (fd_ < 0) {
    inputs.make_room(1);
    int fd = -1;
    for (;;) {
      // Not blocking: a named pipe put under the name is refused below
      // rather than waited on.
      fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd >= 0) break;
      if (errno == EINTR) continue;
      // The process holds more than this bound allows for: make room anyway.
      if ((errno == EMFILE || errno == ENFILE) && inputs.close_one()) continue;
      break;
    }
    if (fd < 0) {
      const int error = errno;
      if (is_gone(error)) return changed_file(name);
      return Error::from_errno(error).context(name);
    }
    Result<FileIdentity> now = identity_of(fd);
    if (!now || *now != identity_) {
      ::close(fd);
      if (!now) return std::move(now).error().context(name);
      return changed_file(name);
    }
    fd_ = fd;
    ++inputs.open;
  } else if (in_idle_) {
    inputs.unlink_idle(*this);
  }
  ++leases_;
  return Lease(this);
}

Result<std::string> FileHandle::read_whole(const std::string& name, std::uint64_t max_bytes) {
  if (identity_.size > max_bytes) {
    return Error::io(ErrorKind::InvalidInput,
                     name + " is larger than " + std::to_string(max_bytes >> 20) + " MiB");
  }
  Result<Lease> held = lease(name);
  if (!held) return std::move(held).error();
  std::string bytes(static_cast<std::size_t>(identity_.size), '\0');
  Result<std::size_t> got = pread_all(held->fd(), bytes.data(), bytes.size(), 0);
  if (!got) return std::move(got).error().context(name);
  // Anything past the size tells a file that gives more than it says (a
  // small block: some system files read only in whole records).
  char past[64];
  Result<std::size_t> more = pread_all(held->fd(), past, sizeof past, bytes.size());
  if (!more) return std::move(more).error().context(name);
  if (*more != 0) {
    return Error::io(ErrorKind::InvalidInput,
                     name + " gives more than the " + std::to_string(bytes.size()) +
                         " bytes its size says: it is still being written, or is no file of "
                         "stored bytes");
  }
  Result<FileIdentity> now = identity_of(held->fd());
  if (!now) return std::move(now).error().context(name);
  if (*got != bytes.size() || *now != identity_) return changed_file(name);
  return bytes;
}

FileHandle::Lease::~Lease() {
  if (handle_ == nullptr || !handle_->is_reopenable()) return;
  OpenInputs& inputs = OpenInputs::get();
  const std::lock_guard<std::mutex> held(inputs.lock);
  if (--handle_->leases_ != 0) return;
  inputs.push_idle(*handle_);
  inputs.make_room(0);
}

int FileHandle::Lease::fd() const { return handle_->fd_; }
std::string& FileHandle::Lease::window() const { return handle_->window_; }
std::uint64_t& FileHandle::Lease::window_start() const { return handle_->window_start_; }

std::size_t FileHandle::open_input_bound() {
  OpenInputs& inputs = OpenInputs::get();
  const std::lock_guard<std::mutex> held(inputs.lock);
  return inputs.bound;
}

void FileHandle::set_open_input_bound(std::size_t bound) {
  if (bound == 0) stop("The bound of open inputs must be at least 1.");
  OpenInputs& inputs = OpenInputs::get();
  const std::lock_guard<std::mutex> held(inputs.lock);
  inputs.bound = bound;
  inputs.make_room(0);
}

}  // namespace corvel::cos
