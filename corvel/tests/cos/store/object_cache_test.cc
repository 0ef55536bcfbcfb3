/*
 * Checks a cache of objects that is swept in two phases: a mark, then a trim that acts on what was
 * neither read nor inserted since. Clean entries are dropped, while modified ones are kept in a
 * dehydrated form that can still be rendered and that turns live again when read. The last flag of
 * an insert tells clean (true) from modified (false). Further tests sweep while reading a long
 * document and check at which items a schedule calls for marks and trims.
 */
#include "cos/store/object_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "cos/document/document.h"
#include "cos/store/cache_sweep.h"
#include "cos/lookup/path.h"
#include "support/pdf_builder.h"

namespace corvel::cos {
namespace {

Object dict_with(std::string_view key, Object value) {
  Dictionary d;
  d.set(key, std::move(value));
  return d;
}

// Meant for entries that can be rendered: a failure is recorded here, so the file stream test
// calls the renderer itself.
std::string rendered(const CacheEntry& entry) {
  std::string out;
  StringSink sink(out);
  EXPECT_TRUE(render_cache_entry(entry, sink).has_value());
  return out;
}

TEST(ObjectCache, SweepDropsCleanAndDehydratesModified) {
  ObjectCache cache;
  cache.insert(1, 0, Object::number(1), true);
  cache.insert(2, 0, dict_with("A", Object::number(2)), false);
  cache.insert(3, 0, Object::number(3), true);
  cache.mark_untouched();
  ASSERT_NE(cache.get(Id{3, 0}), nullptr);  // read between the two phases: kept
  cache.insert(4, 0, Object::number(4), false);
  cache.trim();
  // Object 1 was untouched and is dropped, 3 was read and stays. Of the modified ones, 2 is
  // dehydrated, while 4 came after the mark and stays live.
  EXPECT_EQ(cache.clean_count(), 1u);
  EXPECT_EQ(cache.modified_count(), 1u);
  EXPECT_EQ(cache.dehydrated_count(), 1u);
  // Counts changes in both forms: 2 dehydrated and 4 live.
  EXPECT_EQ(cache.change_count(), 2u);
  cache.trim();  // no mark in between: nothing changes
  EXPECT_EQ(cache.clean_count(), 1u);
  EXPECT_EQ(cache.dehydrated_count(), 1u);

  auto entry = cache.get_for_writing(Id{2, 0});
  ASSERT_TRUE(entry.has_value());
  // Fetching for writing hands out the dehydrated form as it is; the count further down is still
  // 1.
  EXPECT_TRUE(std::holds_alternative<const DehydratedObject*>(entry->first));
  EXPECT_TRUE(entry->second);
  EXPECT_FALSE(rendered(entry->first).empty());

  EXPECT_EQ(cache.get(Id{2, 1}), nullptr);  // another generation: stays dehydrated
  EXPECT_EQ(cache.dehydrated_count(), 1u);
  const Object* back = cache.get(Id{2, 0});
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(*back, dict_with("A", Object::number(2)));
  EXPECT_EQ(cache.dehydrated_count(), 0u);
  // Turning live must not make it clean, or the next sweep could drop the change.
  EXPECT_TRUE(cache.is_changed(2));
}

TEST(ObjectCache, DehydratedFormsRenderLikeTheLiveObject) {
  Dictionary page;
  page.set("Type", Object::name("Page"));
  page.set("Contents", Object::ref(5, 0));
  Stream in_memory{Dictionary{}, StreamSource::in_memory("q 1 0 0 1 0 0 cm Q")};
  in_memory.dictionary.set("Length", Object::number(18));
  const std::vector<Object> objects = {Object(page), Object::from_stream(in_memory),
                                       Object(Array{Object::number(1.5), Object::name("A B")})};
  for (const Object& original : objects) {
    ObjectCache cache;
    cache.insert(7, 0, original, false);
    // Kept as text now, because after the sweep the cache has no live form left to compare with.
    const std::string live = rendered(cache.get_for_writing(Id{7, 0})->first);
    const bool mergeable = cache.get_for_writing(Id{7, 0})->second;
    cache.mark_untouched();
    cache.trim();
    auto entry = cache.get_for_writing(Id{7, 0});
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(rendered(entry->first), live);
    EXPECT_EQ(entry->second, mergeable);
    // Comes last because `get` makes the entry live again; done sooner, the render check would
    // compare live with live.
    EXPECT_EQ(*cache.get(Id{7, 0}), original);
  }
}

TEST(ObjectCache, FileStreamsKeepTheirPositionAndCannotBeRendered) {
  ObjectCache cache;
  cache.insert(3, 0, Object::from_stream(Stream{Dictionary{}, StreamSource::file(1234)}), false);
  cache.mark_untouched();
  cache.trim();
  std::string out;
  StringSink sink(out);
  auto written = render_cache_entry(cache.get_for_writing(Id{3, 0})->first, sink);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().render(), "cannot render file streams");
  // Takes the stream out of the cache, dehydrated as it is, so no change is left to count
  // afterwards.
  auto streams = cache.take_streams();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].second.as_stream()->source, StreamSource::file(1234));
  EXPECT_EQ(cache.change_count(), 0u);
}

