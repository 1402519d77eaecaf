#include "audio/complex_fft.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#endif

// On x86-64 the radix passes are also built for AVX and chosen at run time: the same
// operations on eight lanes instead of four give the same bits. (Not on Windows, whose
// stack is not kept aligned for 32-byte spills.)
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define ZARN_FFT_AVX 1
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

void RunRadixPassesPortable(float* re, float* im, std::uint32_t points, const float* table) {
  RunRadixPasses(re, im, points, table);
}

#if defined(ZARN_FFT_AVX)
// The same on eight lanes, twiddles included.
__attribute__((target("avx"))) void RunRadixPassesAvx(float* re, float* im, std::uint32_t points,
                                                      const float* table) {
  RunRadixPasses(re, im, points, table);
}
#endif

// The stages of spans 8, 4 and 2 for one group of 8 points, done as one 8-point
// transform, its results stored in natural order: the group's q-th result is result
// q x (points / 8) + `reversedGroup` of the whole transform, written interleaved to out.
void EightPointTail(const float* re, const float* im, float* out, std::uint32_t stride,
                    std::uint32_t reversedGroup) {
  constexpr float kHalfRoot2 = 0.70710678118654752f;
  // Span 8: sums go to the even results, twiddled differences to the odd ones.
  const float a0r = re[0] + re[4], a0i = im[0] + im[4];
  const float a1r = re[1] + re[5], a1i = im[1] + im[5];
  const float a2r = re[2] + re[6], a2i = im[2] + im[6];
  const float a3r = re[3] + re[7], a3i = im[3] + im[7];
  const float d0r = re[0] - re[4], d0i = im[0] - im[4];
  const float d1r = re[1] - re[5], d1i = im[1] - im[5];
  const float d2r = re[2] - re[6], d2i = im[2] - im[6];
  const float d3r = re[3] - re[7], d3i = im[3] - im[7];
  // b1 = d1 (1 - i) / sqrt 2, b2 = -i d2, b3 = -d3 (1 + i) / sqrt 2.
  const float b0r = d0r, b0i = d0i;
  const float b1r = (d1r + d1i) * kHalfRoot2, b1i = (d1i - d1r) * kHalfRoot2;
  const float b2r = d2i, b2i = -d2r;
  const float b3r = (d3i - d3r) * kHalfRoot2, b3i = -(d3r + d3i) * kHalfRoot2;

  // Two 4-point transforms: y -> (y0 + y2) +- (y1 + y3), (y0 - y2) +- (-i)(y1 - y3).
  float* o = out + 2 * reversedGroup;
  const std::uint32_t s = 2 * stride;
  {
    const float s0r = a0r + a2r, s0i = a0i + a2i, s1r = a1r + a3r, s1i = a1i + a3i;
    const float e0r = a0r - a2r, e0i = a0i - a2i, e1r = a1i - a3i, e1i = a3r - a1r;
    o[0] = s0r + s1r;
    o[1] = s0i + s1i;
    o[4 * s] = s0r - s1r;
    o[4 * s + 1] = s0i - s1i;
    o[2 * s] = e0r + e1r;
    o[2 * s + 1] = e0i + e1i;
    o[6 * s] = e0r - e1r;
    o[6 * s + 1] = e0i - e1i;
  }
  {
    const float s0r = b0r + b2r, s0i = b0i + b2i, s1r = b1r + b3r, s1i = b1i + b3i;
    const float e0r = b0r - b2r, e0i = b0i - b2i, e1r = b1i - b3i, e1i = b3r - b1r;
    o[s] = s0r + s1r;
    o[s + 1] = s0i + s1i;
    o[5 * s] = s0r - s1r;
    o[5 * s + 1] = s0i - s1i;
    o[3 * s] = e0r + e1r;
    o[3 * s + 1] = e0i + e1i;
    o[7 * s] = e0r - e1r;
    o[7 * s + 1] = e0i - e1i;
  }
}

#if defined(__SSE2__)
// Negation by the sign bit, as the scalar negation does it.
inline __m128 Negate(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }

