#pragma once
// The ways another program changes an input while it is in use: cut short,
// rewritten in place at the same size with its modification time set back,
// grown, and replaced by a new file under its name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/read_file.h"

namespace corvel::testing {

// Sets the file's modification time back to `when`, again until its status
// change time moves on from `before` (the clock behind it is coarse).
inline void restore_mtime(const std::filesystem::path& path, const timespec& when,
                          const timespec& before) {
  for (int tries = 0; tries < 200; ++tries) {
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    if (info.st_ctim.tv_sec != before.tv_sec || info.st_ctim.tv_nsec != before.tv_nsec) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  FAIL() << "the status change time never moved";
}

inline void write_changed(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct InputChange {
  const char* name;
  std::function<void(const std::filesystem::path&)> apply;
};

inline std::vector<InputChange> input_changes() {
  return {
      {"cut short",
       [](const std::filesystem::path& path) {
         std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
       }},
      // One byte in the middle, written in place: the same size, and the
      // same modification time as before.
      {"rewritten in place, same size and time",
       [](const std::filesystem::path& path) {
         struct stat info {};
         ASSERT_EQ(::stat(path.c_str(), &info), 0);
         std::string changed = read_file(path);
         ASSERT_FALSE(changed.empty());
         char& middle = changed[changed.size() / 2];
         middle = static_cast<char>(middle ^ 0x55);
         write_changed(path, changed);
         restore_mtime(path, info.st_mtim, info.st_ctim);
       }},
      {"grown",
       [](const std::filesystem::path& path) { write_changed(path, read_file(path) + "%more\n"); }},
      // A new file under the name: the open file still holds what was
      // read, but its status changed as it lost its name, and a change of
      // status is not told apart from a change of bytes.
      {"replaced under its name",
       [](const std::filesystem::path& path) {
         const std::filesystem::path other = path.string() + ".new";
         write_changed(other, "%PDF-1.4\nnot the book\n");
         std::filesystem::rename(other, path);
       }},
  };
}

}  // namespace corvel::testing
