/*
 * Starts a child with posix_spawnp and collects its exit code and, on request, its standard error.
 * run_child first records what the child must do before it runs the program (change folder,
 * replace descriptors), then spawns, drains the pipe to its end, and only then reaps the child. Fd
 * and FileActions release their resources on every early return.
 */
#include "converters/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "system/signal_cleanup.h"
#include "text/escaped_text.h"

extern char** environ;

namespace cli {

using corvel::Error;
using corvel::Result;

namespace {

// Sole owner of one descriptor, with -1 for none; copying is disabled because two owners would
// close the same number twice.
class Fd {
 public:
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Remembers whether init succeeded, since only an initialised object may be destroyed. Check ok()
// before using get().
class FileActions {
 public:
  FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

}  // namespace

std::string quoted_command_line(const std::string& program, const std::vector<std::string>& args) {
  std::string out = corvel::quote_for_message(program);
  for (const std::string& a : args) {
    out += ' ';
    out += corvel::quote_for_message(a);
  }
  return out;
}

Result<ChildExit> run_child(const std::string& program, const std::vector<std::string>& args,
                            const ChildOptions& options) {
  // Built once for all error messages; it is never executed. Folder "/tmp/x" and program "gs" with
  // "-q" give: /tmp/x$ "gs" "-q".
  const std::string shown = options.folder.string() + "$ " + quoted_command_line(program, args);
  const auto spawn_error = [&](int errnum) {
    return Error::from_errno(errnum).context("Spawning " + shown);
  };

  FileActions actions;
  if (!actions.ok()) return spawn_error(ENOMEM);
  if (int rc = posix_spawn_file_actions_addchdir_np(actions.get(), options.folder.c_str());
      rc != 0) {
    return spawn_error(rc);
  }
  if (options.null_stdin) {
    if (int rc = posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
        rc != 0) {
      return spawn_error(rc);
    }
  }
  // Both ends close on exec: the child keeps only the copy made on its fd 2,
  // and no other child started meanwhile inherits the pipe.
  Fd read_end;
  Fd write_end;
  if (options.capture_stderr) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return spawn_error(errno);
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    if (int rc = posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), 2); rc != 0) {
      return spawn_error(rc);
    }
  }

  std::vector<char*> argv;
  // Two more than the arguments: the program name in front and the null pointer that ends the
  // list.
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  if (int rc = posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
      rc != 0) {
    return spawn_error(rc);
  }
  // Our copy of the write end must go before the read loop: while it is open, read would never
  // report end of file and the loop would hang.
  write_end.reset();
  const ChildGuard guard(pid);

  ChildExit exit;
  int read_errno = 0;
  if (options.capture_stderr) {
    char buf[8192];
    for (;;) {
      const ssize_t n = ::read(read_end.get(), buf, sizeof buf);
      if (n > 0) {
        // Past the limit the room is 0 and the loop still reads. With 1,048,000 bytes kept, room
        // is 576, so a full 8192-byte read adds only 576.
        const auto room = kMaxCapturedStderr - exit.captured_stderr.size();
        exit.captured_stderr.append(buf, std::min(static_cast<std::size_t>(n), room));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // Held back until the child has been reaped, so a failed read leaves no zombie.
      if (n < 0) read_errno = errno;
      break;
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Error::from_errno(errno).context("Waiting for " + shown);
  }
  if (read_errno != 0) return Error::from_errno(read_errno).context("Waiting for " + shown);
  // A child killed by signal 9 gives 137.
  exit.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exit;
}

}  // namespace cli
