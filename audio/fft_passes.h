// The radix passes of the complex transform, written once and built both for the
// portable routines (complex_fft.cpp) and for the AVX form (x86/transform_avx.cpp):
// the same operations on wider vectors give the same bits. Everything here has
// internal linkage, so that nothing built for a wider instruction set is shared with
// other files.
#pragma once
#include <cstdint>

#include "audio/complex_fft.h"

#if defined(__GNUC__)
#define ZARN_FFT_INLINE inline __attribute__((always_inline))
#else
#define ZARN_FFT_INLINE inline
#endif

namespace zarn {

// The transform decimates in frequency: each radix-2 stage of span L turns every pair
// (x[n], x[n + L/2]) of a sub-transform into (x[n] + x[n + L/2], (x[n] - x[n + L/2]) W^n)
// with W = e^(-2 pi i / L), leaving the results in bit-reversed order. Two stages at a
// time are done as one radix-4 pass; the last three stages, of spans 8, 4 and 2, are
// done per group of 8 points together with the reordering. Real and imaginary parts
// live in separate arrays so that the inner loops run over contiguous floats.
//
// A twiddle W^n = cos(2 pi n / L) - i sin(2 pi n / L) is kept as its cosine and sine.

namespace {

// Two radix-2 stages, spans 4q and 2q, over one sub-transform of 4q points given as its
// four quarters a, b, c, d: with w1 = W^n, w2 = W^2n, w3 = W^3n (W of span 4q),
//   a' = (a + c) + (b + d),        b' = ((a + c) - (b + d)) w2,
//   c' = ((a - c) - i (b - d)) w1,  d' = ((a - c) + i (b - d)) w3.
// The streams never overlap, which lets the loop run on vectors.
ZARN_FFT_INLINE void Radix4Butterflies(float* __restrict ar, float* __restrict ai, float* __restrict br,
                       float* __restrict bi, float* __restrict cr, float* __restrict ci,
                       float* __restrict dr, float* __restrict di,
                       const float* __restrict w1c, const float* __restrict w1s,
                       const float* __restrict w2c, const float* __restrict w2s,
                       const float* __restrict w3c, const float* __restrict w3s,
                       std::uint32_t count) {
  for (std::uint32_t n = 0; n < count; ++n) {
    const float sr = ar[n] + cr[n], si = ai[n] + ci[n];
    const float er = ar[n] - cr[n], ei = ai[n] - ci[n];
    const float tr = br[n] + dr[n], ti = bi[n] + di[n];
    // -i (b - d)
    const float ur = bi[n] - di[n], ui = dr[n] - br[n];
    ar[n] = sr + tr;
    ai[n] = si + ti;
    const float pr = sr - tr, pi = si - ti;
    br[n] = pr * w2c[n] + pi * w2s[n];
    bi[n] = pi * w2c[n] - pr * w2s[n];
    const float qr = er + ur, qi = ei + ui;
    cr[n] = qr * w1c[n] + qi * w1s[n];
    ci[n] = qi * w1c[n] - qr * w1s[n];
    const float vr = er - ur, vi = ei - ui;
    dr[n] = vr * w3c[n] + vi * w3s[n];
    di[n] = vi * w3c[n] - vr * w3s[n];
  }
}

// One radix-2 stage of span 4q: (a, b) -> (a + b, (a - b) W^n) and, because
// W^(n + q) = -i W^n, (c, d) -> (c + d, (c - d) (-i) W^n), for n < q.
ZARN_FFT_INLINE void Radix2Butterflies(float* __restrict ar, float* __restrict ai, float* __restrict br,
                       float* __restrict bi, float* __restrict cr, float* __restrict ci,
                       float* __restrict dr, float* __restrict di,
                       const float* __restrict cosines, const float* __restrict sines,
                       std::uint32_t count) {
  for (std::uint32_t n = 0; n < count; ++n) {
    const float wc = cosines[n];
    const float ws = sines[n];
    const float tr = ar[n] - br[n];
    const float ti = ai[n] - bi[n];
    ar[n] = ar[n] + br[n];
    ai[n] = ai[n] + bi[n];
    br[n] = tr * wc + ti * ws;
    bi[n] = ti * wc - tr * ws;
    const float ur = cr[n] - dr[n];
    const float ui = ci[n] - di[n];
    cr[n] = cr[n] + dr[n];
    ci[n] = ci[n] + di[n];
    dr[n] = ui * wc - ur * ws;
    di[n] = -(ur * wc + ui * ws);
  }
}

// Twiddles of one pass of span L = points / stride, n < count (count x stride <= points
// / 4): W^n is table entry n x stride; W^2n and W^3n are formed by complex products.
// The first pass (stride 1) reads W^n from the table in place.
struct PassTwiddles {
  const float* w1c;
  const float* w1s;
  float gatheredCos[kMaxFftPoints / 16], gatheredSin[kMaxFftPoints / 16];
  float w2c[kMaxFftPoints / 4], w2s[kMaxFftPoints / 4];
  float w3c[kMaxFftPoints / 4], w3s[kMaxFftPoints / 4];
};

ZARN_FFT_INLINE void GatherTwiddles(const float* table, std::uint32_t points, std::uint32_t stride,
                    std::uint32_t count, bool withPowers, PassTwiddles& t) {
  const float* cosines = table;
  const float* sines = table + points / 4;
  if (stride == 1) {
    t.w1c = cosines;
    t.w1s = sines;
  } else {
    for (std::uint32_t n = 0; n < count; ++n) {
      t.gatheredCos[n] = cosines[n * stride];
      t.gatheredSin[n] = sines[n * stride];
    }
    t.w1c = t.gatheredCos;
    t.w1s = t.gatheredSin;
  }
  if (!withPowers) return;
  // (c - i s)^2 = (c c - s s) - i (2 c s); (c2 - i s2)(c - i s) = (c2 c - s2 s) - i (c2 s + s2 c).
  for (std::uint32_t n = 0; n < count; ++n) {
    const float c = t.w1c[n], s = t.w1s[n];
    const float c2 = c * c - s * s, s2 = 2.0f * c * s;
    t.w2c[n] = c2;
    t.w2s[n] = s2;
    t.w3c[n] = c2 * c - s2 * s;
    t.w3s[n] = c2 * s + s2 * c;
  }
}

ZARN_FFT_INLINE void Radix4Pass(float* re, float* im, std::uint32_t points, std::uint32_t span,
                const PassTwiddles& t) {
  const std::uint32_t q = span / 4;
  for (std::uint32_t base = 0; base < points; base += span) {
    float* r = re + base;
    float* i = im + base;
    Radix4Butterflies(r, i, r + q, i + q, r + 2 * q, i + 2 * q, r + 3 * q, i + 3 * q, t.w1c,
                      t.w1s, t.w2c, t.w2s, t.w3c, t.w3s, q);
  }
}

ZARN_FFT_INLINE void Radix2Pass(float* re, float* im, std::uint32_t points, std::uint32_t span,
                const PassTwiddles& t) {
  const std::uint32_t q = span / 4;
  const std::uint32_t half = span / 2;
  for (std::uint32_t base = 0; base < points; base += span) {
    float* r = re + base;
    float* i = im + base;
    Radix2Butterflies(r, i, r + half, i + half, r + q, i + q, r + q + half, i + q + half, t.w1c,
                      t.w1s, q);
  }
}


// Radix-4 passes while at least 8 points remain below them, then one radix-2 pass when
// the stage count calls for it, down to groups of 8.
ZARN_FFT_INLINE void RunRadixPasses(float* re, float* im, std::uint32_t points,
                                    const float* table) {
  PassTwiddles twiddles;
  std::uint32_t span = points;
  while (span >= 32) {
    GatherTwiddles(table, points, points / span, span / 4, true, twiddles);
    Radix4Pass(re, im, points, span, twiddles);
    span /= 4;
  }
  if (span == 16) {
    GatherTwiddles(table, points, points / span, span / 4, false, twiddles);
    Radix2Pass(re, im, points, span, twiddles);
  }
}


}  // namespace
}  // namespace zarn
