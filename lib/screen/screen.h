// Screen services: text and attributes written straight into the cells.
#pragma once

#include <string_view>

#include "core/runtime.h"

namespace virn {

// Writes text into consecutive cells from (row, col) in attr; no clipping at
// the row end (the next row continues), no cursor move.
void PRINTAT(Runtime& rt, int row, int col, int attr, std::string_view text);

}  // namespace virn
