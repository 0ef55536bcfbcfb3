#pragma once
// Runs an outside program as a child process: no shell, the arguments as
// given, its own working folder (the parent never changes its own), and
// standard error optionally captured through a pipe that is drained while
// the child runs, so a chatty child never blocks on a full pipe.

#include <filesystem>
#include <string>
#include <vector>

#include "errors/result.h"

namespace cli {

// Standard error beyond this is read and dropped: the text only goes into
// messages, and a child must not grow our memory without bound.
inline constexpr std::size_t kMaxCapturedStderr = std::size_t{1} << 20;

struct ChildOptions {
  std::filesystem::path folder;  // the child's working folder
  bool null_stdin = false;       // the null device instead of ours
  bool capture_stderr = false;   // a pipe instead of ours
};

struct ChildExit {
  int exit_code = 0;  // 128 + the signal number for a child killed by a signal
  std::string captured_stderr;
};

// The program, then every argument, each in double quotes with quotes,
// backslashes and control characters escaped, separated by blanks.
std::string quoted_command_line(const std::string& program, const std::vector<std::string>& args);

// Starts `program` (searched on PATH when it has no slash) and waits for
// it. Fails with the start error under "Spawning <folder>$ <command line>"
// or the wait error under "Waiting for <folder>$ <command line>".
corvel::Result<ChildExit> run_child(const std::string& program,
                                    const std::vector<std::string>& args,
                                    const ChildOptions& options);

}  // namespace cli
