/*
 * Looks up what kind of file a path leads to and turns anything but a regular file into an error
 * worded for the user.
 */
#include "files/regular_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "text/path_display.h"

namespace corvel {
namespace {

// Called once a regular file is ruled out, so the last return covers only kinds not tested here.
std::string_view kind_of_file(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

}  // namespace

Result<void> require_regular_file(const std::filesystem::path& path) {
  // stat, not open: opening a named pipe waits for a writer.
  struct stat info {};
  // stat follows links, so a dangling link ends here as NotFound.
  if (::stat(path.c_str(), &info) != 0) return Error::from_errno(errno);
  if (S_ISREG(info.st_mode)) return ok();
  return Error::io(ErrorKind::InvalidInput, path_display(path) + " is " +
                                                std::string(kind_of_file(info.st_mode)) +
                                                ", not a regular file");
}

}  // namespace corvel
