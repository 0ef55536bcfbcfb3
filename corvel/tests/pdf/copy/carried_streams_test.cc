// Streams copied from an input file into another document keep their data
// in the input until the copy is written: the written bytes are those of a
// copy whose data were loaded, a copy of a copy still reads the input, and
// an input changed before the copy is written refuses the save, naming the
// file, and leaves no file behind. Every written file is checked by qpdf.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pdf/copy/copy_pages.h"
#include "pdf/pages/new_document.h"
#include "pdf/pages/page_walk.h"
#include "pdf/xobject/import_pages.h"
#include "support/input_changes.h"
#include "support/page_tree_file.h"
#include "support/read_file.h"
#include "support/saved_pdf.h"
#include "support/tool_oracle.h"

namespace corvel::pdf {
namespace {

// Three numbered pages; page 1 has a thumbnail image whose /Length is an
// object of its own, page 2 one whose /Length is wrong (the data run to
// "endstream").
std::string carried_source() {
  testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  std::string samples;
  for (int i = 0; i < 3000; ++i) samples.push_back(static_cast<char>((i * 37 + 11) & 0xff));
  const std::uint32_t length = file.reserve();
  const std::uint32_t thumb =
      file.add("<< /Type /XObject /Subtype /Image /Width 10 /Height 100 /ColorSpace /DeviceRGB "
               "/BitsPerComponent 8 /Length " + testing::PageTreeFile::ref(length) +
               " >>\nstream\n" + samples + "\nendstream");
  file.set(length, std::to_string(samples.size()));
  const std::uint32_t wrong =
      file.add("<< /Type /XObject /Subtype /Image /Width 10 /Height 10 /ColorSpace /DeviceRGB "
               "/BitsPerComponent 8 /Length 20 >>\nstream\n" + samples.substr(0, 300) +
               "\nendstream");
  const std::string box = "/MediaBox [0 0 300 500] ";
  const std::vector<std::uint32_t> kids{
      file.page(root, 1, box + "/Thumb " + testing::PageTreeFile::ref(thumb)),
      file.page(root, 2, box + "/Thumb " + testing::PageTreeFile::ref(wrong)),
      file.page(root, 3, box)};
  file.pages_node(root, kids, "3");
  return file.finish(root);
}

// All pages in reverse into a new document.
cos::Document reversed(cos::Document& source) {
  auto ids = get_all_pages(source);
  EXPECT_TRUE(ids.has_value());
  auto dest = new_document(3);
  EXPECT_TRUE(dest.has_value());
  auto copied = copy_pages(*dest, source, ids ? *ids : std::vector<cos::Id>{}, {2, 1, 0}, nullptr);
  EXPECT_TRUE(copied.has_value()) << copied.error().render();
  return std::move(*dest);
}

// The pages as forms of a new document of one blank page.
cos::Document as_forms(cos::Document& source) {
  auto target = new_document(1);
  EXPECT_TRUE(target.has_value());
  auto pages = import_pages_as_xobjects(*target, source, nullptr);
  EXPECT_TRUE(pages.has_value()) << pages.error().render();
  return std::move(*target);
}

// How many of the document's streams have their data in another file.
int carried_count(const cos::Document& doc) {
  int count = 0;
  for (std::uint32_t n = 1; n < doc.next_object_number(); ++n) {
    auto object = doc.get_object(cos::Id{n, 0});
    if (object && object->as_stream() && object->as_stream()->source.as_elsewhere()) ++count;
  }
  return count;
}

using Build = std::function<cos::Document(cos::Document&)>;

TEST(CarriedStreams, WrittenAsIfLoaded) {
  const std::filesystem::path dir = testing::fresh_dir("carried");
  const std::filesystem::path input = dir / "input.pdf";
  testing::write_file(input, carried_source());
  struct Case {
    const char* name;
    Build build;
    int carried;  // streams whose data stay in the input
  };
  const std::vector<Case> cases{
      {"copied pages", reversed, 5},
      {"pages as forms", as_forms, 3},  // a form takes no thumbnail
      // A copy of a copy: the second copy reads the input too.
      {"copy of a copy",
       [](cos::Document& source) {
         cos::Document first = reversed(source);
         return reversed(first);
       },
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read from memory, the data are loaded: the bytes to match.
    cos::Document in_memory = testing::open_bytes(testing::read_file(input));
    auto loaded = cos::Document::serialize(c.build(in_memory));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().render();
    auto source = cos::Document::open(input);
    ASSERT_TRUE(source.has_value()) << source.error().render();
    cos::Document copy = c.build(*source);
    EXPECT_EQ(carried_count(copy), c.carried);
    const std::filesystem::path written =
        testing::save_checked(std::move(copy), "carried", std::string(c.name));
    EXPECT_TRUE(testing::read_file(written) == *loaded);
  }
}

TEST(CarriedStreams, ChangedInputRefusesTheSave) {
  const std::string original = carried_source();
  for (const testing::InputChange& c : testing::input_changes()) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = testing::fresh_dir("changed");
    const std::filesystem::path input = dir / "book.pdf";
    testing::write_file(input, original);
    auto source = cos::Document::open(input);
    ASSERT_TRUE(source.has_value()) << source.error().render();
    cos::Document copy = reversed(*source);
    c.apply(input);
    const std::filesystem::path output = dir / "out.pdf";
    auto saved = copy.save_as("\n", output);
    ASSERT_FALSE(saved.has_value());
    const std::string message = saved.error().render();
    EXPECT_NE(message.find(input.string() + " was changed while it was in use"), std::string::npos)
        << message;
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

}  // namespace
}  // namespace corvel::pdf
