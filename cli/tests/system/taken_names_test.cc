#include "system/taken_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_program.h"
#include "system/replace_file.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Whether a name is taken reads the same before the folder is listed and
// after: a file, a link to nothing and a folder are taken, other names
// free; a folder that is not there, or is a file, takes no name.
TEST(TakenNames, AsTheSystemTellsNameByName) {
  testing::TempDir dir;
  for (int i = 0; i < 30; i += 2) dir.write("f" + std::to_string(i) + ".pdf", "x");
  fs::create_symlink("nowhere", dir.path() / "f23.pdf");
  fs::create_directory(dir.path() / "f25.pdf");
  TakenNames names;
  // Twice the names asked singly: the later half is answered by the listing.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < static_cast<int>(TakenNames::kAskedSingly); ++i) {
      const fs::path path = dir.path() / ("f" + std::to_string(i + round * 14) + ".pdf");
      SCOPED_TRACE(path.filename().string());
      EXPECT_EQ(names.taken(path), path_is_taken(path));
      EXPECT_EQ(names.taken(path), i % 2 == 0 || i + round * 14 == 23 || i + round * 14 == 25);
    }
  }
  for (const char* missing : {"none/f0.pdf", "f0.pdf/f0.pdf"}) {
    for (std::size_t i = 0; i <= TakenNames::kAskedSingly; ++i) {
      EXPECT_FALSE(names.taken(dir.path() / missing)) << missing;
    }
  }
}

}  // namespace
}  // namespace cli
