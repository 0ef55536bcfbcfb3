/*
 * Starts the tavelkin binary with posix_spawn and reports how it ended. run_tavelkin gives it
 * files for standard input, output and error, waits, and reads the files back; with files in place
 * of pipes, long output cannot block the program. start_tavelkin returns while the program runs,
 * and its caller has to collect it, as wait_for_signal does, or it stays a zombie.
 */
#include "run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/test_paths.h"

namespace cli::testing {
namespace {

// The pointers lead into `texts`, which must stay alive and unchanged while they are in use. The
// null at the end marks the end of the list for the new program.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::filesystem::path TempDir::write(const std::string& name, const std::string& text,
                                     bool executable) const {
  std::filesystem::path file = path() / name;
  std::ofstream(file, std::ios::binary) << text;
  if (executable) {
    std::filesystem::permissions(file, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
  }
  return file;
}

std::string read_file(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

namespace {

pid_t spawn(const std::vector<std::string>& args, const RunOptions& options,
            const std::filesystem::path& in, const std::filesystem::path& out,
            const std::filesystem::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The actions run in the order they were added. The folder changes after the three files are
  // opened, so a relative stdout_path counts from the test's folder and not from options.cwd.
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  const std::string program = corvel::testing::tavelkin_binary();
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = options.env;
  std::vector<char*> argv = c_strings(argv_texts);
  std::vector<char*> envp = c_strings(env_texts);

  pid_t pid = 0;
  // posix_spawn takes the path as it is, without a search through PATH, and returns an error
  // number instead of setting errno.
  int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

// The wait status; a program killed at the deadline shows as killed.
int wait_with_timeout(pid_t pid, int timeout_seconds) {
  int status = 0;
  if (timeout_seconds <= 0) {
    waitpid(pid, &status, 0);
    return status;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  // waitpid with WNOHANG gives 0 while the program still runs. After the kill, the second waitpid
  // blocks until the process is gone and collects it; a program that ended by itself just before
  // the kill keeps its own status.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

}  // namespace

RunResult run_tavelkin(const std::vector<std::string>& args, const RunOptions& options) {
  TempDir io;
  const std::filesystem::path in = io.write("stdin", options.stdin_text);
  const std::filesystem::path out =
      options.stdout_path.empty() ? io.path() / "stdout" : options.stdout_path;
  const std::filesystem::path err = io.path() / "stderr";
  const pid_t pid = spawn(args, options, in, out, err);
  const int status = wait_with_timeout(pid, options.timeout_seconds);

  RunResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (options.stdout_path.empty()) result.out = read_file(out);
  result.err = read_file(err);
  return result;
}

pid_t start_tavelkin(const std::vector<std::string>& args, const RunOptions& options) {
  const std::filesystem::path out =
      options.stdout_path.empty() ? std::filesystem::path("/dev/null") : options.stdout_path;
  return spawn(args, options, "/dev/null", out, "/dev/null");
}

int wait_for_signal(pid_t pid) {
  int status = 0;
  // A signal caught by the test process can interrupt the wait, which is then begun again. Other
  // errors, such as a pid that is not a child, give -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace cli::testing
