#include "tests/sample/sample_intra_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zarn::sample {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Raster position of each coded index.
constexpr std::uint8_t kPlacement[64] = {
    0,  1,  8,  9,  2,  3,  10, 11, 4,  5,  12, 13, 6,  7,  14, 15,  //
    20, 21, 28, 29, 22, 23, 30, 31, 16, 17, 24, 25, 32, 33, 40, 41,  //
    34, 35, 42, 43, 48, 49, 56, 57, 50, 51, 58, 59, 18, 19, 26, 27,  //
    36, 37, 44, 45, 38, 39, 46, 47, 52, 53, 60, 61, 54, 55, 62, 63};

// The intra base matrix, raster order.
constexpr int kIntraBase[64] = {
    16, 16, 16, 19, 16, 19, 22, 22, 22, 22, 26, 24, 26, 22, 22, 27,  //
    27, 27, 26, 26, 26, 29, 29, 29, 27, 27, 27, 26, 34, 34, 34, 29,  //
    29, 29, 27, 27, 37, 34, 34, 32, 32, 29, 29, 38, 37, 35, 35, 34,  //
    35, 40, 40, 40, 38, 38, 48, 48, 46, 46, 58, 56, 56, 69, 69, 83};

// The decoder's dequantization factors at quantizer 0: 4096 x base x s(row) x s(column)
// rounded, with s(0) = 1 and s(k) = sqrt(2) cos(k pi / 16).
struct Factors {
  std::array<std::int32_t, 64> q{};
  Factors() {
    auto s = [](int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * kPi / 16); };
    for (int p = 0; p < 64; ++p) {
      q[p] = static_cast<std::int32_t>(std::floor(4096.0 * kIntraBase[p] * s(p / 8) * s(p % 8) + 0.5));
    }
  }
};
const Factors kFactors;

// 32-bit wrap-around arithmetic, as the decoder's transform computes.
std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
std::int32_t Mul(std::int32_t a, std::int32_t k) { return Wrap(std::int64_t{a} * k) >> 11; }

std::array<std::int32_t, 8> Transform8(const std::array<std::int32_t, 8>& x) {
  const std::int32_t a0 = x[0] + x[4], a1 = x[0] - x[4], a2 = x[2] + x[6], a3 = Mul(x[2] - x[6], 2896) - a2;
  const std::int32_t b0 = a0 + a2, b1 = a1 + a3, b2 = a1 - a3, b3 = a0 - a2;
  const std::int32_t c0 = x[3] + x[5], c1 = x[5] - x[3], c2 = x[1] + x[7], c3 = x[1] - x[7];
  const std::int32_t d0 = c0 + c2, e = Mul(c1 + c3, 3784);
  const std::int32_t f6 = Mul(c1, -5352) - d0 + e, f5 = Mul(c2 - c0, 2896) - f6, f4 = Mul(c3, 2217) - e + f5;
  return {b0 + d0, b1 + f6, b2 + f5, b3 - f4, b3 + f4, b2 - f5, b1 - f6, b0 - d0};
}

// Weight of raster coefficient p in the samples: the decoder draws about
// sum of c[p] x Weight(p) x cos((2n + 1) k pi / 16) cos((2m + 1) l pi / 16) at row n,
// column m, for p = 8k + l.
double Weight(int p) {
  const double rowScale = p / 8 == 0 ? 1 : std::sqrt(2.0), columnScale = p % 8 == 0 ? 1 : std::sqrt(2.0);
  return kIntraBase[p] / 128.0 * rowScale * columnScale;
}

// cos((2n + 1) k pi / 16) at [k][n], and the divisor that turns a projection on the
// cosines of coefficient p into the coefficient.
struct Cosines {
  std::array<std::array<double, 8>, 8> basis{};
  std::array<double, 64> divisor{};
  Cosines() {
    for (int k = 0; k < 8; ++k) {
      for (int n = 0; n < 8; ++n) basis[k][n] = std::cos((2 * n + 1) * k * kPi / 16);
    }
    for (int p = 0; p < 64; ++p) divisor[p] = (p / 8 == 0 ? 8 : 4) * (p % 8 == 0 ? 8 : 4) * Weight(p);
  }
};
const Cosines kCosines;

