#include "audio/inverse_real_dft.h"

#include <cmath>
#include <cstddef>

#include "audio/complex_fft.h"

namespace zarn {

namespace {

// Table C for the real-split step, nc = N / 4 entries: with delta = 2 pi / N as a float
// (formed as (pi / 4) / (N / 8)), C[h] = cos(h delta) / 2 and C[nc - h] = sin(h delta) / 2
// for 0 < h < N / 8, C[N / 8] = cos(pi / 4 as formed) / 2 and C[0] = cos(pi / 4 as formed).
// The angles and the functions are taken in double precision, each entry rounded once.
void BuildSplitTable(float* table, std::uint32_t blockLength) {
  const std::uint32_t quarter = blockLength / 4;
  const std::uint32_t eighth = blockLength / 8;
  const float delta = static_cast<float>(0.785398163397448309616 / eighth);
  const double middle = std::cos(static_cast<double>(delta) * eighth);
  table[0] = static_cast<float>(middle);
  table[eighth] = static_cast<float>(0.5 * middle);
  for (std::uint32_t h = 1; h < eighth; ++h) {
    const double angle = static_cast<double>(delta) * h;
    table[h] = static_cast<float>(0.5 * std::cos(angle));
    table[quarter - h] = static_cast<float>(0.5 * std::sin(angle));
  }
}

}  // namespace

void PrepareTransformTables(FftWorkArea& area, std::uint32_t blockLength) {
  const auto size = static_cast<std::int32_t>(blockLength / 4);
  if (area.tableSizes[0] == size && area.tableSizes[1] == size) return;
  BuildComplexFftTable(area.tables, blockLength / 2);
  BuildSplitTable(area.tables + blockLength / 4, blockLength);
  area.tableSizes[0] = size;
  area.tableSizes[1] = size;
}

namespace {

// The real-split step on the spectrum held as re[h] = c[2h], im[h] = c[2h + 1]: bins h
// and M - h (M = N / 2) for 0 < h < M / 2, read from the two ends inwards. lowRe/lowIm
// point at bin 0, highRe/highIm at bin M, so bin M - h is high[-h]; the two ranges
// never meet, which lets the loop run on vectors. cosines[h] = C[h] and
// sines[-h] = C[N/4 - h] (sines points at C[N/4]).
#if defined(__GNUC__)
inline __attribute__((always_inline))
#else
inline
#endif
void RealSplit(float* __restrict lowRe, float* __restrict lowIm, float* __restrict highRe,
               float* __restrict highIm, const float* __restrict cosines,
               const float* __restrict sines, std::uint32_t count) {
  for (std::uint32_t h = 1; h < count; ++h) {
    const float wkr = 0.5f - sines[-static_cast<std::ptrdiff_t>(h)];
    const float wki = cosines[h];
    const std::ptrdiff_t k = -static_cast<std::ptrdiff_t>(h);
    const float xr = lowRe[h] - highRe[k];
    const float xi = lowIm[h] + highIm[k];
    const float yr = wkr * xr + wki * xi;
    const float yi = wkr * xi - wki * xr;
    lowRe[h] = lowRe[h] - yr;
    lowIm[h] = lowIm[h] - yi;
    highRe[k] = highRe[k] + yr;
    highIm[k] = highIm[k] - yi;
  }
}

void RealSplitPortable(float* re, float* im, std::uint32_t points, const float* split) {
  const std::uint32_t quarter = points / 2;
  RealSplit(re, im, re + points, im + points, split, split + quarter, quarter);
}

// The same in AVX on x86-64, chosen at run time: the same operations on wider vectors.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define ZARN_SPLIT_AVX 1
__attribute__((target("avx"))) void RealSplitAvx(float* re, float* im, std::uint32_t points,
                                                 const float* split) {
  const std::uint32_t quarter = points / 2;
  RealSplit(re, im, re + points, im + points, split, split + quarter, quarter);
}
#endif

}  // namespace

void InverseRealDft(float* c, std::uint32_t blockLength, const FftWorkArea& area) {
  const std::uint32_t points = blockLength / 2;
  float re[kMaxFftPoints];
  float im[kMaxFftPoints];
  for (std::uint32_t m = 0; m < points; ++m) {
    re[m] = c[2 * m];
    im[m] = c[2 * m + 1];
  }
  InverseRealDftSplit(re, im, blockLength, area, c);
}

void InverseRealDftSplit(float* re, float* im, std::uint32_t blockLength, const FftWorkArea& area,
                         float* x) {
  const std::uint32_t quarter = blockLength / 4;
  const std::uint32_t points = blockLength / 2;
  const float* split = area.tables + quarter;

  // Pre-step: fold the constant term and the highest frequency into bin 0.
  const float t = (re[0] - im[0]) * 0.5f;
  im[0] = t;
  re[0] = re[0] - t;

  // Real-split step: for j = 2h, k = N - j, with wkr = 0.5 - C[N/4 - h], wki = C[h],
  // x = (c[j] - c[k]) + i (c[j+1] + c[k+1]), yr = wkr xr + wki xi, yi = wkr xi - wki xr:
  // c[j] -= yr, c[j+1] -= yi, c[k] += yr, c[k+1] -= yi. This turns the real sequence
  // into a complex one of half the length.
#if defined(ZARN_SPLIT_AVX)
  if (__builtin_cpu_supports("avx")) {
    RealSplitAvx(re, im, points, split);
  } else {
    RealSplitPortable(re, im, points, split);
  }
#else
  RealSplitPortable(re, im, points, split);
#endif

  ComplexFftSplit(re, im, points, area.tables, x);
}

}  // namespace zarn
