// Copying pages between documents: page order with repeats and gaps, links
// between pages, the document-level entries, and broken sources; every
// written file is checked by qpdf and its pages read back by poppler.

#include "pdf/copy/copy_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cos/lookup/path.h"
#include "pdf/copy/catalog_entries.h"
#include "pdf/copy/object_copier.h"
#include "pdf/pages/new_document.h"
#include "pdf/pages/page_walk.h"
#include "support/page_oracle.h"
#include "support/page_tree_file.h"
#include "support/qpdf_json.h"
#include "support/saved_pdf.h"
#include "support/tool_oracle.h"

namespace corvel::pdf {
namespace {

using testing::flat;

// Renders the object, or the lookup error in its place, so a missing object appears as readable
// text in a failed comparison.
std::string show(const cos::Document& doc, cos::Id id) {
  auto object = doc.get_object(id);
  return flat(object ? object->fmt_display() : object.error().render());
}

// Consumes the document, which is why the tests finish their in-memory checks before moving it in
// here.
std::filesystem::path save_checked(cos::Document doc, const std::string& name) {
  return testing::save_checked(std::move(doc), "copy_pages", name);
}

// "Page 3" and so on, one entry per page of the file.
std::vector<std::string> page_labels(const std::filesystem::path& path, int pages) {
  std::vector<std::string> labels;
  // Pages are numbered from one for the text reader, unlike the zero-based indices in copy lists.
  for (int p = 1; p <= pages; ++p) {
    const std::string text = testing::page_text(path, p);
    const auto at = text.find("Page ");
    // The search for the end starts five characters on, past the blank inside "Page ", or it would
    // stop there and lose the number. "Page 12" followed by a newline yields "Page 12"; a page
    // without the word yields "-", which is how a blank slot reads.
    labels.push_back(at == std::string::npos ? "-" : text.substr(at, text.find_first_of(" \n\f", at + 5) - at));
  }
  return labels;
}

// A source of `n` pages under one node, page i showing "Page i+1"; `extra`
// per page index goes into that page's dictionary.
std::string numbered_source(int n, const std::vector<std::string>& extra = {},
                            const std::string& catalog_extra = "",
                            const std::string& trailer_extra = "") {
  testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  std::vector<std::uint32_t> kids;
  for (int i = 0; i < n; ++i) {
    // `extra` may be shorter than `n`: pages past its end get the media box alone.
    kids.push_back(file.page(root, static_cast<std::uint64_t>(i + 1),
                             "/MediaBox [0 0 300 500] " +
                                 (static_cast<std::size_t>(i) < extra.size() ? extra[static_cast<std::size_t>(i)] : "")));
  }
  file.pages_node(root, kids, std::to_string(n));
  return file.finish(root, catalog_extra, trailer_extra);
}

TEST(CopyPages, OrderRepeatsAndGaps) {
  // `list` holds zero-based source indices, with -1 for a blank, while `labels` holds the
  // one-based numbers printed on the pages; index 2 therefore reads "Page 3".
  struct Case {
    std::vector<std::int64_t> list;
    std::vector<std::string> labels;  // "-" for a blank slot
  };
  for (const Case& c : {Case{{2, 0, 2}, {"Page 3", "Page 1", "Page 3"}},
                        Case{{1, -1, 0}, {"Page 2", "-", "Page 1"}},
                        Case{{0, 1, 2, 2, 1, 0}, {"Page 1", "Page 2", "Page 3", "Page 3", "Page 2", "Page 1"}}}) {
    SCOPED_TRACE(::testing::PrintToString(c.list));
    cos::Document source = testing::open_bytes(numbered_source(3));
    auto ids = get_all_pages(source);
    ASSERT_TRUE(ids.has_value());
    // The destination needs one slot for each list entry, blanks and repeats included: {1, -1, 0}
    // takes three.
    auto dest = new_document(c.list.size());
    ASSERT_TRUE(dest.has_value());
    std::vector<std::uint64_t> seen;
    auto copied = copy_pages(*dest, source, *ids, c.list,
                             [&seen](std::uint64_t index) { seen.push_back(index); });
    ASSERT_TRUE(copied.has_value()) << copied.error().render();
    // Each wanted page is visited once, in page order.
    std::vector<std::uint64_t> distinct;
    // Works out the expected progress calls by dropping blanks and repeats and then sorting: {2,
    // 0, 2} becomes {0, 2}. Progress follows the source's order, not the list's.
    for (std::int64_t p : c.list) {
      if (p >= 0 && std::find(distinct.begin(), distinct.end(), static_cast<std::uint64_t>(p)) == distinct.end()) {
        distinct.push_back(static_cast<std::uint64_t>(p));
      }
    }
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(seen, distinct);
    const auto path = save_checked(std::move(*dest), "order");
    EXPECT_EQ(page_labels(path, static_cast<int>(c.list.size())), c.labels);
    // The placeholders were replaced, not left behind: one page object per slot.
    EXPECT_EQ(testing::page_object_count(path), static_cast<int>(c.list.size()));
  }
}

TEST(CopyPages, RepeatedPagesShareOneCopy) {
  cos::Document source = testing::open_bytes(numbered_source(3));
  auto ids = get_all_pages(source);
  ASSERT_TRUE(ids.has_value());
  // No slots are needed, because copy_pages_as_list returns the copied pages to the caller instead
  // of putting them in the destination's tree.
  auto dest = new_document(0);
  ASSERT_TRUE(dest.has_value());
  auto pages = copy_pages_as_list(*dest, source, *ids, {2, 0, 2, -1}, nullptr);
  ASSERT_TRUE(pages.has_value()) << pages.error().render();
  ASSERT_EQ(pages->size(), 4u);
  // The entries line up with the list, so the -1 at the end must come back empty, not be skipped;
  // the size of four checked above depends on that.
  ASSERT_TRUE((*pages)[0] && (*pages)[1] && (*pages)[2]);
  EXPECT_FALSE((*pages)[3]);
  // Equal dictionaries (the same content and font copies) under their own numbers.
  EXPECT_EQ((*pages)[0]->dictionary, (*pages)[2]->dictionary);
  // The two copies of source page 3 need separate object numbers, since each is to be a page of
  // its own even though their contents are shared.
  EXPECT_NE((*pages)[0]->id, (*pages)[2]->id);
  // The copy carries no /Parent: the source's parent would be wrong in the destination, and
  // placing the page is left to the caller.
  EXPECT_EQ(flat((*pages)[0]->dictionary.fmt_display()).find("Parent"), std::string::npos);
}

TEST(CopyPages, InheritedAttributesComeAlong) {
  testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  // The page is given no box or rotation of its own, so the values expected below can come only
  // from the node above it.
  const std::uint32_t page = file.page(root, 1);
  file.pages_node(root, {page}, "1", 0, "/MediaBox [0 0 200 100] /Rotate 90 /CropBox [0 0 150 100]");
  cos::Document source = testing::open_bytes(file.finish(root));
  auto pages = get_pages(source, {0});
  ASSERT_TRUE(pages.has_value());
  // Flattening works from the ancestor chain that get_pages collected on its way down, which is
  // where the inherited values are found.
  auto flat_page = flatten_page_entry(source, (*pages)[0].ancestors);
  ASSERT_TRUE(flat_page.has_value());
  // Inherited values now stand in the page dictionary itself and /Parent is gone, so the page no
  // longer depends on its old tree.
  EXPECT_EQ(flat(cos::Object(*flat_page).fmt_display()),
            "<</Type/Page /Contents 4 0 R /CropBox[0 0 150 100] /MediaBox[0 0 200 100] "
            "/Resources<</Font<</F1 2 0 R>>>> /Rotate 90>>");
  // An empty chain has no page at its end, so it must be reported as an error and not give an
  // empty page.
  EXPECT_FALSE(flatten_page_entry(source, AncestorStack()).has_value());
}

// Links and annotations that point at other pages: a page that is copied is
// reached at its copy, any other page (and the source's page tree) reads as
// null, so the output holds no page object but the copied ones.
TEST(CopyPages, LinksFollowCopiedPagesOnly) {
  // Page 1 links to pages 2 and 3; its annotation names page 1 as /P.
  testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  // Only the number of page 1 is taken now: its annotation names it as /P before its body can be
  // written, as the body in turn lists the annotation.
  const std::uint32_t p1 = file.reserve();
  const std::uint32_t p2 = file.page(root, 2);
  const std::uint32_t p3 = file.page(root, 3);
  const std::uint32_t link2 = file.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P " +
                                       file.ref(p1) + " /Dest [" + file.ref(p2) + " /Fit] >>");
  // Besides page 3, this annotation refers to the page tree root through /Parent. A copier that
  // followed it blindly would bring in the root and, through /Kids, the pages under it.
  const std::uint32_t link3 = file.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [" +
                                       file.ref(p3) + " /Fit] /Parent " + file.ref(root) + " >>");
  const std::string text = "BT /F1 24 Tf 72 400 Td (Page 1) Tj ET";
  const std::uint32_t content = file.add("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  file.set(p1, "<< /Type /Page /Parent " + file.ref(root) + " /MediaBox [0 0 300 500] /Contents " +
                   file.ref(content) + " /Resources << /Font << /F1 " + file.ref(file.font()) +
                   " >> >> /Annots [" + file.ref(link2) + " " + file.ref(link3) + "] >>");
  file.pages_node(root, {p1, p2, p3}, "3");
  cos::Document source = testing::open_bytes(file.finish(root));
  auto ids = get_all_pages(source);
  ASSERT_TRUE(ids.has_value());

