#include "system/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <cstdio>
#include <system_error>
#include <utility>

#include "system/random_name.h"
#include "files/new_file.h"
#include "files/save_files.h"
#include "system/signal_cleanup.h"
#include "text/path_display.h"

namespace cli {
namespace {

std::string shown(const std::filesystem::path& path) { return corvel::path_display(path); }

// Whether a file made without a name can be given one: through its entry
// in /proc, looked for once.
bool unnamed_files_can_be_named() {
  static const bool named = ::access("/proc/self/fd", X_OK) == 0;
  return named;
}

corvel::Error exists_error(const std::filesystem::path& target) {
  return corvel::Error::io(corvel::ErrorKind::AlreadyExists,
                           "Not writing " + shown(target) + ": a file of that name exists");
}

corvel::Error not_regular(const std::filesystem::path& target) {
  return corvel::Error::io(corvel::ErrorKind::InvalidInput,
                           "Not writing " + shown(target) + ": it is not a regular file");
}

}  // namespace

bool path_is_taken(const std::filesystem::path& path) {
  std::error_code ec;
  // A dangling link is taken too: writing through it would write elsewhere.
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
  return !ec && status.type() != std::filesystem::file_type::not_found;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  // A name not made yet is the same as another spelling of it.
  const std::optional<std::filesystem::path> a_real = real_name(a);
  return a_real && a_real == real_name(b);
}

bool same_as_any(const std::filesystem::path& path,
                 std::span<const std::filesystem::path> others) {
  for (const std::filesystem::path& other : others) {
    if (same_file(path, other)) return true;
  }
  return false;
}

corvel::Result<void> refuse_existing(const std::filesystem::path& target) {
  if (!path_is_taken(target)) return corvel::ok();
  return exists_error(target);
}

corvel::Result<void> refuse_kept_file(const std::filesystem::path& target, const KeptFiles& keep,
                                      std::string_view role) {
  return refuse_kept_file(target, keep, role, keep.probe(target));
}

corvel::Result<void> refuse_kept_file(const std::filesystem::path& target, const KeptFiles& keep,
                                      std::string_view role, const KeptFiles::Probe& probe) {
  const KeptFile* kept = keep.find(probe);
  if (kept == nullptr) return corvel::ok();
  const std::string name = shown(target);
  const std::string kept_name = shown(kept->path);
  std::string why;
  if (role.empty() || kept->role.empty()) {
    why = "it is the same file as " + kept_name;
  } else if (kept_name == name) {
    why = kept->role + " and " + std::string(role) + " are both " + name;
  } else {
    why = kept->role + " and " + std::string(role) + " are the same file, " + kept_name + " and " +
          name;
  }
  return corvel::Error::io(corvel::ErrorKind::AlreadyExists, "Not writing " + name + ": " + why);
}

corvel::Result<std::filesystem::path> writable_target(const std::filesystem::path& target,
                                                      const KeptFiles& keep) {
  namespace fs = std::filesystem;
  if (auto refused = refuse_kept_file(target, keep); !refused) return std::move(refused).error();
  std::error_code ec;
  const fs::file_status own = fs::symlink_status(target, ec);
  if (own.type() == fs::file_type::not_found) return target;
  if (ec) return corvel::Error::from_errno(ec.value()).context("Checking " + shown(target));
  if (own.type() == fs::file_type::regular) return target;
  if (own.type() != fs::file_type::symlink) return not_regular(target);
  fs::path resolved = fs::canonical(target, ec);
  if (ec || !fs::is_regular_file(resolved, ec)) return not_regular(target);
  return resolved;
}

corvel::Result<void> move_to_new_name(const std::filesystem::path& from,
                                      const std::filesystem::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return corvel::ok();
  }
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // A file system that cannot rename without replacing: a new link fails
    // just as surely when the name is taken.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return corvel::ok();
    }
    err = errno;
  }
  return corvel::Error::from_errno(err).context("Create new file " + shown(to));
}

corvel::Result<void> write_via_sibling(
    const std::filesystem::path& target, FinalName final,
    const std::function<corvel::Result<void>(const std::filesystem::path&)>& fill) {
  const RandomName random_name;
  const std::filesystem::path temp =
      corvel::temp_sibling_path(target, [&](std::size_t length) { return random_name(length); });
  const PartialFile partial(temp);
  // Removed on every way out but a completed move, an exception (out of
  // memory while filling it) included.
  struct RemoveUnlessMoved {
    const std::filesystem::path& path;
    bool moved = false;
    ~RemoveUnlessMoved() {
      if (!moved) corvel::remove_partial_file(path);
    }
  } cleanup{temp};
  corvel::Result<void> written = fill(temp);
  if (written) {
    written = final == FinalName::New ? move_to_new_name(temp, target)
                                      : corvel::rename_over(temp, target);
  }
  cleanup.moved = written.has_value();
  return written;
}

corvel::Result<FileId> make_new_file(const std::filesystem::path& target,
                                     const WriteContents& write) {
  const auto create_error = [&](int err) {
    return corvel::Error::from_errno(err).context("Create new file " + shown(target));
  };
  const std::filesystem::path folder = target.parent_path();
  int fd = -1;
  if (unnamed_files_can_be_named()) {
    fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // A file system without unnamed files says so in one of these ways.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return create_error(errno);
    }
  }
  if (fd < 0) {
    auto made = write_via_sibling(target, FinalName::New, [&](const std::filesystem::path& temp) {
      return corvel::write_new_file(temp, write);
    });
    if (!made) return std::move(made).error();
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return create_error(errno);
    return FileId{st.st_dev, st.st_ino};
  }
  // Closed on an exception too (out of memory while filling it), so the
  // unnamed file goes at once rather than when the program ends.
  struct CloseOnThrow {
    int& fd;
    ~CloseOnThrow() {
      if (fd >= 0) ::close(fd);
    }
  } guard{fd};
  corvel::Result<void> written = corvel::write_into(fd, write);
  struct stat st {};
  if (written && ::fstat(fd, &st) != 0) written = create_error(errno);
  if (written) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      written = create_error(errno);
    }
  }
  // A delayed write error shows at the close, when the file has its name
  // already: it goes again, as a failed write leaves no file.
  const int closed = ::close(std::exchange(fd, -1));
  if (closed != 0 && written) {
    written = corvel::write_error_from_errno(errno);
    corvel::remove_partial_file(target);
  }
  if (!written) return std::move(written).error();
  return FileId{st.st_dev, st.st_ino};
}

corvel::Result<void> create_new_file(const std::filesystem::path& target,
                                     const WriteContents& write) {
  // The name is not asked about first: the file takes it only while nothing
  // has it, and a taken name is refused then.
  auto made = make_new_file(target, write);
  if (made) return corvel::ok();
  if (made.error().kind() == corvel::ErrorKind::AlreadyExists) return exists_error(target);
  return std::move(made).error();
}

corvel::Result<void> replace_file(const std::filesystem::path& target, const KeptFiles& keep,
                                  const WriteContents& write) {
  auto file = writable_target(target, keep);
  if (!file) return std::move(file).error();
  return write_via_sibling(*file, FinalName::Replacing, [&](const std::filesystem::path& temp) {
    return corvel::write_new_file(temp, write);
  });
}

}  // namespace cli