// Rows four floats each: on return rows[k] holds element k of each input row.
inline void Transpose(__m128& r0, __m128& r1, __m128& r2, __m128& r3) {
  const __m128 t0 = _mm_unpacklo_ps(r0, r1), t1 = _mm_unpackhi_ps(r0, r1);
  const __m128 t2 = _mm_unpacklo_ps(r2, r3), t3 = _mm_unpackhi_ps(r2, r3);
  r0 = _mm_movelh_ps(t0, t2);
  r1 = _mm_movehl_ps(t2, t0);
  r2 = _mm_movelh_ps(t1, t3);
  r3 = _mm_movehl_ps(t3, t1);
}

// EightPointTail for four groups at once, one group to a vector lane, with the same
// operations in the same order. The groups are those whose results land side by side:
// for reversed indexes r .. r + 3 (r a multiple of 4), groups bitreverse(r + j) =
// g0 + {0, G/2, G/4, 3G/4} x, G = points / 8 the number of groups.
void EightPointTails(const float* re, const float* im, float* out, std::uint32_t groups,
                     std::uint32_t g0, std::uint32_t reversed) {
  const std::uint32_t at[4] = {8 * g0, 8 * (g0 + groups / 2), 8 * (g0 + groups / 4),
                               8 * (g0 + 3 * groups / 4)};
  __m128 xr[8], xi[8];
  for (int h = 0; h < 2; ++h) {
    xr[4 * h] = _mm_loadu_ps(re + at[0] + 4 * h);
    xr[4 * h + 1] = _mm_loadu_ps(re + at[1] + 4 * h);
    xr[4 * h + 2] = _mm_loadu_ps(re + at[2] + 4 * h);
    xr[4 * h + 3] = _mm_loadu_ps(re + at[3] + 4 * h);
    Transpose(xr[4 * h], xr[4 * h + 1], xr[4 * h + 2], xr[4 * h + 3]);
    xi[4 * h] = _mm_loadu_ps(im + at[0] + 4 * h);
    xi[4 * h + 1] = _mm_loadu_ps(im + at[1] + 4 * h);
    xi[4 * h + 2] = _mm_loadu_ps(im + at[2] + 4 * h);
    xi[4 * h + 3] = _mm_loadu_ps(im + at[3] + 4 * h);
    Transpose(xi[4 * h], xi[4 * h + 1], xi[4 * h + 2], xi[4 * h + 3]);
  }
  const __m128 k = _mm_set1_ps(0.70710678118654752f);
  const __m128 a0r = _mm_add_ps(xr[0], xr[4]), a0i = _mm_add_ps(xi[0], xi[4]);
  const __m128 a1r = _mm_add_ps(xr[1], xr[5]), a1i = _mm_add_ps(xi[1], xi[5]);
  const __m128 a2r = _mm_add_ps(xr[2], xr[6]), a2i = _mm_add_ps(xi[2], xi[6]);
  const __m128 a3r = _mm_add_ps(xr[3], xr[7]), a3i = _mm_add_ps(xi[3], xi[7]);
  const __m128 d0r = _mm_sub_ps(xr[0], xr[4]), d0i = _mm_sub_ps(xi[0], xi[4]);
  const __m128 d1r = _mm_sub_ps(xr[1], xr[5]), d1i = _mm_sub_ps(xi[1], xi[5]);
  const __m128 d2r = _mm_sub_ps(xr[2], xr[6]), d2i = _mm_sub_ps(xi[2], xi[6]);
  const __m128 d3r = _mm_sub_ps(xr[3], xr[7]), d3i = _mm_sub_ps(xi[3], xi[7]);
  const __m128 b0r = d0r, b0i = d0i;
  const __m128 b1r = _mm_mul_ps(_mm_add_ps(d1r, d1i), k);
  const __m128 b1i = _mm_mul_ps(_mm_sub_ps(d1i, d1r), k);
  const __m128 b2r = d2i, b2i = Negate(d2r);
  const __m128 b3r = _mm_mul_ps(_mm_sub_ps(d3i, d3r), k);
  const __m128 b3i = _mm_mul_ps(Negate(_mm_add_ps(d3r, d3i)), k);

  // Result q of the four groups goes to out[2 (q G + reversed)] onwards, interleaved.
  const auto store = [&](std::uint32_t q, __m128 r, __m128 i) {
    float* o = out + 2 * (q * groups + reversed);
    _mm_storeu_ps(o, _mm_unpacklo_ps(r, i));
    _mm_storeu_ps(o + 4, _mm_unpackhi_ps(r, i));
  };
  {
    const __m128 s0r = _mm_add_ps(a0r, a2r), s0i = _mm_add_ps(a0i, a2i);
    const __m128 s1r = _mm_add_ps(a1r, a3r), s1i = _mm_add_ps(a1i, a3i);
    const __m128 e0r = _mm_sub_ps(a0r, a2r), e0i = _mm_sub_ps(a0i, a2i);
    const __m128 e1r = _mm_sub_ps(a1i, a3i), e1i = _mm_sub_ps(a3r, a1r);
    store(0, _mm_add_ps(s0r, s1r), _mm_add_ps(s0i, s1i));
    store(4, _mm_sub_ps(s0r, s1r), _mm_sub_ps(s0i, s1i));
    store(2, _mm_add_ps(e0r, e1r), _mm_add_ps(e0i, e1i));
    store(6, _mm_sub_ps(e0r, e1r), _mm_sub_ps(e0i, e1i));
  }
  {
    const __m128 s0r = _mm_add_ps(b0r, b2r), s0i = _mm_add_ps(b0i, b2i);
    const __m128 s1r = _mm_add_ps(b1r, b3r), s1i = _mm_add_ps(b1i, b3i);
    const __m128 e0r = _mm_sub_ps(b0r, b2r), e0i = _mm_sub_ps(b0i, b2i);
    const __m128 e1r = _mm_sub_ps(b1i, b3i), e1i = _mm_sub_ps(b3r, b1r);
    store(1, _mm_add_ps(s0r, s1r), _mm_add_ps(s0i, s1i));
    store(5, _mm_sub_ps(s0r, s1r), _mm_sub_ps(s0i, s1i));
    store(3, _mm_add_ps(e0r, e1r), _mm_add_ps(e0i, e1i));
    store(7, _mm_sub_ps(e0r, e1r), _mm_sub_ps(e0i, e1i));
  }
}
#endif

