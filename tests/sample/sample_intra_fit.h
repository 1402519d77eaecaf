// Fits an 8x8 block of samples with an intra transform block at quantizer 0, and draws
// the block exactly as the video decoder will (its integer inverse transform, whose
// results wrap to 8 bits), so that the coder knows the picture it leaves behind.
#pragma once
#include <array>
#include <cstdint>

#include "tests/support/video_plane_builder.h"

namespace zarn::sample {

using BlockSamples = std::array<std::uint8_t, 64>;  // raster order, 8 samples a row

struct IntraFit {
  std::int16_t dc = 0;                 // 0..2047
  test::CodedCoefficients coded{};     // in coded order; entry 0 unused
  unsigned levels = 0;                 // every |coded[j]| below 2^levels
  BlockSamples drawn{};                // what the decoder draws from them
  int largestError = 0;                // largest |drawn - target|
};

IntraFit FitIntraTransform(const BlockSamples& target);

}  // namespace zarn::sample
