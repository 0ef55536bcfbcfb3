/*
 * Checks which page goes to which position of each face, and how far the sheets of a booklet are
 * shifted for creep. Slots are translated to and from 1-based page numbers by pages_of and
 * slots_of, so an expected list reads face by face. plan_page_order is tested as a whole first,
 * then the steps such as padding, stacking and folding on their own, then the limit on the number
 * of pages.
 */
#include "imposition/sheet_order.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace ops {
namespace {

// Slots written as 1-based page numbers, 0 for a blank.
std::vector<int> pages_of(const std::vector<PageSlot>& slots) {
  std::vector<int> out;
  for (const PageSlot& s : slots) {
    out.push_back(s.kind == PageSlot::Page ? static_cast<int>(s.cell) + 1 : 0);
  }
  return out;
}

// The reverse of pages_of: page numbers from 1 become cell indexes from 0, and 0 becomes a blank.
std::vector<PageSlot> slots_of(std::initializer_list<int> pages) {
  std::vector<PageSlot> out;
  for (int p : pages) {
    out.push_back(p == 0 ? PageSlot::blank() : PageSlot::page(static_cast<std::uint32_t>(p - 1)));
  }
  return out;
}

// sheets_per_saddle keeps its default here; booklet cases that need another value set it
// afterwards.
ImposeValues values(ImposeLayout layout, PageOrder order, bool double_sided, int repeat = 1,
                    bool new_stack_order = false) {
  ImposeValues v;
  v.layout = layout;
  v.page_order = order;
  v.double_sided = double_sided;
  v.repeat = repeat;
  v.new_stack_order = new_stack_order;
  return v;
}

TEST(SheetOrder, Plans) {
  using L = ImposeLayout;
  using O = PageOrder;
  struct Case {
    const char* what;
    std::uint64_t cells;
    std::uint64_t positions;
    ImposeValues v;
    std::vector<int> expected;
  };
  ImposeValues booklet16 = values(L::Saddle, O::Sequential, true);
  // A folded sheet carries four pages, so two sheets per saddle make chunks of 8. With 12 pages
  // the last chunk has just 4 and is folded on its own: 12 9 11 10.
  booklet16.sheets_per_saddle = 2;
  ImposeValues booklet12 = booklet16;
  ImposeValues booklet8 = values(L::Saddle, O::Stack, false, 5, true);
  // Zero sheets per saddle means that all sheets go into one. The stack order and the repeat of 5
  // are there to show that a booklet ignores them.
  booklet8.sheets_per_saddle = 0;
  // In stack order 10 pages on 4 positions need 3 faces, and each position counts on by one from
  // face to face: 1 2 3 lie under the first position, 4 5 6 under the second. Double-sided plans
  // put a page's successor behind it, so 5 pages 2-up give the front 1 3 and the back 2 4, then 5
  // with blanks. Cards repeat each page once per position, 3 times here, not 9. With newStackOrder
  // the repeated stack gives two equal faces 1 2, without it the faces 1 1 and 2 2.
  const Case cases[] = {
      {"grid 2x2 stack, 10 pages single-sided", 10, 4, values(L::Grid, O::Stack, false),
       {1, 4, 7, 10, 2, 5, 8, 0, 3, 6, 9, 0}},
      {"sequential double-sided, 5 pages, 2-up", 5, 2, values(L::Grid, O::Sequential, true),
       {1, 3, 2, 4, 5, 0, 0, 0}},
      {"stepAndRepeat double-sided, 3 pages, 4-up", 3, 4,
       values(L::Grid, O::StepAndRepeat, true),
       {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 0, 0, 0, 0}},
      {"cards repeat by positions whatever the order", 2, 3, values(L::Cards, O::Stack, false, 9),
       {1, 1, 1, 2, 2, 2}},
      {"sequential single-sided repeat 2", 3, 4, values(L::Grid, O::Sequential, false, 2),
       {1, 1, 2, 2, 3, 3}},
      {"repeat 0 is 1", 3, 4, values(L::Grid, O::Sequential, false, 0), {1, 2, 3}},
      {"repeat -3 is 1", 3, 4, values(L::Grid, O::Sequential, false, -3), {1, 2, 3}},
      {"sequential double-sided pairs repeated", 4, 2, values(L::Grid, O::Sequential, true, 2),
       {1, 1, 2, 2, 3, 3, 4, 4}},
      {"stack newStackOrder repeat 2", 2, 2, values(L::Grid, O::Stack, false, 2, true),
       {1, 2, 1, 2}},
      {"stack whole document repeated", 2, 2, values(L::Grid, O::Stack, false, 2, false),
       {1, 1, 2, 2}},
      {"stack double-sided, 4 pages 2-up", 4, 2, values(L::Grid, O::Stack, true),
       {1, 3, 2, 4}},
      {"booklet 16 pages, 2 sheets per saddle", 16, 2, booklet16,
       {8, 1, 7, 2, 6, 3, 5, 4, 16, 9, 15, 10, 14, 11, 13, 12}},
      {"booklet 12 pages, chunks of 8 and 4", 12, 2, booklet12,
       {8, 1, 7, 2, 6, 3, 5, 4, 12, 9, 11, 10}},
      {"booklet in one saddle ignores order and repeat", 8, 2, booklet8,
       {8, 1, 7, 2, 6, 3, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto slots = plan_page_order(c.cells, c.positions, c.v);
    ASSERT_TRUE(slots.has_value()) << slots.error().render();
    // Whole lists are compared, so their length counts too: the single-sided sequential plan of 6
    // slots on faces of 4 is not padded to 8.
    EXPECT_EQ(pages_of(*slots), c.expected);
  }
}

// Part of the stack example above: position 3 of face 2 is an empty
// position (the padding blank), not page 11.
TEST(SheetOrder, StackFaceShowsTheEmptyPosition) {
  auto slots = plan_page_order(10, 4, values(ImposeLayout::Grid, PageOrder::Stack, false));
  ASSERT_TRUE(slots.has_value());
  // Ten pages on three faces of four leave two places over. Both fall into the last stack, at the
  // end of the second and third face, and not side by side at the end of the list.
  ASSERT_EQ(slots->size(), 12u);
  EXPECT_EQ((*slots)[7], PageSlot::blank());
  EXPECT_EQ((*slots)[11], PageSlot::blank());
}

TEST(SheetOrder, SaddleFivePagesInChunksOfFour) {
  // A 5-page booklet completed to 8, one sheet per saddle: each sheet is
  // folded on its own.
  auto slots = plan_page_order(8, 2, values(ImposeLayout::Saddle, PageOrder::Sequential, true));
  ASSERT_TRUE(slots.has_value());
  EXPECT_EQ(pages_of(*slots), (std::vector<int>{4, 1, 3, 2, 8, 5, 7, 6}));
}

TEST(SheetOrder, Operations) {
  EXPECT_EQ(pages_of(pad_to_multiple(slots_of({1, 2, 3}), 2)), (std::vector<int>{1, 2, 3, 0}));
  // The outermost sheet comes first, with the last and first page on its front and the second and
  // second last on its back.
  EXPECT_EQ(pages_of(saddle_order(slots_of({1, 2, 3, 4, 5, 6, 7, 8}), 8)),
            (std::vector<int>{8, 1, 7, 2, 6, 3, 5, 4}));
  // Six slots on two positions make stacks of three: 1 2 3 and 4 5 6, dealt out in turns.
  EXPECT_EQ(pages_of(cut_and_stack(slots_of({1, 2, 3, 4, 5, 6}), 2)),
            (std::vector<int>{1, 4, 2, 5, 3, 6}));
  // The slots are read as pairs of front and back. The last front, 5, has no partner, and both of
  // its faces are filled up with blanks.
  EXPECT_EQ(pages_of(split_front_back(slots_of({1, 2, 3, 4, 5, 0}), 2)),
            (std::vector<int>{1, 3, 2, 4, 5, 0, 0, 0}));
  const std::vector<int> items{1, 2, 3};
  // Groups of two are repeated as groups, and the shorter last group is repeated as it is.
  EXPECT_EQ(repeat_groups<int>(items, 2, 2), (std::vector<int>{1, 2, 1, 2, 3, 3}));
}

// A chunk size of zero is a caller's mistake and ends the process, unlike too many pages, which is
// a returned error. The suffix DeathTest makes the test library run this suite before the others.
TEST(SheetOrderDeathTest, ZeroChunks) {
  const std::vector<int> items{1};
  EXPECT_DEATH(repeat_groups<int>(items, 0, 1), "chunk size must be non-zero");
  EXPECT_DEATH(saddle_order(slots_of({1}), 0), "chunk size must be non-zero");
}

TEST(SheetOrder, CountsBeyondTheLimitAreRefused) {
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* what;
    std::uint64_t cells;
    std::uint64_t positions;
    ImposeValues v;
  };
  // 100 cells repeated 2147483647 times exceed 32 bits, so the count must not wrap round to a
  // small number that passes. Step and repeat gets there without a repeat value: 1000 cells on
  // 100000 positions are 100 million slots.
  const Case cases[] = {
      {"repeat", 100, 4, values(ImposeLayout::Grid, PageOrder::Sequential, false, big)},
      {"repeat double-sided", 100, 4, values(ImposeLayout::Grid, PageOrder::Sequential, true, big)},
      {"stack repeat", 3, 4, values(ImposeLayout::Grid, PageOrder::Stack, true, big)},
      {"step and repeat", 1000, 100'000, values(ImposeLayout::Grid, PageOrder::StepAndRepeat, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto slots = plan_page_order(c.cells, c.positions, c.v);
    ASSERT_FALSE(slots.has_value());
    EXPECT_NE(slots.error().render().find("more than 349525 pages"), std::string::npos);
  }
}

TEST(SheetOrder, CreepLists) {
  struct Case {
    const char* what;
    std::uint64_t cells;
    std::int32_t per_saddle;
    double creep;
    CreepDir dir;
    std::vector<double> expected;
  };
  // Each sheet has two entries of the same value, one per face. In a saddle of three sheets with
  // creep 0.5 the outermost moves by 2 x 0.5 = 1 and the innermost stays; inward, the outermost
  // stays and the innermost moves by -1. The count starts anew with each saddle and uses that
  // saddle's own sheets, so a last saddle of one sheet has no shift at all. Zero per saddle puts
  // the three sheets into one.
  const Case cases[] = {
      {"three sheets outward", 12, 3, 0.5, CreepDir::Outward, {1, 1, 0.5, 0.5, 0, 0}},
      {"three sheets inward", 12, 3, 0.5, CreepDir::Inward, {0, 0, -0.5, -0.5, -1, -1}},
      {"two saddles of two", 16, 2, 1, CreepDir::Outward, {1, 1, 0, 0, 1, 1, 0, 0}},
      {"all sheets in one saddle", 12, 0, 1, CreepDir::Outward, {2, 2, 1, 1, 0, 0}},
      {"last saddle shorter", 12, 2, 1, CreepDir::Outward, {1, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(creep_list(c.cells, c.per_saddle, c.creep, c.dir), c.expected);
  }
}

}  // namespace
}  // namespace ops