#if defined(ZARN_FFT_AVX)
// Rows in, columns out: the rows are the 8 points of groups g0 + {0, 4, 2, 6, 1, 5, 3, 7} x
// eighth; on return x[k] holds point k of the eight groups.
__attribute__((target("avx"), always_inline)) inline void LoadColumns(const float* from,
                                                                      std::uint32_t g0,
                                                                      std::uint32_t eighth,
                                                                      __m256* x) {
  constexpr std::uint32_t kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  __m256 r[8];
  for (int j = 0; j < 8; ++j) r[j] = _mm256_loadu_ps(from + 8 * (g0 + kOrder[j] * eighth));
  __m256 t[8], u[8];
  for (int j = 0; j < 8; j += 2) {
    t[j] = _mm256_unpacklo_ps(r[j], r[j + 1]);
    t[j + 1] = _mm256_unpackhi_ps(r[j], r[j + 1]);
  }
  for (int j = 0; j < 8; j += 4) {
    u[j] = _mm256_shuffle_ps(t[j], t[j + 2], 0x44);
    u[j + 1] = _mm256_shuffle_ps(t[j], t[j + 2], 0xEE);
    u[j + 2] = _mm256_shuffle_ps(t[j + 1], t[j + 3], 0x44);
    u[j + 3] = _mm256_shuffle_ps(t[j + 1], t[j + 3], 0xEE);
  }
  for (int k = 0; k < 4; ++k) {
    x[k] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x20);
    x[k + 4] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x31);
  }
}