  auto dest = new_document(2);
  ASSERT_TRUE(dest.has_value());
  // Page 3 is left out of the list on purpose, so one link has a copied target and the other has
  // none.
  ASSERT_TRUE(copy_pages(*dest, source, *ids, {0, 1}, nullptr).has_value());
  auto out = get_all_pages(*dest);
  ASSERT_TRUE(out.has_value());
  // The slots keep their numbers; the link to page 2 names its copy, the one
  // to page 3 a null, and /P the copy of page 1.
  EXPECT_EQ(*out, (std::vector<cos::Id>{{4, 0}, {5, 0}}));
  // If the slot is not a dictionary, an empty one takes its place, and the missing /Annots then
  // fails the assertion below.
  auto annots = cos::get_path<cos::Array>(*dest, dest->get_object({4, 0})->as_dictionary() ? *dest->get_object({4, 0})->as_dictionary() : cos::Dictionary(), cos::Path{"Annots"});
  ASSERT_TRUE(annots.has_value());
  const cos::Dictionary first = *dest->get_object(*(*annots)[0].as_ref())->as_dictionary();
  // Object 5 is the second slot, where the copy of page 2 went. The link has to name the slot's
  // number, not some further copy of the page.
  EXPECT_EQ(flat(first.get("Dest")->fmt_display()), "[5 0 R /Fit]");
  EXPECT_EQ(*first.get("P")->as_ref(), (cos::Id{4, 0}));
  const cos::Dictionary second = *dest->get_object(*(*annots)[1].as_ref())->as_dictionary();
  // The entry is still a reference, but what it leads to is null, so the source's tree root did
  // not come along.
  EXPECT_TRUE(dest->get_object(*second.get("Parent")->as_ref())->is_null());
  const auto dest3 = *second.get("Dest")->as_array();
  EXPECT_TRUE(dest->get_object(*dest3[0].as_ref())->is_null());
  const auto path = save_checked(std::move(*dest), "links");
  EXPECT_EQ(testing::page_object_count(path), 2);
  EXPECT_EQ(page_labels(path, 2), (std::vector<std::string>{"Page 1", "Page 2"}));
}

// Links that name their page by a named destination or by number are
// pinned to the source page: they lead to its copy, or nowhere where it is
// not copied, never to what the name or number means in the destination.
TEST(CopyPages, NamedAndNumberedLinksFollowTheirPages) {
  testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t p1 = file.reserve();
  const std::uint32_t p2 = file.page(root, 2);
  const std::uint32_t p3 = file.page(root, 3);
  // One link for each way of naming a page, with the page it must reach once pages 1 and 2 are
  // copied and page 3 is not.
  struct Case {
    const char* name;
    std::string link;  // the annotation's destination entries
    std::string want;  // the page (of the copies) it leads to, or "nowhere"
  };
  // Numbers in destinations count from zero, so [1 ...] is page 2, and 7 lies beyond the three
  // pages. (three) is known to the source but leads to page 3, which is not copied, so it ends
  // nowhere just like the unknown (gone).
  const std::vector<Case> cases = {
      {"a name of /Dests", "/Dest /two", "2"},
      {"a string of the name tree", "/Dest (three)", "nowhere"},
      {"a GoTo to a name", "/A << /S /GoTo /D (two) >>", "2"},
      {"a GoTo to a name by reference", "/A << /S /GoTo /D " + file.ref(file.add("(two)")) + " >>", "2"},
      {"a page number", "/Dest [1 /XYZ 0 0 0]", "2"},
      {"a page number past the last", "/Dest [7 /Fit]", "nowhere"},
      {"a name the source lacks", "/Dest (gone)", "nowhere"},
      {"an explicit destination", "/Dest [" + file.ref(p2) + " /Fit]", "2"},
      {"a GoTo in a chain", "/A << /S /URI /URI (x) /Next << /S /GoTo /D /two >> >>", "2"},
      {"a page's own name", "/Dest (one)", "1"},
  };
  std::string annots;
  // The annotations are appended in the order of `cases`, which lets the check below pair links[i]
  // with cases[i].
  for (const Case& c : cases) {
    annots += " " + file.ref(file.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] " +
                                      c.link + " >>"));
  }
  const std::string text = "BT /F1 24 Tf 72 400 Td (Page 1) Tj ET";
  const std::uint32_t content = file.add("<< /Length " + std::to_string(text.size()) +
                                         " >>\nstream\n" + text + "\nendstream");
  file.set(p1, "<< /Type /Page /Parent " + file.ref(root) + " /MediaBox [0 0 300 500] /Contents " +
                   file.ref(content) + " /Resources << /Font << /F1 " + file.ref(file.font()) +
                   " >> >> /Annots [" + annots + "] >>");
  file.pages_node(root, {p1, p2, p3}, "3");
  // "two" is defined twice: for page 2 in /Dests and for page 3 in the name tree. The string (two)
  // is expected to reach page 2, so the /Dests entry must win for strings as well. (three) is
  // wrapped in a dictionary with /D, the other form a named destination may take.
  cos::Document source = testing::open_bytes(file.finish(
      root, "/Dests << /two [" + file.ref(p2) + " /Fit] >> /Names << /Dests << /Names [(one) [" +
                file.ref(p1) + " /Fit] (three) << /D [" + file.ref(p3) + " /Fit] >> (two) [" +
                file.ref(p3) + " /Fit]] >> >>"));
  auto ids = get_all_pages(source);
  ASSERT_TRUE(ids.has_value());
  auto dest = new_document(2);
  ASSERT_TRUE(dest.has_value());
  ASSERT_TRUE(copy_pages(*dest, source, *ids, {0, 1}, nullptr).has_value());
  auto out = get_all_pages(*dest);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 2U);
  const cos::Object page = *dest->get_object((*out)[0]);
  auto links = cos::get_path<cos::Array>(*dest, *page.as_dictionary(), cos::Path{"Annots"});
  ASSERT_TRUE(links.has_value());
  ASSERT_EQ(links->size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    cos::Object link = *dest->resolve((*links)[i]);
    // A link carries its target either directly in /Dest or in an action under /A; the walk starts
    // from whichever is present.
    cos::Object where = *link.as_dictionary()->get(link.as_dictionary()->contains("Dest") ? "Dest" : "A");
    // Down the action chain to its GoTo.
    for (int hops = 0; hops < 3 && where.as_dictionary() != nullptr; ++hops) {
      // The dictionary is copied first because `where`, which owns it, is overwritten by the next
      // statement.
      const cos::Dictionary action = *where.as_dictionary();
      where = *dest->resolve(*action.get(action.contains("Next") ? "Next" : "D"));
    }
    // Even links that lead nowhere must end in an explicit array; a name or string left in place
    // could pick up a meaning in the destination.
    ASSERT_NE(where.as_array(), nullptr) << where.fmt_display();
    const cos::Object target = *dest->resolve((*where.as_array())[0]);
    // The landing page is identified by its object number, so an equal-looking page under another
    // number does not count.
    const std::optional<cos::Id> ref = (*where.as_array())[0].as_ref();
    std::string landed = "nowhere";
    if (ref && *ref == (*out)[0]) landed = "1";
    if (ref && *ref == (*out)[1]) landed = "2";
    if (landed == "nowhere") {
      // Nowhere has to mean null. A page number left as it was would be caught here, because an
      // integer is not null.
      EXPECT_TRUE(target.is_null()) << target.fmt_display();
    }
    EXPECT_EQ(landed, cases[i].want);
  }
  const auto path = save_checked(std::move(*dest), "pinned_links");
  EXPECT_EQ(testing::page_object_count(path), 2);
}

