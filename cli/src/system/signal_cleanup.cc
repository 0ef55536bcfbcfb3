#include "system/signal_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

namespace cli {
namespace {

// The handler may only make async-signal-safe calls: no allocation, no
// stdio, no std::filesystem. The guards therefore register into a fixed
// table of slots, and the folder removal below walks directories with the
// raw getdents64 call.

enum class Kind : int { File, Folder, Child };

constexpr std::size_t kSlots = 64;
constexpr std::size_t kPathBytes = 4096;
// Folders deeper than this are not walked; the run folders hold one level
// of per-angle folders.
constexpr int kMaxDepth = 8;
// A child still writing into a folder can refill it while it is walked.
constexpr int kRemoveTries = 4;

enum SlotState : int { kFree = 0, kFilling = 1, kActive = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  Kind kind = Kind::File;
  pid_t pid = 0;
  char path[kPathBytes] = {};
};

std::array<Slot, kSlots> slots;
std::atomic<bool> cleaning{false};

constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// A slot holding `path` (or `pid`); none when the table is full or the path
// too long, in which case the guard does nothing.
Slot* claim(Kind kind, const char* path, pid_t pid) {
  const std::size_t length = path != nullptr ? std::strlen(path) : 0;
  if (length >= kPathBytes) return nullptr;
  for (Slot& slot : slots) {
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    slot.kind = kind;
    slot.pid = pid;
    if (path != nullptr) std::memcpy(slot.path, path, length + 1);
    slot.state.store(kActive);
    return &slot;
  }
  return nullptr;
}

void release(void* slot) {
  if (slot != nullptr) static_cast<Slot*>(slot)->state.store(kFree);
}

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

bool is_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes everything inside the folder open as `dir`.
void empty_folder(int dir, int depth) {
  alignas(8) char buffer[4096];
  for (;;) {
    const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
    if (n <= 0) return;
    for (long at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (is_dot(name)) continue;
      if (entry->d_type != DT_DIR && unlinkat(dir, name, 0) == 0) continue;
      if (depth >= kMaxDepth) continue;
      const int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      empty_folder(sub, depth + 1);
      close(sub);
      unlinkat(dir, name, AT_REMOVEDIR);
    }
  }
}

void remove_folder(const char* path) {
  for (int attempt = 0; attempt < kRemoveTries; ++attempt) {
    const int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    empty_folder(dir, 0);
    close(dir);
    if (rmdir(path) == 0) return;
  }
}

void clean_up() {
  for (Slot& slot : slots) {
    if (slot.state.load() == kActive && slot.kind == Kind::Child) kill(slot.pid, SIGTERM);
  }
  for (Slot& slot : slots) {
    if (slot.state.load() != kActive) continue;
    if (slot.kind == Kind::File) unlink(slot.path);
    if (slot.kind == Kind::Folder) remove_folder(slot.path);
  }
}

extern "C" void on_signal(int sig) {
  const int saved_errno = errno;
  if (!cleaning.exchange(true)) {
    clean_up();
    // The default action ends the program with the signal's status once the
    // handler returns and the signal is no longer blocked.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
  }
  errno = saved_errno;
}

}  // namespace

void install_signal_cleanup() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kSignals) {
    struct sigaction old {};
    // A signal the caller ignores (nohup, a shell's background job) stays
    // ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

PartialFile::PartialFile(const std::filesystem::path& path)
    : slot_(claim(Kind::File, path.c_str(), 0)) {}
PartialFile::~PartialFile() { release(slot_); }

TempFolderGuard::TempFolderGuard(const std::filesystem::path& path)
    : slot_(claim(Kind::Folder, path.c_str(), 0)) {}
TempFolderGuard::~TempFolderGuard() { release(slot_); }

ChildGuard::ChildGuard(pid_t pid) : slot_(claim(Kind::Child, nullptr, pid)) {}
ChildGuard::~ChildGuard() { release(slot_); }

}  // namespace cli
