#pragma once
// Runs the real tavelkin binary for integration tests, with a chosen
// environment, standard input and working folder, and captures its output.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace cli::testing {

struct RunResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::string> env;  // "NAME=value" entries; nothing else is passed
  std::string stdin_text;
  std::filesystem::path cwd;          // empty: the test's own
  std::filesystem::path stdout_path;  // empty: captured into RunResult::out
  // A run still going after this many seconds is killed and its status is
  // -1, so that a run that would hang fails its test instead; 0: no limit.
  int timeout_seconds = 0;
};

RunResult run_tavelkin(const std::vector<std::string>& args, const RunOptions& options = {});

// Starts the program without waiting for it; standard input and error are
// the null device, standard output `options.stdout_path` or the null device.
pid_t start_tavelkin(const std::vector<std::string>& args, const RunOptions& options);

// Waits for a started program: the signal that ended it, 0 when it exited.
int wait_for_signal(pid_t pid);

// A fresh folder under the system's temporary folder, removed when it dies.
class TempDir {
 public:
  const std::filesystem::path& path() const { return folder_.path(); }
  // Writes `text` to `name` inside the folder and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& text,
                              bool executable = false) const;

 private:
  corvel::testing::TempFolder folder_{"cli"};
};

std::string read_file(const std::filesystem::path& path);

}  // namespace cli::testing
