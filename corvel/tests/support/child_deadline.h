#pragma once
// Runs a part of a test in a child process under a deadline, for code that
// would loop for ever if one of its limits went missing: the loop then
// fails the test instead of hanging it. The deadline is a safety net for
// that case only, never a measurement; a busy machine is far inside it.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace corvel::testing {

// What `body` returned in the child, or nothing when the child did not end
// within `deadline` (it is then killed) or ended without finishing.
inline std::optional<std::string> run_in_child(
    const std::function<std::string()>& body,
    std::chrono::seconds deadline = std::chrono::seconds(30)) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    close(fds[0]);
    const std::string out = body();
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) _exit(2);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  const auto end = std::chrono::steady_clock::now() + deadline;
  bool open = true;
  while (open && std::chrono::steady_clock::now() < end) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    if (n == 0) open = false;
  }
  close(fds[0]);
  if (open) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (open || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

}  // namespace corvel::testing
