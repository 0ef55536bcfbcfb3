/*
 * Turns an HTML string into a page on the user's screen. show_html_document is the entry that
 * chains the two steps: write_temporary_html yields the path of a finished, closed file, and
 * open_with_default_handler starts xdg-open on it and blocks until that process ends. System
 * errors become Error values where they occur, and each step runs only when the one before it
 * succeeded.
 */
#include "console/html_document.h"

#include <errno.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace cli {
namespace {

constexpr std::string_view kHtmlSuffix = ".html";
constexpr const char* kOpener = "xdg-open";

// A single write may take fewer bytes than asked, so the loop drops the written part and goes on
// with the rest; a signal before any byte was written means a plain retry.
corvel::Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return corvel::Error::from_errno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return corvel::ok();
}

// Returns the raw wait status, not an exit code: the caller must take it apart with the WIFEXITED
// family of macros.
corvel::Result<int> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return corvel::Error::from_errno(errno);
  }
  return status;
}

}  // namespace

corvel::Result<std::filesystem::path> write_temporary_html(std::string_view html) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) return corvel::Error::from_errno(ec.value());
  std::string name = (folder / (".tmpXXXXXX" + std::string(kHtmlSuffix))).string();
  // mkstemps overwrites the six X characters in place; the suffix length, 5, tells it where they
  // end. From here on `name` is the real path.
  int fd = ::mkstemps(name.data(), static_cast<int>(kHtmlSuffix.size()));
  if (fd < 0) return corvel::Error::from_errno(errno);
  corvel::Result<void> written = write_all(fd, html);
  // The descriptor is closed even after a failed write, but the earlier error wins.
  if (::close(fd) != 0 && written) written = corvel::Error::from_errno(errno);
  if (!written) {
    ::unlink(name.c_str());
    return std::move(written).error();
  }
  return std::filesystem::path(name);
}

corvel::Result<void> open_with_default_handler(const std::filesystem::path& path) {
  std::string opener = kOpener;
  std::string argument = path.string();
  std::vector<char*> argv{opener.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // Searched on PATH like a shell would, but without one: the path is passed
  // as one argument whatever characters it holds.
  int failed = ::posix_spawnp(&pid, kOpener, nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (failed != 0) {
    return corvel::Error::from_errno(failed).context("Starting " + opener + " to open " + argument);
  }
  corvel::Result<int> status = wait_for(pid);
  if (!status) return std::move(status).error().context("Waiting for " + opener);
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return corvel::ok();
  std::string how = WIFEXITED(*status)
                        ? "exited with status " + std::to_string(WEXITSTATUS(*status))
                        : "was ended by signal " + std::to_string(WTERMSIG(*status));
  return corvel::Error::msg(opener + " " + how).context("Opening " + argument);
}

corvel::Result<void> show_html_document(std::string_view html) {
  corvel::Result<std::filesystem::path> path = write_temporary_html(html);
  if (!path) return std::move(path).error();
  std::string line = "Opening " + path->string() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  corvel::Result<void> opened = open_with_default_handler(*path);
  // No browser took the page, so nothing will read it: it is not left behind.
  if (!opened) ::unlink(path->c_str());
  return opened;
}

}  // namespace cli
