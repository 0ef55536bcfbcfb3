/*
 * Checks how a column and row count becomes a flat list of row codes, and how placed cells are
 * handed out against a list of page slots. The grid tests compare the whole code list and probe
 * the size limit from both sides. The supply tests drain a CellSupply until it answers with
 * nothing, and check that a slot naming a cell that isn't there ends the process.
 */
#include "imposition/cell_supply.h"

#include <gtest/gtest.h>

#include <limits>

#include "imposition/grid_template.h"

namespace ops {
namespace {

PlacedItem cell_named(const char* name) {
  PlacedItem cell;
  cell.name = corvel::cos::Name::from_bytes(name);
  cell.content = std::string("/") + name + " Do\n";
  return cell;
}

TEST(GridTemplate, Shapes) {
  struct Case {
    std::int32_t columns, rows;
    std::vector<RowCode> codes;
  };
  using R = RowCode;
  // A RowEnd closes each row, so 0 x 2 still gives two of them, while 3 x 0 and -5 x -5 succeed
  // with an empty list.
  const Case cases[] = {
      {2, 2, {R::Upright, R::Upright, R::RowEnd, R::Upright, R::Upright, R::RowEnd}},
      {3, 0, {}},
      {0, 2, {R::RowEnd, R::RowEnd}},
      {-5, -5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    auto fit = grid_template(c.columns, c.rows);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->codes, c.codes);
    EXPECT_FALSE(fit->turned);
  }
  const std::vector<RowCode> turned_one{RowCode::Turned, RowCode::RowEnd};
  EXPECT_EQ(count_positions(turned_one), 1u);
  EXPECT_EQ(count_rows(turned_one), 1u);
}

TEST(GridTemplate, HugeGridsAreRefusedBeforeAllocating) {
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  // The first product overflows 32 bits; 100001 x 1 is one position over the limit.
  for (auto [columns, rows] : {std::pair{big, big}, std::pair{100'001, 1}, std::pair{1000, 1000}}) {
    auto fit = grid_template(columns, rows);
    ASSERT_FALSE(fit.has_value());
    EXPECT_NE(fit.error().render().find("more than 100000 positions"), std::string::npos);
  }
  // Exactly 100000 positions is still accepted.
  EXPECT_TRUE(grid_template(1000, 100).has_value());
}

// Answers in slot order: copies for all uses but the last, which hands out
// the cell itself and leaves an empty one behind.
TEST(CellSupply, TakesInSlotOrder) {
  std::vector<PlacedItem> cells{cell_named("x1"), cell_named("x2")};
  // Slots count cells from zero: cell 0 is used three times, so its name must last until the fifth
  // take.
  CellSupply supply(std::move(cells), {PageSlot::page(0), PageSlot::blank(), PageSlot::page(1),
                                       PageSlot::page(0), PageSlot::page(0)});
  std::vector<std::string> seen;
  while (auto item = supply.take_xobject()) {
    seen.push_back(item->kind == SheetItem::Kind::Blank ? "blank"
                                                        : std::string(item->cell.name.as_bytes()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"x1", "blank", "x2", "x1", "x1"}));
  EXPECT_FALSE(supply.take_xobject().has_value());
}

TEST(CellSupplyDeathTest, BrokenInvariantsStop) {
  EXPECT_DEATH(CellSupply({cell_named("x1")}, {PageSlot::page(1)}), "page slot names cell 1");
}

}  // namespace
}  // namespace ops
