#pragma once
// The plain grid a sheet template starts from: rows of upright positions.

#include <cstdint>

#include "errors/result.h"
#include "imposition/row_fit.h"

namespace ops {

// `rows` rows of `columns` upright positions, not turned. Rows below 1
// give no row, columns below 1 rows without a position. A template of more
// than kMaxPositionsPerFace positions is an invalid-input error, found
// before anything is allocated.
corvel::Result<SheetFit> grid_template(std::int32_t columns, std::int32_t rows);

}  // namespace ops
