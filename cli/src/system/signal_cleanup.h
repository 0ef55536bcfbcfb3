#pragma once
// What a command leaves behind when Ctrl-C, SIGTERM, SIGHUP or a closed
// output pipe (SIGPIPE) ends it: nothing. While they live, the guards below
// name a file being written, a run's temporary folder and a running child
// process; on one of those signals the handler ends the children, removes
// the files and folders, and then lets the signal end the program with its
// usual status.

#include <sys/types.h>

#include <filesystem>

namespace cli {

// Installs the handler for SIGINT, SIGTERM, SIGHUP and SIGPIPE. Called once,
// before any thread starts.
void install_signal_cleanup();

// A file that is not complete while the guard lives: removed on a signal.
class PartialFile {
 public:
  explicit PartialFile(const std::filesystem::path& path);
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

 private:
  void* slot_;  // its entry in the handler's table, or none
};

// A temporary folder: removed with everything in it on a signal.
class TempFolderGuard {
 public:
  explicit TempFolderGuard(const std::filesystem::path& path);
  ~TempFolderGuard();
  TempFolderGuard(const TempFolderGuard&) = delete;
  TempFolderGuard& operator=(const TempFolderGuard&) = delete;

 private:
  void* slot_;  // its entry in the handler's table, or none
};

// A running child process: sent SIGTERM on a signal, so that it stops
// writing into the folders being removed.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid);
  ~ChildGuard();
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;

 private:
  void* slot_;  // its entry in the handler's table, or none
};

}  // namespace cli
