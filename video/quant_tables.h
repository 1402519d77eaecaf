// The two dequantization tables of the transform blocks: 16 rows (quantizer 0..15) of
// 64 factors in raster order. A coefficient c at position p dequantizes to
// (c * Q[q][p]) >> 11, so a factor of 65536 scales by 32.
#pragma once
#include <array>
#include <cstdint>

namespace zarn {

using QuantRow = std::array<std::int32_t, 64>;
using QuantTable = std::array<QuantRow, 16>;

extern const QuantTable kIntraQuantTable;
extern const QuantTable kInterQuantTable;

}  // namespace zarn
