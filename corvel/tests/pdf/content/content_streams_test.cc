// Content around a page's content and the merge of a page's content
// streams: stored bytes by size, /Contents in every shape it comes in, and
// decoded data (compressed bytes are never compared).

#include "pdf/content/content_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/pages/page_walk.h"
#include "support/page_tree_file.h"
#include "support/saved_pdf.h"

namespace corvel::pdf {
namespace {

using testing::flat;

using testing::decoded;

struct Built {
  cos::Document doc;
  std::vector<PageEntry> pages;
};

// Two pages with the given /Contents entries; objects 20 and 21 are the
// streams "A" and "B", 22 the array [20 0 R 21 0 R].
Built two_pages(const std::string& first, const std::string& second) {
  testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t p1 = file.reserve();
  const std::uint32_t p2 = file.reserve();
  while (file.reserve() < 19) {
  }
  file.set(20, "<< /Length 1 >>\nstream\nA\nendstream");
  file.set(21, "<< /Length 1 >>\nstream\nB\nendstream");
  file.set(22, "[20 0 R 21 0 R]");
  file.reserve();
  file.reserve();
  file.reserve();
  file.set(p1, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] " + first + " >>");
  file.set(p2, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] " + second + " >>");
  file.pages_node(root, {p1, p2}, "2");
  Built built{testing::open_bytes(file.finish(root)), {}};
  auto pages = get_pages(built.doc, {0, 1});
  EXPECT_TRUE(pages.has_value());
  built.pages = std::move(*pages);
  return built;
}

// The page's /Contents after the change, with each stream shown by its
// decoded data: "[q|A|Q]".
std::string contents_shown(const cos::Document& doc, const AncestorStack& stack) {
  const cos::Object* contents = stack.page().get("Contents");
  if (contents == nullptr || contents->as_array() == nullptr) return "not an array";
  std::string out = "[";
  for (const cos::Object& element : *contents->as_array()) {
    if (out.size() > 1) out += "|";
    out += element.as_ref() ? decoded(doc, *element.as_ref()) : "direct";
  }
  return out + "]";
}

TEST(ContentStreams, AddAroundEveryShapeOfContents) {
  struct Case {
    std::string contents;
    std::string prefix;
    std::string suffix;
    std::string shown;
  };
  for (const Case& c : {Case{"/Contents 20 0 R", "q", "Q", "[q|A|Q]"},
                        Case{"/Contents 22 0 R", "q", "", "[q|A|B]"},
                        Case{"/Contents [20 0 R 21 0 R]", "", "Q", "[A|B|Q]"},
                        Case{"", "q", "Q", "[q|Q]"},
                        Case{"", "", "", "[]"},
                        Case{"/Contents 99 0 R", "q", "", "[q]"},
                        Case{"/Contents 7", "", "Q", "[Q]"}}) {
    SCOPED_TRACE(c.contents);
    Built built = two_pages(c.contents, "/Contents 22 0 R");
    AncestorStack& stack = built.pages[0].ancestors;
    const std::uint32_t next = built.doc.next_object_number();
    ASSERT_TRUE(add_content_streams(built.doc, c.prefix, stack, c.suffix).has_value());
    EXPECT_EQ(contents_shown(built.doc, stack), c.shown);
    // The prefix takes the lower number.
    if (!c.prefix.empty() && !c.suffix.empty()) {
      EXPECT_EQ(*stack.page().get("Contents")->as_array()->items().front().as_ref(), (cos::Id{next, 0}));
    }
    // The shared array is never changed: the other page still sees A and B.
    EXPECT_EQ(flat(built.doc.get_object({22, 0})->fmt_display()), "[20 0 R 21 0 R]");
  }
}

TEST(ContentStreams, DirectStreamBecomesAnObjectOfItsOwn) {
  // A stream held in the page itself (a page built in memory) keeps its
  // content: it is stored as a new object that the list refers to, before
  // the prefix and suffix streams take their numbers.
  for (bool refs : {false, true}) {
    SCOPED_TRACE(refs ? "add_content_refs" : "add_content_streams");
    Built built = two_pages("", "");
    AncestorStack& stack = built.pages[0].ancestors;
    Result<cos::Stream> direct = new_content_stream("C");
    ASSERT_TRUE(direct.has_value());
    stack.page_mut().insert(cos::Name::from_bytes("Contents"),
                            cos::Object::from_stream(std::move(*direct)));
    const std::uint32_t next = built.doc.next_object_number();
    if (refs) {
      ASSERT_TRUE(add_content_refs(built.doc, cos::Id{20, 0}, stack, cos::Id{21, 0}).has_value());
      EXPECT_EQ(contents_shown(built.doc, stack), "[A|C|B]");
    } else {
      ASSERT_TRUE(add_content_streams(built.doc, "q", stack, "Q").has_value());
      EXPECT_EQ(contents_shown(built.doc, stack), "[q|C|Q]");
    }
    const cos::Array& list = *stack.page().get("Contents")->as_array();
    ASSERT_EQ(list.size(), 3u);
    const std::optional<cos::Id> stored = list.items()[1].as_ref();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, (cos::Id{next, 0}));
  }
}

TEST(ContentStreams, SharedArrayGathersNoPrefixes) {
  Built built = two_pages("/Contents 22 0 R", "/Contents 22 0 R");
  ASSERT_TRUE(add_content_streams(built.doc, "q 1 0 0 1 5 5 cm", built.pages[0].ancestors, "Q").has_value());
  ASSERT_TRUE(add_content_streams(built.doc, "q 2 0 0 2 0 0 cm", built.pages[1].ancestors, "Q").has_value());
  EXPECT_EQ(contents_shown(built.doc, built.pages[0].ancestors), "[q 1 0 0 1 5 5 cm|A|B|Q]");
  EXPECT_EQ(contents_shown(built.doc, built.pages[1].ancestors), "[q 2 0 0 2 0 0 cm|A|B|Q]");
}

TEST(ContentStreams, MergeContents) {
  struct Case {
    std::string contents;
    bool has_bytes;
    std::string merged;
  };
  for (const Case& c : {Case{"/Contents [20 0 R 21 0 R]", true, "A\nB"},
                        Case{"/Contents 22 0 R", true, "A\nB"}, Case{"/Contents 20 0 R", true, "A"},
                        Case{"", false, ""}, Case{"/Contents []", true, ""},
                        Case{"/Contents [20 0 R 98 0 R 21 0 R]", true, "A\nB"}}) {
    SCOPED_TRACE(c.contents);
    Built built = two_pages(c.contents, "");
    auto bytes = merge_contents(built.doc, built.pages[0].ancestors);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().render();
    EXPECT_EQ(!bytes->empty(), c.has_bytes);
    if (!c.has_bytes) continue;
    cos::Stream stream;
    stream.dictionary.insert(cos::Name::from_bytes("Filter"), cos::Object::name("FlateDecode"));
    stream.dictionary.insert(cos::Name::from_bytes("Length"), cos::Object::number(static_cast<double>(bytes->size())));
    stream.source = cos::StreamSource::in_memory(*bytes);
    EXPECT_EQ(decoded(built.doc, stream), c.merged);
  }
  Built number = two_pages("/Contents 3", "");
  auto refused = merge_contents(number.doc, number.pages[0].ancestors);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::InvalidData);
}

}  // namespace
}  // namespace corvel::pdf
