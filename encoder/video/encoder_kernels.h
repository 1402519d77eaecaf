// The video encoder's hot loops, each in a portable form (the reference) and in vector
// forms for the processor's tiers (x86/: SSE2, AVX2, AVX-512), picked once from the
// processor's features in base/ and again after the feature mask changes.
//
// Every form gives exactly the portable form's result: the integer kernels by their
// nature, the floating-point ones because each element goes through the same
// operations in the same order (no fused multiply-adds: these files are built without
// contraction) and sums run in the portable form's order.
#pragma once
#include <cstdint>

#include "base/cpu_features.h"

namespace zarn::encoder {

struct EncoderKernels {
  // Sum of absolute and of squared differences of two 8x8 blocks (rows at a pitch).
  std::uint32_t (*sad8x8)(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch);
  // The SADs of block a against the eight blocks at b + 0 .. b + 7 (each row of b must
  // have 16 bytes to read).
  void (*sad8x8Row)(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch,
                    std::uint32_t sads[8]);
  std::uint32_t (*sse8x8)(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch);
  // The detail of an 8x8 block, or of its difference from another (b null: the block
  // alone): the sum of the magnitudes of its 8x8 Hadamard transform but the first,
  // divided by 4; *sum receives the sum of the block's values.
  std::uint32_t (*hadamardDetail8x8)(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b,
                                     std::uint32_t bPitch, std::int32_t* sum);
  // out = F P F^T of 64 values in raster order, F given as its rows (forward[i][r]) and
  // transposed (forwardTransposed[r][i]): rows first, each sum in order of its terms.
  void (*forwardTransform)(const std::int16_t in[64], const float forward[8][8], const float forwardTransposed[8][8],
                           float out[64]);
  // The level of each coefficient p = 1..63 of a transformed block (in any order, the
  // DC at 0) for a quantizer row in the same order: c = transformed[p] x scale[p], |c|
  // taken to the cheapest of zero and the two whole magnitudes around it by weight[p] x
  // error^2 + lambda x (2.5 + the magnitude's bit width); levels[p] gets the signed
  // magnitude, width[p] its bit width less one (-1 for zero), distortion[p] its weighted
  // squared error and zero[p] that of zero. Entry 0 of each may be written with anything.
  void (*quantizeLevels)(const float transformed[64], const float scale[64], const float weight[64], float lambda,
                         std::int16_t levels[64], std::int8_t width[64], float distortion[64], float zero[64]);
  // The two-level split of a block's 64 values: how many lie above `threshold` and
  // their sum.
  void (*splitAbove)(const std::uint8_t values[64], int threshold, int* count, int* sum);
};

// The kernels for CpuFeatures(), filled once (and again after a mask change).
extern constinit RoutineTable<EncoderKernels> encoderKernels;
inline const EncoderKernels& Kernels() { return encoderKernels.Get(); }

// The portable forms, for the tests' comparisons.
const EncoderKernels& PortableKernels();

#if defined(ZARN_X86_FORMS)
void FillSse2Kernels(EncoderKernels& k);
void FillAvx2Kernels(EncoderKernels& k);
void FillAvx512Kernels(EncoderKernels& k);
#endif

}  // namespace zarn::encoder