// Eight complex results, interleaved, to o[0..15].
__attribute__((target("avx"), always_inline)) inline void StoreResults(float* o, __m256 r,
                                                                       __m256 i) {
  const __m256 low = _mm256_unpacklo_ps(r, i), high = _mm256_unpackhi_ps(r, i);
  _mm256_storeu_ps(o, _mm256_permute2f128_ps(low, high, 0x20));
  _mm256_storeu_ps(o + 8, _mm256_permute2f128_ps(low, high, 0x31));
}

// EightPointTails for eight groups at once in AVX: for reversed indexes r .. r + 7 (r a
// multiple of 8), groups bitreverse(r + j) = g0 + {0, 4, 2, 6, 1, 5, 3, 7} x G / 8.
__attribute__((target("avx"))) void EightPointTailsAvx(const float* re, const float* im,
                                                       float* out, std::uint32_t groups,
                                                       std::uint32_t g0,
                                                       std::uint32_t reversed) {
  const std::uint32_t eighth = groups / 8;
  __m256 xr[8], xi[8];
  LoadColumns(re, g0, eighth, xr);
  LoadColumns(im, g0, eighth, xi);
  const __m256 sign = _mm256_set1_ps(-0.0f);
  const __m256 k = _mm256_set1_ps(0.70710678118654752f);
  const __m256 a0r = _mm256_add_ps(xr[0], xr[4]), a0i = _mm256_add_ps(xi[0], xi[4]);
  const __m256 a1r = _mm256_add_ps(xr[1], xr[5]), a1i = _mm256_add_ps(xi[1], xi[5]);
  const __m256 a2r = _mm256_add_ps(xr[2], xr[6]), a2i = _mm256_add_ps(xi[2], xi[6]);
  const __m256 a3r = _mm256_add_ps(xr[3], xr[7]), a3i = _mm256_add_ps(xi[3], xi[7]);
  const __m256 d0r = _mm256_sub_ps(xr[0], xr[4]), d0i = _mm256_sub_ps(xi[0], xi[4]);
  const __m256 d1r = _mm256_sub_ps(xr[1], xr[5]), d1i = _mm256_sub_ps(xi[1], xi[5]);
  const __m256 d2r = _mm256_sub_ps(xr[2], xr[6]), d2i = _mm256_sub_ps(xi[2], xi[6]);
  const __m256 d3r = _mm256_sub_ps(xr[3], xr[7]), d3i = _mm256_sub_ps(xi[3], xi[7]);
  const __m256 b0r = d0r, b0i = d0i;
  const __m256 b1r = _mm256_mul_ps(_mm256_add_ps(d1r, d1i), k);
  const __m256 b1i = _mm256_mul_ps(_mm256_sub_ps(d1i, d1r), k);
  const __m256 b2r = d2i, b2i = _mm256_xor_ps(d2r, sign);
  const __m256 b3r = _mm256_mul_ps(_mm256_sub_ps(d3i, d3r), k);
  const __m256 b3i = _mm256_mul_ps(_mm256_xor_ps(_mm256_add_ps(d3r, d3i), sign), k);

  // Result q of the eight groups goes to out[2 (q G + reversed)] onwards, interleaved.
  float* o = out + 2 * reversed;
  {
    const __m256 s0r = _mm256_add_ps(a0r, a2r), s0i = _mm256_add_ps(a0i, a2i);
    const __m256 s1r = _mm256_add_ps(a1r, a3r), s1i = _mm256_add_ps(a1i, a3i);
    const __m256 e0r = _mm256_sub_ps(a0r, a2r), e0i = _mm256_sub_ps(a0i, a2i);
    const __m256 e1r = _mm256_sub_ps(a1i, a3i), e1i = _mm256_sub_ps(a3r, a1r);
    StoreResults(o, _mm256_add_ps(s0r, s1r), _mm256_add_ps(s0i, s1i));
    StoreResults(o + 8 * groups, _mm256_sub_ps(s0r, s1r), _mm256_sub_ps(s0i, s1i));
    StoreResults(o + 4 * groups, _mm256_add_ps(e0r, e1r), _mm256_add_ps(e0i, e1i));
    StoreResults(o + 12 * groups, _mm256_sub_ps(e0r, e1r), _mm256_sub_ps(e0i, e1i));
  }
  {
    const __m256 s0r = _mm256_add_ps(b0r, b2r), s0i = _mm256_add_ps(b0i, b2i);
    const __m256 s1r = _mm256_add_ps(b1r, b3r), s1i = _mm256_add_ps(b1i, b3i);
    const __m256 e0r = _mm256_sub_ps(b0r, b2r), e0i = _mm256_sub_ps(b0i, b2i);
    const __m256 e1r = _mm256_sub_ps(b1i, b3i), e1i = _mm256_sub_ps(b3r, b1r);
    StoreResults(o + 2 * groups, _mm256_add_ps(s0r, s1r), _mm256_add_ps(s0i, s1i));
    StoreResults(o + 10 * groups, _mm256_sub_ps(s0r, s1r), _mm256_sub_ps(s0i, s1i));
    StoreResults(o + 6 * groups, _mm256_add_ps(e0r, e1r), _mm256_add_ps(e0i, e1i));
    StoreResults(o + 14 * groups, _mm256_sub_ps(e0r, e1r), _mm256_sub_ps(e0i, e1i));
  }
}
#endif