// Coefficients (raster order) of the samples `v` by projection on the cosines, rows
// first.
std::array<double, 64> Project(const std::array<double, 64>& v) {
  std::array<double, 64> rows{};  // [n][l]: row n projected on cosine l
  for (int n = 0; n < 8; ++n) {
    for (int l = 0; l < 8; ++l) {
      double sum = 0;
      for (int m = 0; m < 8; ++m) sum += v[8 * n + m] * kCosines.basis[l][m];
      rows[8 * n + l] = sum;
    }
  }
  std::array<double, 64> out{};
  for (int p = 0; p < 64; ++p) {
    const int k = p / 8, l = p % 8;
    double sum = 0;
    for (int n = 0; n < 8; ++n) sum += rows[8 * n + l] * kCosines.basis[k][n];
    out[p] = sum / kCosines.divisor[p];
  }
  return out;
}

int LargestError(const BlockSamples& a, const BlockSamples& b) {
  int worst = 0;
  for (int i = 0; i < 64; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// What the decoder draws for coefficients in raster order (the DC value first).
BlockSamples DrawIntraTransform(const std::array<std::int32_t, 64>& raster) {
  std::array<std::int32_t, 64> between{};
  for (int k = 0; k < 8; ++k) {
    std::array<std::int32_t, 8> column;
    for (int r = 0; r < 8; ++r) column[r] = Wrap(std::int64_t{raster[8 * r + k]} * kFactors.q[8 * r + k]) >> 11;
    const std::array<std::int32_t, 8> y = Transform8(column);
    for (int r = 0; r < 8; ++r) between[8 * r + k] = y[r];
  }
  BlockSamples out;
  for (int r = 0; r < 8; ++r) {
    std::array<std::int32_t, 8> row;
    for (int k = 0; k < 8; ++k) row[k] = between[8 * r + k];
    const std::array<std::int32_t, 8> y = Transform8(row);
    for (int k = 0; k < 8; ++k) out[8 * r + k] = static_cast<std::uint8_t>((y[k] + 127) >> 8);
  }
  return out;
}

}  // namespace

IntraFit FitIntraTransform(const BlockSamples& target) {
  std::array<double, 64> wanted;
  for (int i = 0; i < 64; ++i) wanted[i] = target[i];
  const std::array<double, 64> exact = Project(wanted);
  std::array<std::int32_t, 64> raster{};
  for (int p = 0; p < 64; ++p) raster[p] = static_cast<std::int32_t>(std::lround(exact[p]));
  raster[0] = std::clamp(raster[0], 0, 2047);
  for (int p = 1; p < 64; ++p) raster[p] = std::clamp(raster[p], -4095, 4095);

  // Rounding the coefficients and the decoder's integer arithmetic leave small errors;
  // a few passes project what is left and keep the best result.
  BlockSamples drawn = DrawIntraTransform(raster);
  int error = LargestError(drawn, target);
  for (int pass = 0; pass < 3 && error > 1; ++pass) {
    std::array<double, 64> left;
    for (int i = 0; i < 64; ++i) left[i] = static_cast<double>(target[i]) - drawn[i];
    const std::array<double, 64> correction = Project(left);
    std::array<std::int32_t, 64> next = raster;
    for (int p = 0; p < 64; ++p) next[p] += static_cast<std::int32_t>(std::lround(correction[p]));
    next[0] = std::clamp(next[0], 0, 2047);
    for (int p = 1; p < 64; ++p) next[p] = std::clamp(next[p], -4095, 4095);
    const BlockSamples nextDrawn = DrawIntraTransform(next);
    const int nextError = LargestError(nextDrawn, target);
    if (nextError >= error) break;
    raster = next;
    drawn = nextDrawn;
    error = nextError;
  }

  IntraFit fit;
  fit.dc = static_cast<std::int16_t>(raster[0]);
  int largest = 0;
  for (int j = 1; j < 64; ++j) {
    fit.coded[j] = static_cast<std::int16_t>(raster[kPlacement[j]]);
    largest = std::max(largest, std::abs(raster[kPlacement[j]]));
  }
  while ((largest >> fit.levels) != 0) ++fit.levels;
  fit.drawn = drawn;
  fit.largestError = error;
  return fit;
}

}  // namespace zarn::sample
