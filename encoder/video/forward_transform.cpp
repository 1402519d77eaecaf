/*
 * Turns 8x8 blocks into quantized levels and back into pixels. The forward matrix is derived from
 * the decoder's own butterflies, so a change there carries over without a second set of constants.
 * Blocks are held in coded order from ForwardTransform through QuantizeBlock, and Raster puts them
 * back in raster order for the decoder's inverse transform.
 */
#include "encoder/video/forward_transform.h"

#include <cmath>

#include "encoder/video/coefficient_coder.h"
#include "encoder/video/encoder_kernels.h"
#include "video/block_pixels.h"
#include "video/coefficient_placement.h"
#include "video/inverse_transform.h"
#include "video/quant_tables.h"
#include "video/transform_butterflies.h"

namespace zarn::encoder {

namespace {

// The decoder's one-dimensional transform without its fixed-point rounding.
void Transform8(const double x[8], double y[8]) {
  TransformButterflies(x, y, [](double a, std::int32_t k) { return a * k / (1 << kTransformShift); });
}

TransformTables BuildTables() {
  TransformTables t{};
  double column[8][8], norm[8];
  for (int k = 0; k < 8; ++k) {
    // A single 1 at input k makes the transform return its column k. The columns are orthogonal,
    // so a column divided by its squared length gives 1 against itself and 0 against the others,
    // which is the inverse.
    double x[8] = {};
    x[k] = 1;
    Transform8(x, column[k]);
    double squared = 0;
    for (int n = 0; n < 8; ++n) squared += column[k][n] * column[k][n];
    norm[k] = std::sqrt(squared);
    for (int n = 0; n < 8; ++n) {
      t.forward[k][n] = static_cast<float>(column[k][n] / squared);
      t.forwardTransposed[n][k] = t.forward[k][n];
    }
  }
  for (int inter = 0; inter < 2; ++inter) {
    const QuantTable& table = inter ? kInterQuantTable : kIntraQuantTable;
    for (int q = 0; q < 16; ++q) {
      for (int j = 0; j < 64; ++j) {
        const int p = kCoefficientPlacement[j];
        const double factor = table[q][p];
        // Brings the transform's output to units of one level: a table entry of 4096 gives a scale
        // of 128.
        t.scale[inter][q][j] = static_cast<float>(524288.0 / factor);
        // The pixel-domain length of an error of one level: the lengths of the row and column
        // basis vectors times the step. It is squared because it multiplies squared errors.
        const double gain = factor * norm[p / 8] * norm[p % 8] / 524288.0;
        t.weight[inter][q][j] = static_cast<float>(gain * gain);
      }
    }
  }
  return t;
}

const TransformTables kTables = BuildTables();

// Flags cover the AC levels alone, so flags == 0 means that at most the DC is set. The output is
// not cleared first: the placement table has to reach each position from 1 to 63.
void Raster(const Quantized& block, std::int16_t coef[64], std::uint32_t& flags) {
  coef[0] = block.dc;
  flags = 0;
  for (int j = 1; j < 64; ++j) {
    coef[kCoefficientPlacement[j]] = block.coded[j];
    if (block.coded[j] != 0) flags |= CoefficientFlag(j);
  }
}

}  // namespace

const TransformTables& GetTransformTables() { return kTables; }

void ForwardTransform(const std::int16_t in[64], float out[64]) {
  float raster[64];
  Kernels().forwardTransform(in, kTables.forward, kTables.forwardTransposed, raster);
  for (int j = 0; j < 64; ++j) out[j] = raster[kCoefficientPlacement[j]];
}

void QuantizeBlock(const float transformed[64], bool inter, unsigned q, float lambda, Quantized& out) {
  const float* scale = kTables.scale[inter ? 1 : 0][q];
  const float* weight = kTables.weight[inter ? 1 : 0][q];
  const float dcValue = transformed[0] * scale[0];
  // Rounded half away from zero.
  long dc = static_cast<long>(dcValue < 0 ? dcValue - 0.5f : dcValue + 0.5f);
  if (inter) {
    dc = dc < -1023 ? -1023 : (dc > 1023 ? 1023 : dc);
  } else {
    dc = dc < 0 ? 0 : (dc > 2047 ? 2047 : dc);
  }
  out.dc = static_cast<std::int16_t>(dc);
  // Taken after the clamp, so clipping counts as distortion: an intra value of 2060.5 becomes 2047
  // with an error of 13.5.
  const float dcError = dcValue - static_cast<float>(dc);
  std::int8_t level[64];
  float chosen[64], zero[64];
  Kernels().quantizeLevels(transformed, scale, weight, lambda, out.coded, level, chosen, zero);
  // Entry 0 is the DC, weighed separately above; -1 is the mark of a zero coefficient, and the
  // zeroed costs keep it out of the sums.
  out.coded[0] = 0;
  level[0] = -1;
  chosen[0] = zero[0] = 0;
  // The sums in eight lanes, so that the adds do not wait on each other.
  float lanes[8] = {}, zeroLanes[8] = {};
  for (int base = 0; base < 64; base += 8) {
    for (int k = 0; k < 8; ++k) {
      lanes[k] += chosen[base + k];
      zeroLanes[k] += zero[base + k];
    }
  }
  int top = -1;
  for (int j = 1; j < 64; ++j) top = level[j] > top ? level[j] : top;
  float distortion = weight[0] * dcError * dcError;
  float zeroDistortion = distortion;
  for (int k = 0; k < 8; ++k) {
    distortion += lanes[k];
    zeroDistortion += zeroLanes[k];
  }
  // A highest level index of 3 gives 4 levels; with every entry at -1 the count is 0.
  out.levels = static_cast<unsigned>(top + 1);
  std::uint32_t bits = CoefficientBitsOfLevels(level, out.levels) + 4;
  // No AC at all may be cheaper still.
  if (out.levels != 0 && zeroDistortion + lambda * 8.0f < distortion + lambda * static_cast<float>(bits)) {
    // With lambda 10, distortions of 300 coded and 500 zeroed, and 30 bits, 500 + 80 is below 300
    // + 300, so the AC is dropped.
    for (std::int16_t& c : out.coded) c = 0;
    out.levels = 0;
    distortion = zeroDistortion;
    bits = 8;
  }
  out.distortion = distortion;
  out.acBits = bits;
}

void ReconstructIntra(const Quantized& block, unsigned q, std::uint8_t* dst, std::uint32_t pitch) {
  std::int16_t coef[64];
  std::uint32_t flags;
  Raster(block, coef, flags);
  const std::int32_t* row = kIntraQuantTable[q].data();
  if (flags == 0) {
    FillBlock(dst, pitch, DcOnlyPixel(coef[0], row[0]));
  } else {
    TransformIntra(coef, row, dst, pitch, flags);
  }
}

void ReconstructInter(const Quantized& block, unsigned q, const std::uint8_t prediction[64], std::uint8_t* dst,
                      std::uint32_t pitch) {
  std::int16_t coef[64];
  std::uint32_t flags;
  Raster(block, coef, flags);
  const std::int32_t* row = kInterQuantTable[q].data();
  if (flags == 0) {
    const std::uint8_t add = DcOnlyPixel(coef[0], row[0]);
    for (int r = 0; r < 8; ++r) {
      // The sum is taken modulo 256 and does not saturate: an add of 253 turns 100 into 97, acting
      // as -3.
      for (int c = 0; c < 8; ++c) dst[r * pitch + c] = static_cast<std::uint8_t>(prediction[8 * r + c] + add);
    }
  } else {
    TransformInterAdd(coef, row, prediction, dst, pitch, flags);
  }
}

unsigned QuantizerForLambda(float lambda) {
  // Quantizer q suits lambda near 0.15 x F(q)^2 (F the table's scale of q); the
  // boundaries lie half way between neighbours on a log scale, at 0.15 F(q) F(q + 1).
  struct Bounds {
    float above[15];
    constexpr Bounds() : above() {
      constexpr float kScale[16] = {1.0f, 4.0f / 3, 5.0f / 3, 2.0f, 8.0f / 3, 3.5f, 4.0f, 5.0f,
                                    6.0f, 8.0f, 12.0f, 17.0f, 22.0f, 28.0f, 34.0f, 44.0f};
      for (int q = 0; q < 15; ++q) above[q] = 0.15f * kScale[q] * kScale[q + 1];
    }
  };
  static constexpr Bounds kBounds;
  // The first bounds are about 0.2, 0.33 and 0.5, so a lambda of 0.4 passes two of them and gives
  // 2. Anything above the last, about 224.4, gives 15.
  unsigned q = 0;
  while (q < 15 && lambda > kBounds.above[q]) ++q;
  return q;
}

}  // namespace zarn::encoder