// Steps a bit-reversed counter below `size` (a power of two): adds one at the top bit,
// carrying downwards.
std::uint32_t NextReversed(std::uint32_t reversed, std::uint32_t size) {
  std::uint32_t bit = size >> 1;
  while (bit != 0 && (reversed & bit) != 0) {
    reversed ^= bit;
    bit >>= 1;
  }
  return reversed | bit;
}

}  // namespace

void BuildComplexFftTable(float* table, std::uint32_t points) {
  const std::uint32_t quarter = points / 4;
  const double step = 6.283185307179586476925 / points;
  for (std::uint32_t k = 0; k < quarter; ++k) {
    table[k] = static_cast<float>(std::cos(step * k));
    table[quarter + k] = static_cast<float>(std::sin(step * k));
  }
}

void ComplexFftSplit(float* re, float* im, std::uint32_t points, const float* table,
                     float* out) {
#if defined(ZARN_FFT_AVX)
  const bool avx = __builtin_cpu_supports("avx");
  if (avx) {
    RunRadixPassesAvx(re, im, points, table);
  } else {
    RunRadixPassesPortable(re, im, points, table);
  }
#else
  RunRadixPassesPortable(re, im, points, table);
#endif

  // Position p now holds result bitreverse(p). Groups of 8 are finished together;
  // group g's results belong at q x (points / 8) + bitreverse(g).
  const std::uint32_t groups = points / 8;
#if defined(ZARN_FFT_AVX)
  if (avx && groups >= 8) {
    // bitreverse(r) for r = 8m is m reversed over three bits fewer.
    std::uint32_t g0 = 0;
    for (std::uint32_t r = 0; r < groups; r += 8) {
      EightPointTailsAvx(re, im, out, groups, g0, r);
      g0 = NextReversed(g0, groups / 8);
    }
    return;
  }
#endif
#if defined(__SSE2__)
  if (groups >= 4) {
    // bitreverse(r) for r = 4m is m reversed over two bits fewer.
    std::uint32_t g0 = 0;
    for (std::uint32_t r = 0; r < groups; r += 4) {
      EightPointTails(re, im, out, groups, g0, r);
      g0 = NextReversed(g0, groups / 4);
    }
    return;
  }
#endif
  std::uint32_t reversed = 0;
  for (std::uint32_t g = 0; g < groups; ++g) {
    EightPointTail(re + 8 * g, im + 8 * g, out, groups, reversed);
    reversed = NextReversed(reversed, groups);
  }
}

void ComplexFft(float* data, std::uint32_t points, const float* table) {
  float re[kMaxFftPoints];
  float im[kMaxFftPoints];
  for (std::uint32_t m = 0; m < points; ++m) {
    re[m] = data[2 * m];
    im[m] = data[2 * m + 1];
  }
  ComplexFftSplit(re, im, points, table, data);
}

}  // namespace zarn
