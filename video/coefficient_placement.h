// Where each coded coefficient index lands in the 8x8 block (raster position
// 8 * row + column): coded order runs through 2x2 squares in a fixed pattern.
#pragma once
#include <cstdint>

namespace zarn {

inline constexpr std::uint8_t kCoefficientPlacement[64] = {
    0,  1,  8,  9,  2,  3,  10, 11, 4,  5,  12, 13, 6,  7,  14, 15,
    20, 21, 28, 29, 22, 23, 30, 31, 16, 17, 24, 25, 32, 33, 40, 41,
    34, 35, 42, 43, 48, 49, 56, 57, 50, 51, 58, 59, 18, 19, 26, 27,
    36, 37, 44, 45, 38, 39, 46, 47, 52, 53, 60, 61, 54, 55, 62, 63,
};

// What a nonzero coefficient at coded index j tells the transform: bit c for a
// coefficient in rows 1..7 of column c, bit 8 + c for one in row 0.
constexpr std::uint16_t CoefficientFlag(int j) {
  const int p = kCoefficientPlacement[j];
  return static_cast<std::uint16_t>(p >= 8 ? 1u << (p % 8) : 1u << (8 + p));
}

}  // namespace zarn