TEST(ObjectCache, CommitMakesModifiedClean) {
  ObjectCache cache;
  cache.insert(1, 0, Object::number(1), false);
  cache.insert(2, 0, Object::number(2), false);
  cache.mark_untouched();
  // Keeps 1 live while 2 is dehydrated, so the commit meets a modified entry of each form.
  ASSERT_NE(cache.get(Id{1, 0}), nullptr);
  cache.trim();
  cache.commit_written();
  EXPECT_EQ(cache.change_count(), 0u);
  // The live object stays as a clean one; the dehydrated one is dropped, not brought back.
  EXPECT_EQ(cache.clean_count(), 1u);
  ASSERT_NE(cache.get(Id{1, 0}), nullptr);
  cache.insert(1, 0, Object::number(9), true);  // a load may replace anything
  EXPECT_EQ(*cache.get(Id{1, 0})->as_number(), 9);
}

// Reading every page of a large document in page order with a sweep every
// few pages keeps the cache small.
TEST(ObjectCache, SweepKeepsMemoryFlatOverManyPages) {
  constexpr std::uint32_t kPageCount = 2000;
  testing::PdfBuilder b;
  std::string kids;
  // Page p is object 3 + 2p and its contents 4 + 2p, so the last page has 4001 and 4002, and /Size
  // below is 4003.
  for (std::uint32_t p = 0; p < kPageCount; ++p) kids += std::to_string(3 + 2 * p) + " 0 R ";
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPageCount) + " >>");
  for (std::uint32_t p = 0; p < kPageCount; ++p) {
    b.object(3 + 2 * p,
             "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(4 + 2 * p) + " 0 R >>");
    b.stream(4 + 2 * p, "", "0 0 m 1 1 l S");
  }
  const auto xref = b.xref_table();
  b.trailer("<< /Size " + std::to_string(3 + 2 * kPageCount) + " /Root 1 0 R >>", xref);
  auto doc = b.open();
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  auto pages = get_path<Array>(*doc, doc->trailer(), {"Root", "Pages", "Kids"});
  ASSERT_TRUE(pages.has_value());
  std::size_t most = 0;
  for (std::size_t i = 0; i < pages->size(); ++i) {
    auto contents = get_object_path<Object>(*doc, (*pages)[i], {"Contents"});
    ASSERT_TRUE(contents.has_value());
    ASSERT_TRUE(doc->get_object(*contents->as_ref()).has_value());
    if (i % 10 == 0) {
      // Trimming first gives entries a whole period to be read again. Marking right before the
      // trim would leave nothing touched in between, and all clean entries would go.
      doc->trim_cache();
      doc->mark_cache_unused();
    }
    most = std::max(most, doc->cache().clean_count());
  }
  // Each page brings in two objects. Twenty from the ten pages before a sweep and eighteen from
  // the nine after it make 38, which leaves some room for shared objects.
  EXPECT_LE(most, 50u);
}

// When each sweep marks and trims, over the first 12 items: the pages'
// halfway sweep, the repair's and the probes' sweep at the end of a period,
// the page copy's two staggered sweeps and the import's alternating ones.
TEST(CacheSweep, MarksAndTrimsAtItsItemsOfEveryPeriod) {
  struct Case {
    CacheSweep sweep;
    std::vector<int> marks;
    std::vector<int> trims;
  };
  // The three numbers are period, mark item and trim item: {5, 1, 3} marks at 1, 6, 11 and trims
  // at 3, 8. A halfway sweep of 3 marks at 3 / 2 = 1; with a period of 1 the half is 0, so no mark
  // falls due. A period of 0 turns both off.
  const std::vector<Case> cases = {
      {CacheSweep::halfway(20), {10}, {}},
      {CacheSweep::halfway(6), {3, 9}, {6, 12}},
      {CacheSweep::halfway(3), {1, 4, 7, 10}, {3, 6, 9, 12}},
      {CacheSweep::halfway(1), {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {CacheSweep::at_end(4), {4, 8, 12}, {4, 8, 12}},
      {CacheSweep{5, 1, 3}, {1, 6, 11}, {3, 8}},
      {CacheSweep{5, 2, 4}, {2, 7, 12}, {4, 9}},
      {CacheSweep{2, 2, 1}, {2, 4, 6, 8, 10, 12}, {1, 3, 5, 7, 9, 11}},
      {CacheSweep{0, 0, 0}, {}, {}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    // Copied because `next` advances the schedule and the cases are const.
    CacheSweep sweep = cases[c].sweep;
    std::vector<int> marks, trims;
    // Items count from 1: the first call to `next` stands for item 1.
    for (int item = 1; item <= 12; ++item) {
      const CacheSweep::Due due = sweep.next();
      if (due.mark) marks.push_back(item);
      if (due.trim) trims.push_back(item);
    }
    EXPECT_EQ(marks, cases[c].marks);
    EXPECT_EQ(trims, cases[c].trims);
  }
}

}  // namespace
}  // namespace corvel::cos
