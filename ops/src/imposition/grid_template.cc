/*
 * Builds the row codes of a plain grid, every position upright and each row closed by a RowEnd,
 * once the number of positions is found to be within the limit.
 */
#include "imposition/grid_template.h"

#include <string>

#include "numbers/saturate.h"

namespace ops {

corvel::Result<SheetFit> grid_template(std::int32_t columns, std::int32_t rows) {
  // Counts below one become zero before the cast, since a negative number would turn into a huge
  // unsigned one.
  const std::uint64_t row_count = rows < 1 ? 0 : static_cast<std::uint64_t>(rows);
  const std::uint64_t per_row = columns < 1 ? 0 : static_cast<std::uint64_t>(columns);
  const std::uint64_t positions = corvel::saturating_mul(row_count, per_row);
  if (positions > kMaxPositionsPerFace) {
    return corvel::Error::io(corvel::ErrorKind::InvalidInput,
                             "A sheet of " + std::to_string(columns) + " columns and " +
                                 std::to_string(rows) + " rows has more than " +
                                 std::to_string(kMaxPositionsPerFace) + " positions");
  }
  SheetFit fit;
  // Each row needs one code more than its positions: 3 rows of 2 columns take 6 + 3 = 9.
  fit.codes.reserve(static_cast<std::size_t>(positions + row_count));
  for (std::uint64_t r = 0; r < row_count; ++r) {
    fit.codes.insert(fit.codes.end(), static_cast<std::size_t>(per_row), RowCode::Upright);
    fit.codes.push_back(RowCode::RowEnd);
  }
  return fit;
}

}  // namespace ops
