// New documents and rebuilt page trees: layout, tree shapes and numbering,
// checked by qpdf on the saved files.

#include "pdf/pages/new_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/pages/page_tree_build.h"
#include "pdf/pages/page_walk.h"
#include "support/page_oracle.h"
#include "support/page_tree_file.h"
#include "support/saved_pdf.h"
#include "support/tool_oracle.h"

namespace corvel::pdf {
namespace {

using testing::flat;

// Reads generation 0 only. A failed lookup gives the error's text in place of the object, so a
// comparison fails with the reason in its message.
std::string show_object(const cos::Document& doc, std::uint32_t n) {
  auto object = doc.get_object(cos::Id{n, 0});
  return flat(object ? object->fmt_display() : object.error().render());
}

// Takes the document by value, and callers move theirs in: whatever a test still needs from it,
// such as ids or shapes, has to be read before this call.
std::filesystem::path save_new_checked(cos::Document doc, const std::string& name) {
  return testing::save_checked(std::move(doc), "new_document", name);
}

// The tree below `id`: a page is "P", a node its kids in brackets.
std::string shape(const cos::Document& doc, cos::Id id) {
  auto object = doc.get_object(id);
  // A kid that is missing or no dictionary shows as "?", so a broken link appears in the compared
  // shape.
  if (!object || !object->as_dictionary()) return "?";
  const cos::Object* kids = object->as_dictionary()->get("Kids");
  // The lack of /Kids makes a page here, whatever /Type says. Where /Kids is present it must be an
  // array of references, as it is dereferenced below without a check.
  if (kids == nullptr) return "P";
  std::string out = "[";
  for (const cos::Object& kid : *kids->as_array()) {
    if (out.size() > 1) out += " ";
    out += shape(doc, *kid.as_ref());
  }
  return out + "]";
}

// The kids of one node without their brackets: pages(3) is "P P P", and pages(0) is empty.
std::string pages(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += i == 0 ? "P" : " P";
  return out;
}

TEST(NewDocument, Layout) {
  auto empty = new_document(0);
  ASSERT_TRUE(empty.has_value());
  // Info takes number 1 and the catalog 2. Without pages there is no tree root, so 3 is still free
  // and the catalog has no /Pages.
  EXPECT_EQ(empty->next_object_number(), 3u);
  EXPECT_EQ(show_object(*empty, 2), "<</Type/Catalog>>");
  EXPECT_EQ(show_object(*empty, 1), "<</Producer(Tavelkin)>>");

  auto three = new_document(3);
  ASSERT_TRUE(three.has_value());
  // With pages, the root takes 3 and the pages follow from 4: three pages end at 6, which leaves 7
  // as the next number.
  EXPECT_EQ(three->next_object_number(), 7u);
  EXPECT_EQ(three->version(), (cos::PdfVersion{1, 7}));
  EXPECT_EQ(show_object(*three, 2), "<</Type/Catalog /Pages 3 0 R>>");
  EXPECT_EQ(show_object(*three, 3), "<</Type/Pages /Count 3 /Kids[4 0 R 5 0 R 6 0 R]>>");
  for (std::uint32_t page : {4u, 5u, 6u}) {
    EXPECT_EQ(show_object(*three, page), "<</Type/Page /MediaBox[0 0 612 792] /Parent 3 0 R>>");
  }
  EXPECT_EQ(flat(three->trailer().fmt_display()), "<</Info 1 0 R /Root 2 0 R>>");
  auto ids = get_all_pages(*three);
  ASSERT_TRUE(ids.has_value());
  EXPECT_EQ(ids->size(), 3u);
  // Every slot is a page of its own: qpdf finds no page listed twice.
  save_new_checked(std::move(*three), "three");
  auto one = new_document(1);
  ASSERT_TRUE(one.has_value());
  save_new_checked(std::move(*one), "one");
}

TEST(NewDocument, PageCountIsBounded) {
  auto most = new_document(200'000);
  ASSERT_TRUE(most.has_value());
  auto count = page_count(*most);
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, 200'000u);
  // The first count over the limit, and the largest possible one: a bound tested on a sum such as
  // n + 3 would wrap to 2 there and let it through.
  for (std::uint64_t n : {std::uint64_t{200'001}, UINT64_MAX}) {
    auto refused = new_document(n);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(refused.error().render(), "a new document can have at most 200000 pages; " +
                                            std::to_string(n) + " were asked for");
  }
}

// Each pass groups its items in tens from the front until at most ten are left for the root. A
// lone leftover moves up unwrapped, while two or more get a node of their own: 11 pages give a ten
// and a bare page, 12 give a ten and a pair. Even one page gets a root.
TEST(PageTreeBuild, ShapesAndNumbering) {
  struct Case {
    int pages;
    std::string shape;
  };
  const std::string ten = "[" + pages(10) + "]";
  std::string ten_tens = "[";
  for (int i = 0; i < 10; ++i) ten_tens += (i == 0 ? "" : " ") + ten;
  ten_tens += "]";
  const std::vector<Case> cases = {
      {1, "[P]"},
      {10, ten},
      {11, "[" + ten + " P]"},
      {12, "[" + ten + " [P P]]"},
      {21, "[" + ten + " " + ten + " P]"},
      {101, "[" + ten_tens + " P]"},
      {102, "[" + ten_tens + " [P P]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    // The document already has a tree with as many pages. The new one is built beside it and then
    // installed in its place, so the page ids read afterwards must be the new numbers, not the old
    // ones.
    auto doc = new_document(static_cast<std::uint64_t>(c.pages));
    ASSERT_TRUE(doc.has_value());
    std::vector<cos::Dictionary> list;
    for (int i = 0; i < c.pages; ++i) {
      cos::Dictionary page = new_blank_page();
      // A stale /Parent is replaced.
      page.insert(cos::Name::from_bytes("Parent"), cos::Object(cos::Id{999, 0}));
      list.push_back(std::move(page));
    }
    // Taken before building, since the build reserves numbers. For 11 pages the document ends at
    // 14, so the new pages are 15 to 25, their one node 26 and the root 27.
    const std::uint32_t first = doc->next_object_number();
    auto root = build_page_tree(*doc, std::move(list));
    ASSERT_TRUE(root.has_value()) << root.error().render();
    // The id is copied out here because the install below takes the root by move.
    const cos::Id root_id = root->second;
    ASSERT_TRUE(install_page_tree(std::move(*root), *doc, {}).has_value());
    EXPECT_EQ(shape(*doc, root_id), c.shape);
    // Pages take the first numbers, in list order; the root the last.
    auto ids = get_all_pages(*doc);
    ASSERT_TRUE(ids.has_value()) << ids.error().render();
    ASSERT_EQ(ids->size(), static_cast<std::size_t>(c.pages));
    for (int i = 0; i < c.pages; ++i) {
      EXPECT_EQ((*ids)[static_cast<std::size_t>(i)].index, first + static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(root_id.index, doc->next_object_number() - 1);
    const auto path = save_new_checked(std::move(*doc), "tree_" + std::to_string(c.pages));
    EXPECT_EQ(testing::qpdf_page_numbers(path).size(), static_cast<std::size_t>(c.pages));
  }
}

TEST(PageTreeBuild, ElevenPagesOnFreshNumbers) {
  auto doc = new_document(0);
  ASSERT_TRUE(doc.has_value());
  const std::uint32_t n = doc->next_object_number();
  auto root = build_page_tree(*doc, std::vector<cos::Dictionary>(11, new_blank_page()));
  ASSERT_TRUE(root.has_value());
  // The pages take n to n+10, the node around the first ten n+11 and the root n+12. As n is 3
  // here, the root is 15, with node 14 and page 13 as its kids.
  EXPECT_EQ(root->second.index, n + 12);
  // The root is read from the returned pair: building stores the pages and inner nodes, but the
  // root object enters the document only on install.
  EXPECT_EQ(flat(root->first.fmt_display()), "<</Type/Pages /Count 11 /Kids[" +
                                           std::to_string(n + 11) + " 0 R " +
                                           std::to_string(n + 10) + " 0 R]>>");
  // The eleventh page hangs directly under the root.
  EXPECT_NE(show_object(*doc, n + 10).find("/Parent " + std::to_string(n + 12) + " 0 R"),
            std::string::npos);
}

TEST(PageTreeBuild, LoneLastNodeOfTheFirstPassIsNumberedBeforeItsParent) {
  auto doc = new_document(0);
  ASSERT_TRUE(doc.has_value());
  const std::uint32_t n = doc->next_object_number();
  auto root = build_page_tree(*doc, std::vector<cos::Dictionary>(102, new_blank_page()));
  ASSERT_TRUE(root.has_value());
  // Pages n .. n+101, eleven first-pass nodes n+102 .. n+112 (C last),
  // M n+113, the root n+114.
  EXPECT_EQ(root->second.index, n + 114);
  // The second pass wraps n+102 to n+111 in M and leaves C, the pair of pages, as it is. C got its
  // number in the first pass, so /Kids lists n+113 before the lower n+112.
  EXPECT_EQ(flat(root->first.fmt_display()), "<</Type/Pages /Count 102 /Kids[" +
                                           std::to_string(n + 113) + " 0 R " +
                                           std::to_string(n + 112) + " 0 R]>>");
}

TEST(PageTreeBuild, EmptyListIsRefused) {
  auto doc = new_document(0);
  ASSERT_TRUE(doc.has_value());
  // The refusal concerns the build alone: a document without pages is still valid to create, and
  // simply has no tree.
  auto root = build_page_tree(*doc, {});
  ASSERT_FALSE(root.has_value());
  EXPECT_EQ(root.error().kind(), ErrorKind::InvalidInput);
}

TEST(PageTreeBuild, BuiltHeight) {
  struct Case {
    std::uint64_t pages;
    std::size_t height;
  };
  // The height counts levels of nodes, not the pages: 20,000 pages need 2000, 200, 20 and 2 nodes
  // and the root, so 5. Zero pages still count as 1. For UINT64_MAX, rounding up by adding 9
  // before dividing would wrap.
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{10, 1}, Case{11, 2}, Case{100, 2},
                        Case{101, 3}, Case{20'000, 5}, Case{UINT64_MAX, 20}}) {
    SCOPED_TRACE(c.pages);
    EXPECT_EQ(built_tree_height(c.pages), c.height);
  }
}

// A subtree put in front of grown pages joins the level as high as it is,
// so that its pages lie as deep as theirs; one higher than the grown levels
// joins the last of them.
TEST(PageTreeBuild, SubtreeInFrontJoinsItsOwnLevel) {
  const std::string ten = "[" + pages(10) + "]";
  struct Case {
    std::string first;  // the subtree's shape
    std::size_t height;
    int pages;
    std::string shape;
  };
  // With no pages behind it the subtree itself is the root. Nine pages get a node, since they have
  // to lie as deep as the page in "[P]", but a single page stays bare by the rule for lone
  // leftovers. A subtree of height 2 before 11 pages waits until these have become "[ten P]", also
  // of height 2. The last case has height 3 against one grown level, and joins there.
  const std::vector<Case> cases = {
      {"[P]", 1, 0, "[P]"},
      {"[P]", 1, 1, "[[P] P]"},
      {"[P]", 1, 9, "[[P] [" + pages(9) + "]]"},
      {"[P]", 1, 10, "[[P] " + ten + "]"},
      {"[P]", 1, 21, "[[P] " + ten + " " + ten + " P]"},
      {"[" + ten + " " + ten + "]", 2, 11, "[[" + ten + " " + ten + "] [" + ten + " P]]"},
      {"[[[P]]]", 3, 2, "[[[[P]]] [P P]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    auto doc = new_document(0);
    ASSERT_TRUE(doc.has_value());
    // The subtree: nested nodes as its shape says, built by hand.
    std::function<std::pair<cos::Id, std::uint64_t>(std::string_view&, cos::Id)> make =
        [&](std::string_view& text, cos::Id parent) -> std::pair<cos::Id, std::uint64_t> {
      // The number is reserved before the kids are made, because each kid needs it for its
      // /Parent.
      const cos::Id id = doc->reserve_object_number();
      if (text.front() == 'P') {
        text.remove_prefix(1);
        cos::Dictionary page = new_blank_page();
        page.insert(cos::Name::from_bytes("Parent"), cos::Object(parent));
        doc->set_object(id, cos::Object(std::move(page)));
        return {id, 1};
      }
      text.remove_prefix(1);  // '['
      cos::Array kids;
      std::uint64_t count = 0;
      while (text.front() != ']') {
        if (text.front() == ' ') text.remove_prefix(1);
        // The text is passed by reference, so the call consumes the kid's part and the loop goes
        // on behind it. The returned count adds up to /Count, which is in pages, not in kids.
        auto [kid, n] = make(text, id);
        kids.push(cos::Object(kid));
        count += n;
      }
      text.remove_prefix(1);
      cos::Dictionary node{
          {cos::Name::from_bytes("Type"), cos::Object::name("Pages")},
          {cos::Name::from_bytes("Count"), cos::Object::number(static_cast<double>(count))},
          {cos::Name::from_bytes("Kids"), cos::Object(std::move(kids))}};
      // Object number 0 stands for "no parent": the top of the subtree gets no /Parent here, as
      // its place in the grown tree is not known yet.
      if (parent.index != 0) node.insert(cos::Name::from_bytes("Parent"), cos::Object(parent));
      doc->set_object(id, cos::Object(std::move(node)));
      return {id, count};
    };
    // A view of its own, since make() eats it up while c.first stays whole.
    std::string_view text = c.first;
    const auto [first_id, first_count] = make(text, cos::Id{});
    cos::Dictionary first = *doc->get_object(first_id)->as_dictionary();
    std::vector<PageTreeNode> nodes;
    for (int i = 0; i < c.pages; ++i) {
      // Only the number is reserved; the page's dictionary travels in the node with its count of
      // 1, and growing the tree puts it into the document.
      nodes.push_back(PageTreeNode{doc->reserve_object_number(), new_blank_page(), 1});
    }
    PageTreeRoot root = grow_page_tree_behind(
        *doc, PageTreeNode{first_id, std::move(first), first_count}, c.height, std::move(nodes));
    const cos::Id root_id = root.second;
    ASSERT_TRUE(install_page_tree(std::move(root), *doc, {}).has_value());
    EXPECT_EQ(shape(*doc, root_id), c.shape);
    const auto path = save_new_checked(std::move(*doc), "behind");
    // The subtree's pages count too: 20 in front of 11 make 31.
    EXPECT_EQ(testing::qpdf_page_numbers(path).size(),
              first_count + static_cast<std::uint64_t>(c.pages));
  }
}

// A tree that replaces another takes its nodes' numbers, the root's for
// the root, so that none of the old nodes is left where nothing reaches it.
TEST(PageTreeBuild, ReplacedNodesGiveTheirNumbers) {
  auto doc = new_document(0);
  ASSERT_TRUE(doc.has_value());
  // These numbers lie far above the document's own and no objects are stored under them: the
  // function is given just the ids to use again, the root's first.
  const cos::Id old_root{40, 0};
  const std::vector<cos::Id> old_nodes = {old_root, cos::Id{41, 0}, cos::Id{42, 0}};
  // Old numbers do not make up for missing pages: an empty list is refused here as well.
  auto root = grow_page_tree(*doc, std::vector<PageTreeNode>(), old_nodes);
  EXPECT_FALSE(root.has_value());
  std::vector<PageTreeNode> list;
  // 32 pages group into 10, 10, 10 and 2, so four nodes are needed where only two old numbers
  // besides the root's are on offer.
  for (int i = 0; i < 32; ++i) {
    list.push_back(PageTreeNode{doc->reserve_object_number(), new_blank_page(), 1});
  }
  // The pages take 3 to 34, so this is 35. The two nodes left without an old number are expected
  // at 35 and 36, even though 41 and 42 are in use by then.
  const std::uint32_t after_pages = doc->next_object_number();
  root = grow_page_tree(*doc, std::move(list), old_nodes);
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->second, old_root);
  // Four nodes of the first level: 41, 42, then two new numbers.
  EXPECT_EQ(shape(*doc, cos::Id{41, 0}), "[" + pages(10) + "]");
  EXPECT_EQ(shape(*doc, cos::Id{42, 0}), "[" + pages(10) + "]");
  EXPECT_EQ(flat(root->first.fmt_display()), "<</Type/Pages /Count 32 /Kids[41 0 R 42 0 R " +
                                                 std::to_string(after_pages) + " 0 R " +
                                                 std::to_string(after_pages + 1) + " 0 R]>>");
}

TEST(InstallPageTree, WithoutRootIsAnError) {
  // This document has no catalog, unlike those of the free function new_document(). Building the
  // tree does not need one; only the install does.
  cos::Document doc = cos::Document::new_document(1, 7);
  auto root = build_page_tree(doc, {new_blank_page()});
  ASSERT_TRUE(root.has_value());
  const cos::Id root_id = root->second;
  auto installed = install_page_tree(std::move(*root), doc, {});
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(installed.error().render(),
            "the document has no /Root to install the page tree " + root_id.to_string() + " in");
  // The root's number was reserved but reads as null: the failed install has not left an
  // unreachable node behind.
  EXPECT_TRUE(show_object(doc, root_id.index) == "null");
}

TEST(InstallPageTree, NotADictionaryAndFields) {
  auto doc = new_document(2);
  ASSERT_TRUE(doc.has_value());
  // The root must be a dictionary. The document is used again below, so the refusal has to leave
  // it usable.
  auto refused = install_page_tree({cos::Object::number(3), cos::Id{50, 0}}, *doc, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(),
            "Expected grow_page_tree() to return a dictionary; found 3");

  // Fields replace whatever /Fields held; the new /AcroForm is its own object.
  std::vector<cos::Object> fields{cos::Object(cos::Id{4, 0})};
  // The two entries are independent: object 4 is a page of the old tree, yet its reference is put
  // into /Fields as given.
  ASSERT_TRUE(replace_page_tree(*doc, {new_blank_page(), new_blank_page()}, fields).has_value());
  const std::string catalog = show_object(*doc, 2);
  EXPECT_NE(catalog.find("/AcroForm"), std::string::npos) << catalog;
  auto acroform = cos::get_path<cos::Object>(*doc, doc->trailer(), {"Root", "AcroForm"});
  // The path must end at the reference itself, not at the dictionary behind it, as the object's
  // number is needed again after the next replacement.
  ASSERT_TRUE(acroform.has_value() && acroform->as_ref());
  EXPECT_EQ(show_object(*doc, acroform->as_ref()->index), "<</Fields[4 0 R]>>");
  ASSERT_TRUE(replace_page_tree(*doc, {new_blank_page()}, {cos::Object(cos::Id{5, 0})}).has_value());
  // Read through the number from before: the second call has to change the existing /AcroForm
  // object, and [5 0 R] takes the place of [4 0 R] rather than joining it.
  EXPECT_EQ(show_object(*doc, acroform->as_ref()->index), "<</Fields[5 0 R]>>");
  auto ids = get_all_pages(*doc);
  ASSERT_TRUE(ids.has_value());
  // One page after two: the pages of the tree before are no longer reached from the catalog.
  EXPECT_EQ(ids->size(), 1u);
}

}  // namespace
}  // namespace corvel::pdf
