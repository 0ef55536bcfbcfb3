// Inherited page attributes, page-node mutation and the cache sweep.

#include "pdf/pages/page_attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logging/log.h"
#include "pdf/pages/mutate_pages.h"
#include "pdf/pages/page_walk.h"
#include "support/page_tree_file.h"
#include "support/pdf_builder.h"
#include "support/small_document.h"

namespace corvel::pdf {
namespace {

using testing::flat;

// 1 catalog, 2 root /Pages (MediaBox direct, Resources by reference 9),
// 3 middle node (/Rotate 90, /TrimBox), 4 and 5 pages under 3, 6 page
// under the root. 9 = resources.
cos::Document tree() {
  cos::testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2,
           "<< /Type /Pages /Count 3 /Kids [3 0 R 6 0 R] /MediaBox [0 0 612 792] "
           "/Resources 9 0 R >>");
  b.object(3, "<< /Type /Pages /Count 2 /Kids [4 0 R 5 0 R] /Parent 2 0 R /Rotate 90 "
              "/TrimBox [1 1 2 2] >>");
  // The two entries behave differently. The page's own /Resources, though its /Font is empty,
  // hides the root's 9 0 R, while the null /Rotate hides nothing and lets the 90 of node 3
  // through.
  b.object(4, "<< /Type /Page /Parent 3 0 R /Resources << /Font << >> >> /Rotate null >>");
  b.object(5, "<< /Type /Page /Parent 3 0 R >>");
  b.object(6, "<< /Type /Page /Parent 2 0 R >>");
  b.object(9, "<< /ColorSpace << /CS0 /DeviceRGB >> >>");
  return cos::testing::opened(b);
}

// The index counts pages from 0 in tree order, so 0, 1 and 2 give objects 4, 5 and 6. The returned
// stack runs from the root at [0] to the page's own dictionary at the end.
AncestorStack stack_of(cos::Document& doc, std::uint64_t page) {
  auto pages = get_pages(doc, {page});
  // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and do not
  // compile in a function that returns one. The index must therefore name a page of the tree, as
  // the next line reads the first entry in any case.
  EXPECT_TRUE(pages.has_value() && pages->size() == 1);
  return (*pages)[0].ancestors;
}

TEST(PageAttributes, Inheritable) {
  for (std::string_view key : {"Rotate", "CropBox", "MediaBox", "Resources"}) {
    EXPECT_TRUE(is_inheritable(key)) << key;
  }
  for (std::string_view key : {"rotate", "Resource", "TrimBox", "Annots", ""}) {
    EXPECT_FALSE(is_inheritable(key)) << key;
  }
}

TEST(PageAttributes, Reading) {
  cos::Document doc = tree();
  const AncestorStack p4 = stack_of(doc, 0);
  const AncestorStack p5 = stack_of(doc, 1);
  const AncestorStack p6 = stack_of(doc, 2);
  struct Case {
    const AncestorStack* stack;
    std::string key;
    std::string object;  // get_page_attribute<Object>
    std::string raw;     // get_raw_page_attribute
  };
  const std::vector<Case> cases = {
      {&p5, "MediaBox", "[0 0 612 792]", "[0 0 612 792]"},
      {&p6, "MediaBox", "[0 0 612 792]", "[0 0 612 792]"},
      {&p5, "TrimBox", "null", "null"},  // not inherited from the middle node
      {&p5, "Rotate", "90", "90"},
      {&p4, "Rotate", "90", "90"},       // a stored null is no value: the parent's answers
      {&p6, "Rotate", "null", "null"},
      {&p5, "Resources", "9 0 R", "9 0 R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Without a type argument the result is a plain object and a reference stays a reference,
    // which is why /Resources is expected as 9 0 R here and as the dictionary behind it further
    // down.
    auto value = get_page_attribute(doc, *c.stack, c.key);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(flat(value->fmt_display()), c.object);
    EXPECT_EQ(flat(get_raw_page_attribute(*c.stack, c.key).fmt_display()), c.raw);
  }
  // Typed forms fetch the reference; one dictionary answers the whole path.
  auto resources = get_page_attribute<cos::Dictionary>(doc, p5, {"Resources"});
  ASSERT_TRUE(resources.has_value());
  EXPECT_TRUE(resources->contains("ColorSpace"));
  // Page 4 has its own /Resources with just a /Font, so the path ends in null although object 9
  // has a /ColorSpace: the nearest dictionary is used whole and is not merged with those above.
  auto color_space = get_page_attribute<cos::Dictionary>(doc, p4, {"Resources", "ColorSpace"});
  ASSERT_FALSE(color_space.has_value());
  EXPECT_EQ(color_space.error().render(),
            "Type mismatch. Expected corvel::cos::dictionary::Dictionary, found null.");
  logging::CaptureSink log(logging::Level::Warn);
  // No node above page 6 has a /Rotate. A typed read reports that through the returned error and
  // logs nothing, so a caller with a default must handle the error itself.
  auto rotate = get_page_attribute<std::uint32_t>(doc, p6, {"Rotate"});
  ASSERT_FALSE(rotate.has_value());
  EXPECT_EQ(rotate.error().render(), "Type mismatch. Expected u32, found null.");
  EXPECT_TRUE(log.records().empty());
}

TEST(PageAttributes, MutatingCopiesInheritedValuesDown) {
  cos::MutateOptions update_indirect;
  update_indirect.update = true;
  update_indirect.indirect = true;
  auto widen = [](cos::Document&, cos::Object& value) -> Result<void> {
    (*value.as_array())[2] = cos::Object::number(700);
    return ok();
  };
  // With indirect: the inherited array becomes one new object.
  cos::Document doc = tree();
  AncestorStack p6 = stack_of(doc, 2);
  // Read before the change, because the new object takes the next free number. Later steps reuse
  // this value on the same document, so their order matters.
  const std::uint32_t before = doc.next_object_number();
  ASSERT_TRUE(mutate_page_attribute(doc, p6, {"MediaBox"}, update_indirect, widen).has_value());
  EXPECT_EQ(doc.next_object_number(), before + 1);
  EXPECT_EQ(flat(p6.page().get("MediaBox")->fmt_display()), std::to_string(before) + " 0 R");
  EXPECT_EQ(flat(doc.get_object(cos::Id{before, 0})->fmt_display()), "[0 0 700 792]");
  // p6[0] is the root in the same stack. Its box stays 612 wide, so the value was copied to the
  // page before it was changed.
  EXPECT_EQ(flat(p6[0].get("MediaBox")->fmt_display()), "[0 0 612 792]");

  // Without: the page gets the changed array itself.
  AncestorStack p5 = stack_of(doc, 1);
  ASSERT_TRUE(mutate_page_attribute(doc, p5, {"MediaBox"}, {}, widen).has_value());
  EXPECT_EQ(flat(p5.page().get("MediaBox")->fmt_display()), "[0 0 700 792]");
  EXPECT_EQ(doc.next_object_number(), before + 1);

  // A reference is shared: the change reaches the object every page uses.
  ASSERT_TRUE(mutate_page_attribute(doc, p5, {"Resources", "ColorSpace", "CS0"}, {},
                                    [](cos::Document&, cos::Object& v) -> Result<void> {
                                      v = cos::Object::name("DeviceGray");
                                      return ok();
                                    })
                  .has_value());
  // Page 5 had no /Resources of its own. It now holds the inherited reference, not a copy of the
  // dictionary, so the change shows in object 9.
  EXPECT_EQ(flat(p5.page().get("Resources")->fmt_display()), "9 0 R");
  EXPECT_NE(doc.get_object(cos::Id{9, 0})->fmt_display().find("DeviceGray"), std::string::npos);

  // Not inherited, not on the page: without create nothing runs.
  bool ran = false;
  // Node 3 above page 5 does have a /TrimBox, yet it is not taken. The call still succeeds, so the
  // result does not tell a caller whether its function ran.
  ASSERT_TRUE(mutate_page_attribute(doc, p5, {"TrimBox"}, {},
                                    [&](cos::Document&, cos::Object&) -> Result<void> {
                                      ran = true;
                                      return ok();
                                    })
                  .has_value());
  EXPECT_FALSE(ran);
}

TEST(MutatePages, RunsOncePerPageAndWritesBack) {
  cos::Document doc = tree();
  std::vector<std::size_t> depths;
  auto mark = [&](cos::Document&, AncestorStack& stack) -> Result<void> {
    // The size counts the root and the page: root, node 3 and page make 3 for pages 4 and 5, root
    // and page make 2 for page 6.
    depths.push_back(stack.size());
    stack.page_mut().set("Seen", cos::Object::boolean(true));
    return ok();
  };
  ASSERT_TRUE(mutate_pages(doc, {}, mark).has_value());
  EXPECT_EQ(depths, (std::vector<std::size_t>{3, 3, 2}));
  for (std::uint32_t page : {4u, 5u, 6u}) {
    EXPECT_NE(doc.get_object(cos::Id{page, 0})->fmt_display().find("/Seen true"),
              std::string::npos);
  }
  // An unchanged page is not marked modified.
  cos::Document clean = tree();
  ASSERT_TRUE(mutate_pages(clean, {}, [](cos::Document&, AncestorStack&) -> Result<void> {
                return ok();
              }).has_value());
  EXPECT_FALSE(clean.is_modified());
}

TEST(MutatePages, FailureKeepsEarlierPagesOnly) {
  cos::Document doc = tree();
  int calls = 0;
  auto mutate = [&](cos::Document&, AncestorStack& stack) -> Result<void> {
    stack.page_mut().set("Seen", cos::Object::boolean(true));
    // Fails on the second call, which is page 5; page 6 is then not visited and calls stays at 2.
    if (++calls == 2) return Error::msg("third time");
    return ok();
  };
  auto result = mutate_pages(doc, {}, mutate);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().render(), "third time");
  // Write-back goes page by page, with no rollback: page 4 keeps its mark although the whole call
  // failed.
  EXPECT_NE(doc.get_object(cos::Id{4, 0})->fmt_display().find("/Seen"), std::string::npos);
  EXPECT_EQ(doc.get_object(cos::Id{5, 0})->fmt_display().find("/Seen"), std::string::npos);
  EXPECT_EQ(calls, 2);
}

TEST(MutatePages, BrokenTreesAreRefusedAfterAnErrorRecord) {
  struct Case {
    std::string name;
    std::string catalog;
    std::string pages;  // object 2
    std::string record;
  };
  const std::vector<Case> cases = {
      {"no pages", "<< /Type /Catalog >>", "null",
       "Expected page tree node to be indirect reference, not None"},
      {"direct kid", "<< /Type /Catalog /Pages 2 0 R >>", "<< /Kids [ << /A 1 >> ] >>",
       "Expected page tree node to be indirect reference, not "
       "Some(Dictionary(Dictionary({Name(InlineBytes(\"A\")): Number(1.0)})))"},
      {"missing kid", "<< /Type /Catalog /Pages 2 0 R >>", "<< /Kids [ 7 0 R ] >>",
       "Expected page tree node to be a dictionary, not null"},
      {"cycle", "<< /Type /Catalog /Pages 2 0 R >>", "<< /Kids [ 3 0 R ] >>",
       "Expected page tree node not to repeat one of its ancestors, not 2 0 R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cos::testing::PdfBuilder b;
    b.object(1, c.catalog);
    b.object(2, c.pages);
    // Object 3 points back to object 2 and is reached in the cycle case alone, where the walk goes
    // 2, 3 and then meets 2 again.
    b.object(3, "<< /Kids [ 2 0 R ] >>");
    cos::Document doc = cos::testing::opened(b);
    logging::CaptureSink log(logging::Level::Error);
    auto result = mutate_pages(doc, {}, [](cos::Document&, AncestorStack&) -> Result<void> {
      return ok();
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(log.messages(logging::Level::Error), std::vector<std::string>{c.record});
  }
}

TEST(MutatePages, DeepTreeIsRefusedWithoutRecursion) {
  // 1,100 nested /Pages nodes: refused at the depth limit, and 600 pass.
  for (std::uint32_t levels : {600u, 1100u}) {
    SCOPED_TRACE(levels);
    cos::testing::PdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 10 0 R >>");
    for (std::uint32_t i = 0; i < levels; ++i) {
      // Object 10 + i points to 11 + i, so the last node points to 10 + levels, the page. With 600
      // levels the nodes are 10 to 609 and the page is 610.
      b.object(10 + i, "<< /Kids [ " + std::to_string(11 + i) + " 0 R ] >>");
    }
    b.object(10 + levels, "<< /Type /Page >>");
    cos::Document doc = cos::testing::opened(b);
    logging::CaptureSink log(logging::Level::Error);
    int pages = 0;
    auto result = mutate_pages(doc, {}, [&](cos::Document&, AncestorStack&) -> Result<void> {
      ++pages;
      return ok();
    });
    if (levels == 600) {
      EXPECT_TRUE(result.has_value());
      EXPECT_EQ(pages, 1);
    } else {
      ASSERT_FALSE(result.has_value());
      // Objects 10 to 1033 fill the 1024 levels, so 1034 is the first node refused.
      EXPECT_EQ(log.messages(logging::Level::Error),
                std::vector<std::string>{
                    "Expected page tree to be at most 1024 levels deep, not to go on to 1034 0 R"});
    }
  }
}

TEST(MutatePages, RootThatIsNotADictionary) {
  cos::Document doc = cos::Document::new_document(1, 7);
  doc.set_trailer(cos::Dictionary{{cos::Name::from_bytes("Root"), cos::Object::number(7)}});
  // This refusal is logged as a warning, where the broken trees above log an error.
  logging::CaptureSink log(logging::Level::Warn);
  auto result = mutate_pages(doc, {}, [](cos::Document&, AncestorStack&) -> Result<void> {
    return ok();
  });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(log.messages(logging::Level::Warn),
            std::vector<std::string>{"Expected /Root to be a dictionary, not 7"});
}

TEST(CacheSweep, TrimAfterAMarkDropsWhatNobodyRead) {
  // A trim after a mark drops what nobody read in between, and keeps
  // what was read.
  cos::Document doc = tree();
  (void)doc.get_object(cos::Id{9, 0});
  (void)doc.get_object(cos::Id{4, 0});
  // Both calls take the same sweep object, and what they do differs by order: the first marks, the
  // second trims.
  cos::CacheSweep sweep = cos::CacheSweep::halfway(2);
  doc.sweep_cache(sweep);  // marks
  (void)doc.get_object(cos::Id{4, 0});
  doc.sweep_cache(sweep);  // trims
  // Objects 9 and 4 were both loaded, but 4 alone was read again after the mark, so 4 is the one
  // entry left.
  EXPECT_EQ(doc.cache().clean_count(), 1u);
}

}  // namespace
}  // namespace corvel::pdf
