/*
 * Holds the steps of saving through a temporary file: choosing its name, filling it, renaming it
 * over the target, and removing it after a failure. Each step reports through its result except
 * the removal, which only logs. Writes take an explicit offset, so they do not depend on the
 * descriptor's own position.
 */
#include "files/save_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "logging/log.h"
#include "text/path_display.h"

namespace corvel {
namespace {

constexpr std::string_view kLogTarget = "corvel::cos::doc";

}  // namespace

std::filesystem::path temp_sibling_path(const std::filesystem::path& path,
                                        const RandomName& random_name) {
  const std::string final_component = path.filename().string();
  // The extension starts at the last dot, but a leading dot (".config")
  // belongs to the stem.
  const std::size_t dot = final_component.rfind('.');
  // "a.tar.gz" splits into "a.tar" and ".gz", while ".config" has its dot at 0 and stays whole.
  const bool has_extension = dot != std::string::npos && dot != 0;
  const std::string stem = has_extension ? final_component.substr(0, dot) : final_component;
  std::string name;
  // The stem is empty only when the path has no last component, as with a trailing slash.
  if (!stem.empty()) name = stem + "-";
  name += random_name(kTempNameLength);
  if (has_extension) name += final_component.substr(dot);
  // Staying in the same folder keeps the later rename within one file system, which rename
  // requires.
  return path.parent_path() / name;
}

Result<void> copy_file_contents(ByteSource& reader, ByteSink& file, std::uint64_t count) {
  if (count == 0) return ok();
  std::vector<char> chunk(kCopyChunk, 0);
  std::uint64_t copied = 0;
  while (copied < count) {
    // Never asks for more than is left: 100000 bytes are read as at most 65536, then 34464 if the
    // first read was full.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(count - copied, kCopyChunk));
    Result<std::size_t> got = reader.read(std::span<char>(chunk.data(), want));
    if (!got) return std::move(got).error();
    if (*got == 0) return Error::io(ErrorKind::UnexpectedEof);
    Result<void> written = file.write(std::string_view(chunk.data(), *got));
    if (!written) return written;
    copied += *got;
  }
  return ok();
}

Error write_error_from_errno(int errnum) {
  Error error = Error::from_errno(errnum);
  if (errnum != EBADF) return error;
  // from_errno would give EBADF kind Other; only the kind changes here, and the system's text is
  // kept.
  return Error::io(ErrorKind::PermissionDenied, error.root_message());
}

Result<void> write_at(int fd, std::string_view bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return write_error_from_errno(errno);
    if (n == 0) return Error::io(ErrorKind::WriteZero, "failed to write whole buffer");
    // If 60 of 100 bytes at offset 0 were taken, the next round writes the other 40 at offset 60.
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return ok();
}

Result<void> rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    // errno is read before the arguments of context are evaluated, so path_display cannot disturb
    // it.
    return Error::from_errno(errno).context("rename(" + path_display(from) + ", " +
                                            path_display(to) + ")");
  }
  return ok();
}

void remove_partial_file(const std::filesystem::path& path) {
  std::error_code ec;
  // A file that is already gone leaves ec clear, so nothing is logged for it.
  std::filesystem::remove(path, ec);
  if (ec) {
    logging::warn_uncounted(kLogTarget, "could not remove the partial file " + path_display(path) +
                                            ": " + ec.message());
  }
}

}  // namespace corvel
