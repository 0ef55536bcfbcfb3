/*
 * Checks that require_regular_file accepts regular files, directly or through a link, and refuses
 * other kinds with a message that says what was found. The special files are made in a temporary
 * folder, apart from /dev/null. A missing path is a different failure and keeps the system's own
 * error text.
 */
#include "files/regular_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace corvel {
namespace {

namespace fs = std::filesystem;

class RegularFile : public ::testing::Test {
 protected:
  const testing::TempFolder folder_{"regular_file"};
  const fs::path& dir_ = folder_.path();
};

TEST_F(RegularFile, AFileOrALinkToOneIsAccepted) {
  std::ofstream(dir_ / "a.pdf") << "%PDF";
  fs::create_symlink(dir_ / "a.pdf", dir_ / "link.pdf");
  EXPECT_TRUE(require_regular_file(dir_ / "a.pdf").has_value());
  EXPECT_TRUE(require_regular_file(dir_ / "link.pdf").has_value());
}

TEST_F(RegularFile, EveryOtherKindIsRefusedByName) {
  // Nothing opens this pipe for writing, so a check that opened it for reading in the usual
  // blocking way would hang here.
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder");
  // A link is judged by what it leads to, yet the message names the link's own path.
  fs::create_symlink(dir_ / "pipe", dir_ / "link-to-pipe");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir_ / "sock").string();
  // sun_path is a fixed array and strcpy checks no length. The strict comparison leaves room for
  // the closing zero.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  // Binding is what creates the socket file at the path; there is no need to listen on it.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    fs::path path;
    const char* kind;
  };
  for (const Case& c : {Case{dir_ / "pipe", "a named pipe"}, Case{dir_ / "folder", "a folder"},
                        Case{dir_ / "link-to-pipe", "a named pipe"},
                        Case{dir_ / "sock", "a socket"},
                        Case{"/dev/null", "a character device"}}) {
    SCOPED_TRACE(c.path.string());
    auto checked = require_regular_file(c.path);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().render(),
              c.path.string() + " is " + c.kind + ", not a regular file");
    EXPECT_EQ(checked.error().kind(), ErrorKind::InvalidInput);
  }
  ::close(sock);
}

TEST_F(RegularFile, AMissingFileGivesTheSystemsError) {
  auto checked = require_regular_file(dir_ / "gone.pdf");
  ASSERT_FALSE(checked.has_value());
  // Unlike the refusals, this text doesn't contain the path.
  EXPECT_EQ(checked.error().render(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace corvel
