// The exact rule for one output sample, shared by the portable sample output and its
// vector forms (x86/sample_output_*.cpp), which redo their doubtful samples by it.
// Internal linkage, so that nothing built for a wider instruction set is shared with
// other files.
#pragma once
#include <bit>
#include <cstdint>

namespace zarn {
namespace {

// One sample by the rule itself. The product of two floats is exact in a double.
// Adding 1.5 x 2^52 rounds it to an integer, ties to even (the default rounding), which
// then sits in the low bits of the sum; this holds for any product below 2^51 in
// magnitude, and larger ones are clamped anyway. Clamping the sum gives the same sample
// as clamping the rounded value, because both limits are integers. Not a number gives 0.
inline std::int16_t ExactSample(float x, float gain) {
  constexpr double kRounder = 0x1.8p52;
  double y = static_cast<double>(x) * static_cast<double>(gain) + kRounder;
  y = y < kRounder + 32767.0 ? y : (y == y ? kRounder + 32767.0 : kRounder);
  y = y > kRounder - 32768.0 ? y : kRounder - 32768.0;
  return static_cast<std::int16_t>(std::bit_cast<std::uint64_t>(y));
}

}  // namespace
}  // namespace zarn