TEST(CopyPages, RefusedInputs) {
  // A /Count that promises four pages where the tree holds three.
  testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  std::vector<std::uint32_t> kids;
  for (int i = 1; i <= 3; ++i) kids.push_back(file.page(root, static_cast<std::uint64_t>(i)));
  // The declared /Count is 4 for three kids. Index 3 therefore passes the range check and fails
  // later in the walk, while index 4 is refused by the range check itself.
  file.pages_node(root, kids, "4");
  cos::Document lying = testing::open_bytes(file.finish(root));
  // With no ids supplied, the "4 pages" in the expected message can come only from the tree's own
  // /Count.
  const std::vector<cos::Id> ids;

  struct Case {
    std::vector<std::int64_t> list;
    ErrorKind kind;
    std::string text;
  };
  // The two failures differ in kind: a page the tree promises but lacks is InvalidData, the file's
  // fault, and an index past the end is InvalidInput, the caller's. Both messages give the
  // zero-based index.
  for (const Case& c : {Case{{3, 0}, ErrorKind::InvalidData, "page 3 not found in page tree"},
                        Case{{0, 4}, ErrorKind::InvalidInput,
                             "page 4 is beyond the last page of the source (4 pages)"}}) {
    SCOPED_TRACE(c.text);
    // Each case starts with a new destination, so nothing left by one refused copy reaches the
    // next.
    auto dest = new_document(2);
    ASSERT_TRUE(dest.has_value());
    auto copied = copy_pages(*dest, lying, ids, c.list, nullptr);
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error().kind(), c.kind);
    EXPECT_EQ(copied.error().render(), c.text);
  }
  // A destination whose root /Kids is not an array.
  cos::Document source = testing::open_bytes(numbered_source(1));
  auto dest = new_document(1);
  ASSERT_TRUE(dest.has_value());
  // Object 3 is the page tree root that new_document makes. With a number in /Kids there are no
  // slots to put the page in, and the copy must report that.
  dest->set_object({3, 0}, cos::Dictionary{{cos::Name::from_bytes("Type"), cos::Object::name("Pages")},
                                           {cos::Name::from_bytes("Kids"), cos::Object::number(1)}});
  auto copied = copy_pages(*dest, source, {}, {0}, nullptr);
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error().kind(), ErrorKind::InvalidData);
}

