#include "impose/file_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "run_program.h"
#include "support/test_paths.h"

namespace cli {
namespace {

// A PDF file by its header where the program's reader finds one, a JDF file by
// its root element, whatever comes before it; names play no part.
TEST(FileKind, ToldByContent) {
  // The reader finds "%PDF-" only when it lies whole in its first 4096 bytes.
  const std::string junk_2000(2000, 'x');
  const std::string junk_4091(4091, 'x');
  const std::string junk_4092(4092, 'x');
  struct Case {
    const char* name;
    std::string head;
    FileKind kind;
  };
  const Case cases[] = {
      {"PDF header", "%PDF-1.7\n%\xE2\xE3\n1 0 obj", FileKind::Pdf},
      {"2,000 junk bytes before the header", junk_2000 + "%PDF-1.4", FileKind::Pdf},
      {"header at the last place the reader looks", junk_4091 + "%PDF-1.4", FileKind::Pdf},
      {"header one byte further", junk_4092 + "%PDF-1.4", FileKind::Other},
      {"header cut short", junk_2000 + "%PDF", FileKind::Other},
      {"JDF after a declaration", "<?xml version=\"1.0\"?>\n<JDF ID=\"Cut a.pdf\">", FileKind::Jdf},
      {"JDF alone, self-closed", "<JDF/>", FileKind::Jdf},
      {"byte order mark", "\xEF\xBB\xBF<JDF Type=\"Cutting\">", FileKind::Jdf},
      {"comments, instructions and a document type",
       "<!-- a > b --><?pi x?>\r\n<!DOCTYPE JDF [<!ENTITY gt '>'>]>\t<jdf:JDF xmlns:jdf=\"x\">",
       FileKind::Jdf},
      {"UTF-16 little-endian", std::string("\xFF\xFE<\0J\0D\0F\0>\0", 12), FileKind::Jdf},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0<\0J\0D\0F\0 ", 12), FileKind::Jdf},
      {"another root", "<?xml version=\"1.0\"?><JMF><JDF/></JMF>", FileKind::Other},
      {"a longer name", "<JDFx>", FileKind::Other},
      {"name cut short", "<JDF", FileKind::Other},
      {"comment not closed", "<!-- <JDF>", FileKind::Other},
      {"text before the root", "cut <JDF>", FileKind::Other},
      {"an earlier manifest", "{\n  \"tavelkinManifestVersion\": [\n    1,\n    1\n  ]",
       FileKind::Manifest},
      {"a manifest quoting a PDF header",
       "{\"tavelkinManifestVersion\": [1, 1], \"errors\": [\"Reading %PDF-1.7.pdf\"]",
       FileKind::Manifest},
      {"other JSON", "{\"errors\": [], \"tavelkinManifestVersion\": [1, 1]}", FileKind::Other},
      {"empty", "", FileKind::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_kind(c.head), c.kind);
  }
}

// The program's own JDF file is one, read from disk; a name with nothing
// there is no file of either kind.
TEST(FileKind, ReadFromAFile) {
  const std::string jdf = corvel::testing::project_path("cli/tests/data") + "/cutting.jdf";
  auto kind = read_file_kind(jdf);
  ASSERT_TRUE(kind.has_value()) << kind.error().render();
  EXPECT_EQ(*kind, FileKind::Jdf);
  testing::TempDir dir;
  kind = read_file_kind(dir.path() / "none.pdf");
  ASSERT_TRUE(kind.has_value()) << kind.error().render();
  EXPECT_EQ(*kind, FileKind::Other);
}

}  // namespace
}  // namespace cli
