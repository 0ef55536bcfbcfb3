#include "system/signal_cleanup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "run_program.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// A child process guards a partial file and a folder two levels deep, says
// it is ready and blocks on a pipe; the signal sent to it removes both and
// ends it with that signal. Files outside the guards stay.
TEST(SignalCleanup, RemovesGuardedFilesAndFoldersThenEndsBySignal) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    testing::TempDir dir;
    const fs::path partial = dir.write("out-abc.pdf", "%PDF-");
    const fs::path folder = dir.path() / "tavelkin.run";
    fs::create_directories(folder / "rot0" / "deeper");
    std::ofstream(folder / "copy.pdf") << "x";
    std::ofstream(folder / "rot0" / "page-1.png") << "x";
    std::ofstream(folder / "rot0" / "deeper" / "f") << "x";
    const fs::path kept = dir.write("book.pdf", "%PDF-");
    int ready[2];
    int block[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(block), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      install_signal_cleanup();
      const PartialFile file(partial);
      const TempFolderGuard guard(folder);
      char c = 'r';
      if (write(ready[1], &c, 1) != 1) _exit(2);
      while (read(block[0], &c, 1) != 0) {
      }
      _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(pid, sig);
    EXPECT_EQ(testing::wait_for_signal(pid), sig);
    for (int fd : {ready[0], ready[1], block[0], block[1]}) close(fd);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(kept));
  }
}

}  // namespace
}  // namespace cli
