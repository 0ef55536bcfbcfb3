/*
 * Tests a file's parent folder with system calls and folds each way it can fail into one errno
 * value, from which a single error message is built at the end.
 */
#include "impose/target_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "text/path_display.h"

namespace cli {

corvel::Result<void> require_writable_folder(const std::filesystem::path& shown,
                                             const std::filesystem::path& file,
                                             std::string_view role) {
  const std::filesystem::path folder = file.parent_path();
  // A bare name such as "a.pdf" has an empty parent, and stat on "" fails, so "." is tested
  // instead.
  const std::filesystem::path checked = folder.empty() ? std::filesystem::path(".") : folder;
  struct stat st {};
  int err = 0;
  if (::stat(checked.c_str(), &st) != 0) {
    err = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    // stat succeeded, so errno says nothing here and the cause is set by hand.
    err = ENOTDIR;
  } else if (::faccessat(AT_FDCWD, checked.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    // AT_EACCESS tests the effective user and group, the ones that creating a file goes by.
    err = errno;
  } else {
    return corvel::ok();
  }
  const std::string where = folder.empty() ? "the working folder" : corvel::path_display(folder);
  return corvel::Error::from_errno(err).context("Not writing " + corvel::path_display(shown) +
                                                ": " + std::string(role) +
                                                " cannot be written in " + where);
}

}  // namespace cli