// The catalog entries that go with the pages, merged into a destination that
// has its own.
TEST(CopyPages, CatalogEntriesMerge) {
  testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t page = file.page(root, 1, "/MediaBox [0 0 300 500]");
  const std::uint32_t g1 = file.add("<< /Type /OCG /Name (One) >>");
  const std::uint32_t g2 = file.add("<< /Type /OCG /Name (Two) >>");
  const std::uint32_t meta = file.add("<< /Type /Metadata /Subtype /XML /Length 3 >>\nstream\nabc\nendstream");
  // The array is an object of its own, so the trailer's /ID is a reference and has to be resolved
  // before it can be carried over.
  const std::uint32_t id = file.add("[<00112233> <44556677>]");
  file.pages_node(root, {page}, "1");
  cos::Document src = testing::open_bytes(file.finish(
      root,
      "/OCProperties << /OCGs [" + file.ref(g1) + " " + file.ref(g2) + "] /D << /ON [" + file.ref(g1) +
          "] /OFF [" + file.ref(g2) + "] /Order [" + file.ref(g1) + " " + file.ref(g2) +
          "] >> >> /OutputIntents [<< /S /GTS_PDFX >>] /Metadata " + file.ref(meta),
      "/ID " + file.ref(id)));
  auto ids = get_all_pages(src);
  ASSERT_TRUE(ids.has_value());

  // The destination: its own group, configuration and output intent.
  auto dest = new_document(1);
  ASSERT_TRUE(dest.has_value());
  // This group belongs to the destination before the copy, so a correct merge must leave its
  // number alone and keep it at the front.
  const cos::Id own = dest->add_object(cos::Dictionary{{cos::Name::from_bytes("Type"), cos::Object::name("OCG")}});
  cos::Dictionary catalog = *dest->get_object({2, 0})->as_dictionary();
  // The destination's configuration has /Name and /ON but no /OFF or /Order. That covers a value
  // to keep, a list to extend and lists to take over from the source.
  catalog.set("OCProperties",
              cos::Dictionary{{cos::Name::from_bytes("OCGs"), cos::Array{cos::Object(own)}},
                              {cos::Name::from_bytes("D"),
                               cos::Dictionary{{cos::Name::from_bytes("Name"), cos::Object::name("Mine")},
                                               {cos::Name::from_bytes("ON"), cos::Array{cos::Object(own)}}}}});
  catalog.set("OutputIntents", cos::Array{cos::Object::name("Own")});
  dest->set_object({2, 0}, std::move(catalog));
  ASSERT_TRUE(copy_pages(*dest, src, *ids, {0}, nullptr).has_value());

  const std::string cat = show(*dest, {2, 0});
  // Groups of both, the destination's first; lists extended; /Name kept.
  EXPECT_NE(cat.find("/OCGs[" + own.to_string() + " "), std::string::npos) << cat;
  auto oc = cos::get_path<cos::Dictionary>(*dest, *dest->get_object({2, 0})->as_dictionary(), cos::Path{"OCProperties"});
  ASSERT_TRUE(oc.has_value());
  const cos::Array& groups = *oc->get("OCGs")->as_array();
  // From here on groups[0] is the destination's own group, groups[1] the copy of One and groups[2]
  // the copy of Two.
  ASSERT_EQ(groups.size(), 3u);
  const cos::Dictionary& d = *oc->get("D")->as_dictionary();
  EXPECT_EQ(flat(d.get("Name")->fmt_display()), "/Mine");
  // One entry is the destination's own group and the other is One, which the source had switched
  // on.
  EXPECT_EQ(d.get("ON")->as_array()->size(), 2u);
  // Comparing with the entries of /OCGs checks that the lists name the very copies registered
  // there; a second copy of a group would have another number.
  EXPECT_EQ(*d.get("OFF")->as_array(), cos::Array{groups[2]});
  EXPECT_EQ(*d.get("Order")->as_array(), (cos::Array{groups[1], groups[2]}));
  EXPECT_NE(cat.find("/OutputIntents[/Own<</S/GTS_PDFX>>]"), std::string::npos) << cat;
  // The indirect /ID arrives as a direct array.
  EXPECT_EQ(flat(dest->trailer().get("ID")->fmt_display()), "[<00112233> <44556677>]");
  const auto path = save_checked(std::move(*dest), "catalog");
  // Only the exit status matters here: qpdf must be able to read the page list of the merged file
  // without complaint.
  const auto json = testing::run_tool("qpdf --json=2 --json-key=pages " + testing::quoted(path));
  EXPECT_EQ(json.status, 0);
}

