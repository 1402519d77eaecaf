// The AVX forms of the complex transform: the radix passes on eight lanes (the same
// operations as the portable ones, see fft_passes.h) and the last three stages for
// eight groups of 8 points at once (see audio_routines.h).
#include <immintrin.h>

#include "audio/audio_routines.h"
#include "audio/fft_passes.h"

namespace zarn {

namespace {

// Rows in, columns out: the rows are the 8 points of groups g0 + {0, 4, 2, 6, 1, 5, 3, 7} x
// eighth; on return x[k] holds point k of the eight groups.
ZARN_FFT_INLINE void LoadColumns(const float* from, std::uint32_t g0, std::uint32_t eighth, __m256* x) {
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
ZARN_FFT_INLINE void StoreResults(float* o, __m256 r, __m256 i) {
  const __m256 low = _mm256_unpacklo_ps(r, i), high = _mm256_unpackhi_ps(r, i);
  _mm256_storeu_ps(o, _mm256_permute2f128_ps(low, high, 0x20));
  _mm256_storeu_ps(o + 8, _mm256_permute2f128_ps(low, high, 0x31));
}

}  // namespace

void RunRadixPassesAvx(float* re, float* im, std::uint32_t points, const float* table) {
  RunRadixPasses(re, im, points, table);
}

// EightPointTails for eight groups at once in AVX: for reversed indexes r .. r + 7 (r a
// multiple of 8), groups bitreverse(r + j) = g0 + {0, 4, 2, 6, 1, 5, 3, 7} x G / 8.
void EightPointTailsAvx(const float* re, const float* im, float* out, std::uint32_t groups, std::uint32_t g0,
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

}  // namespace zarn
