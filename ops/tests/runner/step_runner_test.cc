/*
 * Runs single steps on small generated books and checks the documents handed back, their
 * manifests, or the exact words of the error. Most tests build their input with book and pass it
 * to run, which supplies an empty set of shapes and a fixed name source; the Nest test calls
 * run_step itself because it has to see the shapes afterwards. Documents are moved into a step, so
 * a case builds new ones or passes on the previous step's result. The remaining checks call the
 * value derivation and page selection functions directly, without running a step.
 */
#include "runner/step_runner.h"

#include <gtest/gtest.h>

#include <utility>

#include "errors/encrypted_input.h"
#include "selection/page_selection.h"
#include "support/labelled_book.h"
#include "support/page_tree_file.h"
#include "support/sticker_masks.h"

namespace ops {
namespace {

using corvel::testing::open_bytes;

// A step of every kind with its record's defaults.
template <std::size_t... I>
std::vector<OpValues> every_kind(std::index_sequence<I...>) {
  // Choosing the alternative by index rather than by type works even where two kinds share one
  // record type.
  return {OpValues{StepParams(std::in_place_index<I>)}...};
}
std::vector<OpValues> every_kind() {
  // The sequence runs over the whole variant, so a kind added to StepParams is tested without a
  // change here.
  return every_kind(std::make_index_sequence<std::variant_size_v<StepParams>>());
}

// The name given here is the one that errors and manifest entries show. An encrypted book must
// still pass make_input_doc, so that the refusal comes from the step under test.
InputDoc book(std::uint64_t pages, const std::string& name = "book.pdf", bool encrypted = false) {
  std::string bytes = testing::labelled_book(pages, "/MediaBox [0 0 200 300]");
  if (encrypted) bytes = testing::with_encrypt(std::move(bytes));
  auto doc = corvel::cos::Document::from_reader(
      std::make_unique<corvel::cos::MemoryReadWriteSeek>(std::move(bytes)), name);
  auto input = make_input_doc(std::move(*doc));
  EXPECT_TRUE(input.has_value());
  return std::move(*input);
}

// The index counts from 0 while errors count from 1: index 2 is reported as "step 3". The shapes
// are local and dropped on return, so a test that inspects them can't use this helper.
corvel::Result<std::vector<InputDoc>> run(const OpValues& step, std::vector<InputDoc> docs,
                                          InputDoc* extra = nullptr, std::size_t index = 0) {
  StickerShapes shapes;
  return run_step(
      step, std::move(docs), extra, shapes, [](std::size_t n) { return std::string(n, 'a'); },
      [](StepProgress) {}, index);
}

// Every kind has its routine in the runner's table: each runs on a book of
// two pages, and one that succeeds hands documents back.
TEST(RunStep, EveryKindRuns) {
  for (const OpValues& step : every_kind()) {
    SCOPED_TRACE(step.kind_name());
    std::vector<InputDoc> docs;
    docs.push_back(book(2));
    auto result = run(step, std::move(docs));
    // A step may refuse its default values, and that is accepted here; what is ruled out is
    // success with an empty list.
    if (result) {
      EXPECT_FALSE(result->empty());
    }
  }
}

// A Nest step takes the shapes over and turns the whole list into one
// document of nested sheets; any other step leaves the shapes alone.
TEST(RunStep, NestTakesTheShapesOver) {
  StickerShapes shapes;
  shapes.add_profiles(0, 0, outline_profiles(test::mask_of({"##", "##"})));
  shapes.add_profiles(1, 0, outline_profiles(test::mask_of({"#", "#"})));
  shapes.finish();
  // run_step gets the shapes by reference and may empty them, so the comparison after the Shuffle
  // needs a copy made beforehand.
  const StickerShapes kept = shapes;
  NestValues values;
  values.paper_width = 10;
  values.paper_height = 10;
  values.pixels_per_point = 1;
  const auto names = [](std::size_t n) { return std::string(n, 'a'); };
  const auto progress = [](StepProgress) {};

  std::vector<InputDoc> docs;
  docs.push_back(book(1, "a.pdf"));
  docs.push_back(book(1, "b.pdf"));
  // Range "1" keeps the only page of each book, so the Nest step below still gets two documents
  // for the two shapes.
  auto shuffled = run_step(OpValues::make<StepKind::Shuffle>({"1"}), std::move(docs), nullptr,
                           shapes, names, progress);
  ASSERT_TRUE(shuffled.has_value()) << shuffled.error().render();
  EXPECT_EQ(shapes.variants, kept.variants);

  auto nested = run_step(OpValues::make<StepKind::Nest>(values), std::move(*shuffled), nullptr,
                         shapes, names, progress);
  ASSERT_TRUE(nested.has_value()) << nested.error().render();
  // Both the variants and the page count have to be reset, which shows that the shapes were taken
  // and not merely read.
  EXPECT_TRUE(shapes.variants.empty());
  EXPECT_EQ(shapes.page_count, 0U);
  ASSERT_EQ(nested->size(), 1U);
  // Fill-sheet: one sheet per page, counted from 0.
  ASSERT_EQ((*nested)[0].manifest.size(), 2U);
  // The second sheet has page number 1 and comes from the second book, so the order of the list
  // survives the nesting.
  EXPECT_EQ((*nested)[0].manifest[1].page_number, 1U);
  EXPECT_EQ((*nested)[0].manifest[1].source_pages[0].file_path, "b.pdf");
}

TEST(RunStep, ImposingKindsDeriveTheirValues) {
  ImposeValues values;
  // The layout is set to Cards for all four kinds, so the Grid, Monkey and Saddle results can only
  // come from the kind.
  values.layout = ImposeLayout::Cards;
  values.columns = 5;
  values.rows = 7;
  values.crop_marks.marks_in_gutters = true;
  values.paper_width = 1000;
  struct Case {
    StepKind kind;
    ImposeLayout layout;
    std::int32_t columns, rows;
    bool marks_in_gutters;
  };
  // Grid and Cards keep the 5 by 7 given, while Monkey and Booklet replace it with 2 by 1. Booklet
  // alone also turns off the marks in gutters. The paper width passes through unchanged for each
  // of them.
  for (const Case& c : {Case{StepKind::Grid, ImposeLayout::Grid, 5, 7, true},
                        Case{StepKind::Cards, ImposeLayout::Cards, 5, 7, true},
                        Case{StepKind::Monkey, ImposeLayout::Monkey, 2, 1, true},
                        Case{StepKind::Booklet, ImposeLayout::Saddle, 2, 1, false}}) {
    SCOPED_TRACE(kStepKindNames[static_cast<std::size_t>(c.kind)]);
    const ImposeValues derived = derive_impose_values(c.kind, values);
    EXPECT_EQ(derived.layout, c.layout);
    EXPECT_EQ(derived.columns, c.columns);
    EXPECT_EQ(derived.rows, c.rows);
    EXPECT_EQ(derived.crop_marks.marks_in_gutters, c.marks_in_gutters);
    EXPECT_EQ(derived.paper_width, 1000);
  }
  struct Order {
    PageOrder order;
    bool double_sided;
    bool impose;
  };
  // Stack uses the impose path even when single-sided. Sequential does so only when double-sided,
  // and being double-sided is not enough by itself, as StepAndRepeat shows.
  for (const Order& o :
       {Order{PageOrder::Stack, false, true}, Order{PageOrder::Sequential, true, true},
        Order{PageOrder::Sequential, false, false}, Order{PageOrder::StepAndRepeat, true, false}}) {
    ImposeValues v;
    v.page_order = o.order;
    v.double_sided = o.double_sided;
    EXPECT_EQ(monkey_uses_impose(v), o.impose);
  }
}

TEST(RunStep, InsertPagesWithoutSecondDocumentPassesTheListThrough) {
  std::vector<InputDoc> docs;
  docs.push_back(book(3, "a.pdf"));
  docs.push_back(book(2, "b.pdf"));
  // The default null extra stands for the absent second document. The step then succeeds and keeps
  // the order and page counts instead of failing.
  auto result = run(OpValues::make<StepKind::InsertPages>({}), std::move(docs));
  ASSERT_TRUE(result.has_value()) << result.error().render();
  ASSERT_EQ(result->size(), 2u);
  EXPECT_EQ((*result)[0].doc.path(), "a.pdf");
  EXPECT_EQ((*result)[0].manifest.size(), 3u);
  EXPECT_EQ((*result)[1].manifest.size(), 2u);
}

TEST(RunStep, EmptyListsAndMerge) {
  // An empty list is no error for a step that works document by document, but Merge has nothing to
  // build its result from. Its error names the step and no file.
  auto shuffled = run(OpValues::make<StepKind::Shuffle>({"2, 1"}), {});
  ASSERT_TRUE(shuffled.has_value());
  EXPECT_TRUE(shuffled->empty());
  auto merged = run(OpValues::make<StepKind::Merge>({}), {});
  ASSERT_FALSE(merged.has_value());
  EXPECT_EQ(merged.error().render(), "step 1 (Merge): Empty doc list passed to merge().");
}

// A failing document ends the step with the routine's words, the step and
// the document named in front of them.
TEST(RunStep, FirstErrorEndsTheStep) {
  std::vector<InputDoc> docs;
  docs.push_back(book(3, "a.pdf"));
  docs.push_back(book(3, "b.pdf"));
  // The range is wrong for both books, yet only a.pdf is named, since the step stops at the first
  // failure. The caret stands under the "f", the third character of "1 foo".
  auto result = run(OpValues::make<StepKind::Shuffle>({"1 foo"}), std::move(docs), nullptr, 2);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().render(), "step 3 (Shuffle): a.pdf: I'm confused here:\n1 foo\n  ^");
}

// The file named is the one at fault: a second document of the step, or
// any one of a list the step takes whole.
TEST(RunStep, FaultsNameTheFileAtFault) {
  OverlayValues overlay;
  overlay.opacity_percent = 100;
  struct Case {
    OpValues step;
    std::vector<std::string> inputs;  // "locked" ones encrypted
    bool locked_extra;
    std::string err;
  };
  // The two Merge cases swap the place of the locked file, and InsertPages is tried with either
  // side locked, so naming a fixed position in the list would fail.
  const Case cases[] = {
      {OpValues::make<StepKind::Shuffle>({"2, 1"}), {"a.pdf", "locked.pdf"}, false,
       "step 1 (Shuffle): locked.pdf: encrypted"},
      {OpValues::make<StepKind::Merge>({}), {"a.pdf", "locked.pdf"}, false,
       "step 1 (Merge): locked.pdf: encrypted"},
      {OpValues::make<StepKind::Merge>({}), {"locked.pdf", "b.pdf"}, false,
       "step 1 (Merge): locked.pdf: encrypted"},
      {OpValues::make<StepKind::InsertPages>({}), {"a.pdf"}, true,
       "step 1 (InsertPages): extra-locked.pdf: encrypted"},
      {OpValues::make<StepKind::InsertPages>({}), {"locked.pdf"}, false,
       "step 1 (InsertPages): locked.pdf: encrypted"},
      {OpValues::make<StepKind::Overlay>(overlay), {"a.pdf"}, true,
       "step 1 (Overlay): extra-locked.pdf: encrypted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<InputDoc> docs;
    for (const std::string& name : c.inputs) {
      // The file's name decides whether it is encrypted, so a new case only needs "locked" in the
      // name.
      docs.push_back(book(2, name, name.find("locked") != std::string::npos));
    }
    // A second document is passed in every case, also to the steps that are expected to blame a
    // file of the list. It is handed over by pointer and has to outlive the run.
    InputDoc extra = c.locked_extra ? book(1, "extra-locked.pdf", true) : book(1, "extra.pdf");
    auto result = run(c.step, std::move(docs), &extra);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().render(), c.err);
    // What to do stays beneath, whoever named the file.
    EXPECT_EQ(result.error().chain().back(), corvel::kDecryptAdvice);
  }
}

TEST(PageSelection, DedupAndSelect) {
  // Pages count from 0 and come out sorted and once each. Blanks are dropped and a turn is
  // ignored: 2, 0, 2, blank and 1 turned by 90 give 0, 1, 2.
  EXPECT_EQ(dedup_page_range({PageSpec::of_page(2), PageSpec::of_page(0), PageSpec::of_page(2),
                              PageSpec::blank(), PageSpec::of_page(1, 90)}),
            (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_TRUE(dedup_page_range({PageSpec::blank()}).empty());

  struct Case {
    const char* range;
    std::vector<std::uint64_t> pages;
  };
  // Ranges count from 1 and the results from 0, so "2>" selects index 1. Page 9 of a five-page
  // book selects nothing and is no error, and "all, 1" does not list the first page twice.
  for (const Case& c : {Case{"3, 1, 3, x, 2", {0, 1, 2}}, Case{"2>", {1}}, Case{"9", {}},
                        Case{"all, 1", {0, 1, 2, 3, 4}}}) {
    SCOPED_TRACE(c.range);
    InputDoc input = book(5);
    auto selected = select_pages(input.doc, c.range);
    ASSERT_TRUE(selected.has_value()) << selected.error().render();
    std::vector<std::uint64_t> got;
    for (const auto& entry : *selected) got.push_back(entry.page_index);
    EXPECT_EQ(got, c.pages);
  }
  InputDoc input = book(5);
  // An empty item refuses the whole range, although pages 1 and 2 are readable. The caret stands
  // at the fourth character, past both commas.
  auto refused = select_pages(input.doc, "1,,2");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(), "I'm confused here:\n1,,2\n   ^");
}

}  // namespace
}  // namespace ops