TEST(CopyPages, FormRenderingEntriesMerge) {
  // What a viewer needs to draw the pages' fields comes along; the fields
  // themselves are the caller's to list.
  testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t page = file.page(root, 1, "/MediaBox [0 0 300 500]");
  // Courier is known only to the source's form, while /Helv will exist on both sides in the merged
  // case, which tells adding a font from keeping one.
  const std::uint32_t courier = file.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  file.pages_node(root, {page}, "1");
  // The /XFA entry is there to be left behind: neither expected result contains it.
  const std::string source = file.finish(
      root, "/AcroForm << /Fields [] /NeedAppearances true /DA (/Helv 0 Tf 0 g) /Q 1 /XFA [] /DR << /Font << /Helv " +
                file.ref(file.font()) + " /Cour " + file.ref(courier) + " >> >> >>");

  struct Case {
    const char* name;
    bool own_form;
    const char* want;
  };
  // Where the destination has a form, its /DA and its /Helv stay, and what it lacks is added: /Q,
  // /NeedAppearances and the /Cour font. The fonts are thus merged name by name inside /DR, not
  // replaced as a block.
  for (const Case& c : {
           Case{"new", false,
                "<</DA(/Helv 0 Tf 0 g)/DR<</Font<</Cour 5 0 R/Helv 6 0 R>>>>/Fields[]/NeedAppearances true/Q 1>>"},
           Case{"merged", true,
                "<</DA(/Own 9 Tf)/DR<</Font<</Cour 5 0 R/Helv/Mine>>>>/Fields[7 0 R]/NeedAppearances true/Q 1>>"},
       }) {
    SCOPED_TRACE(c.name);
    cos::Document src = testing::open_bytes(source);
    auto ids = get_all_pages(src);
    ASSERT_TRUE(ids.has_value());
    auto dest = new_document(1);
    ASSERT_TRUE(dest.has_value());
    if (c.own_form) {
      // The catalogue is fetched as a copy, so the change takes effect only once it is stored
      // again under the same number.
      cos::Dictionary catalog = *dest->get_object({2, 0})->as_dictionary();
      catalog.set("AcroForm",
                  cos::Dictionary{{cos::Name::from_bytes("Fields"), cos::Array{cos::Object(cos::Id{7, 0})}},
                                  {cos::Name::from_bytes("DA"), cos::Object(cos::ParensString{"/Own 9 Tf"})},
                                  {cos::Name::from_bytes("DR"),
                                   cos::Dictionary{{cos::Name::from_bytes("Font"),
                                                    cos::Dictionary{{cos::Name::from_bytes("Helv"),
                                                                     cos::Object::name("Mine")}}}}}});
      dest->set_object({2, 0}, std::move(catalog));
    }
    ASSERT_TRUE(copy_pages(*dest, src, *ids, {0}, nullptr).has_value());
    auto form = cos::get_path<cos::Dictionary>(*dest, *dest->get_object({2, 0})->as_dictionary(),
                                               cos::Path{"AcroForm"});
    ASSERT_TRUE(form.has_value());
    std::string shown;
    ASSERT_TRUE(cos::Object(*form).render_append(shown, 0).has_value());
    // Line breaks are removed so the rendering can be compared with a one-line string; the
    // remaining spacing must match exactly.
    std::erase(shown, '\n');
    EXPECT_EQ(shown, c.want);
  }
}

