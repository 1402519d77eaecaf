// The real-split step of the inverse real transform, written once and built both for
// the portable routine (inverse_real_dft.cpp) and for the AVX form
// (x86/real_split_avx.cpp): the same operations on wider vectors give the same bits.
// Everything here has internal linkage, so that nothing built for a wider instruction
// set is shared with other files.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define ZARN_SPLIT_INLINE inline __attribute__((always_inline))
#else
#define ZARN_SPLIT_INLINE inline
#endif

namespace zarn {
namespace {

// The real-split step on the spectrum held as re[h] = c[2h], im[h] = c[2h + 1]: bins h
// and M - h (M = N / 2) for 0 < h < M / 2, read from the two ends inwards. lowRe/lowIm
// point at bin 0, highRe/highIm at bin M, so bin M - h is high[-h]; the two ranges
// never meet, which lets the loop run on vectors. cosines[h] = C[h] and
// sines[-h] = C[N/4 - h] (sines points at C[N/4]).
ZARN_SPLIT_INLINE void RealSplit(float* __restrict lowRe, float* __restrict lowIm, float* __restrict highRe,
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

// The step over the spectrum of `points` bins held as re and im, with the split table.
ZARN_SPLIT_INLINE void RunRealSplit(float* re, float* im, std::uint32_t points, const float* split) {
  const std::uint32_t quarter = points / 2;
  RealSplit(re, im, re + points, im + points, split, split + quarter, quarter);
}

}  // namespace
}  // namespace zarn