TEST(CopyPages, OptionalContentTakenWholeWhereNoneIs) {
  testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t page = file.page(root, 1, "/MediaBox [0 0 300 500]");
  const std::uint32_t g1 = file.add("<< /Type /OCG /Name (One) >>");
  file.pages_node(root, {page}, "1");
  // /BaseState is a plain value, not a list of groups, so it survives only if the configuration is
  // taken over as it stands.
  cos::Document src = testing::open_bytes(
      file.finish(root, "/OCProperties << /OCGs [" + file.ref(g1) + "] /D << /BaseState /OFF >> >>"));
  auto ids = get_all_pages(src);
  ASSERT_TRUE(ids.has_value());
  auto dest = new_document(1);
  ASSERT_TRUE(dest.has_value());
  ASSERT_TRUE(copy_pages(*dest, src, *ids, {0}, nullptr).has_value());
  // The whole catalogue is compared, so an unexpected extra entry would fail too. The group
  // becomes object 5, the first number after the single page slot, 4.
  EXPECT_EQ(show(*dest, {2, 0}), "<</Type/Catalog /OCProperties<</D<</BaseState/OFF>>/OCGs[5 0 R]>> /Pages 3 0 R>>");
  save_checked(std::move(*dest), "oc_whole");
}

}  // namespace
}  // namespace corvel::pdf

namespace corvel::pdf {
namespace {

// A book of `n` pages sharing one font and one image; the first page links
// to every page, every page to the next.
std::string linked_book(int n) {
  testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  std::string pixels;
  // One byte per pixel at 8 bits of gray makes 1024 bytes, with values running from 0 to 250 and
  // then starting over.
  for (int i = 0; i < 32 * 32; ++i) pixels += static_cast<char>(i % 251);
  // A single image object serves the whole book, so a copier that duplicated it with each page
  // would show up in the file size.
  const std::uint32_t image = file.add(
      "<< /Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8 /Length " + std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream");
  std::vector<std::uint32_t> pages;
  // Every page needs its number before any body is written, because the first page already links
  // to the last.
  for (int i = 0; i < n; ++i) pages.push_back(file.reserve());
  for (int i = 0; i < n; ++i) {
    const std::string text = "BT /F1 24 Tf 72 400 Td (Page " + std::to_string(i + 1) + ") Tj ET q 32 0 0 32 72 72 cm /Im1 Do Q";
    const std::uint32_t content = file.add("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    std::string annots;
    // Appends to the `annots` of the page being built. `slot` moves the rectangle up one unit at a
    // time, so links on one page do not cover each other: slot 1 spans 11 to 12, slot 2 spans 12
    // to 13.
    auto link = [&](int to, int slot) {
      annots += " " + file.ref(file.add("<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [10 " + std::to_string(10 + slot) +
                                        " 20 " + std::to_string(11 + slot) + "] /P " + file.ref(pages[static_cast<std::size_t>(i)]) +
                                        " /Dest [" + file.ref(pages[static_cast<std::size_t>(to)]) + " /Fit] >>"));
    };
    if (i == 0) {
      // Targets are taken in rising order, so the last annotation on page 1 leads to the last
      // page; the test below relies on this.
      for (int to = 1; to < n; ++to) link(to, to);
    } else if (i + 1 < n) {
      link(i + 1, 0);
    }
    file.set(pages[static_cast<std::size_t>(i)],
             "<< /Type /Page /Parent " + file.ref(root) + " /MediaBox [0 0 300 500] /Contents " + file.ref(content) +
                 " /Resources << /Font << /F1 " + file.ref(file.font()) + " >> /XObject << /Im1 " + file.ref(image) +
                 " >> >> /Annots [" + annots + " ] >>");
  }
  file.pages_node(root, pages, std::to_string(n));
  return file.finish(root);
}

// Copied whole, a linked book keeps its size and gains no page objects:
// links lead to the copies, nothing drags the source's page tree along.
TEST(CopyPages, LinkedBookKeepsItsSize) {
  constexpr int kPages = 60;
  const std::string input = linked_book(kPages);
  const auto dir = testing::fresh_dir("linked_book");
  testing::write_file(dir / "book.pdf", input);
  // The input itself is checked first, so a later complaint about the copy cannot stem from the
  // book.
  ASSERT_EQ(testing::qpdf_check(dir / "book.pdf").status, 0);
  cos::Document source = testing::open_bytes(input);
  auto ids = get_all_pages(source);
  ASSERT_TRUE(ids.has_value());
  auto dest = new_document(kPages);
  ASSERT_TRUE(dest.has_value());
  std::vector<std::int64_t> all;
  for (int i = 0; i < kPages; ++i) all.push_back(i);
  ASSERT_TRUE(copy_pages(*dest, source, *ids, all, nullptr).has_value());
  const auto path = save_checked(std::move(*dest), "linked_copy");
  EXPECT_EQ(testing::page_object_count(path), kPages);
  // The margin of a tenth allows for differences in how the file is written, but not for repeated
  // content: a separate image for each page would add 59 times 1024 bytes, about 60 kB.
  EXPECT_LE(static_cast<double>(std::filesystem::file_size(path)), 1.1 * static_cast<double>(input.size()));
  EXPECT_EQ(page_labels(path, 3), (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));
  // The table of contents' last link leads to the copy of the last page.
  testing::QpdfJson json(path);
  // The entries are the page objects as qpdf names them, in page order, so the last can be
  // compared directly with the target of a link.
  const auto pages = json.pages();
  const auto toc = json.at(json.object(pages[0]), "/Annots");
  const auto last = json.resolve(toc[toc.size() - 1]);
  // The first element of the destination array is the page reference, which must be the last
  // copied page itself.
  EXPECT_EQ(json.at(last, "/Dest")[0].get<std::string>(), pages.back());
}

}  // namespace
}  // namespace corvel::pdf
