// The last three stages of the complex transform for four groups of 8 points at once,
// in SSE2 (see audio_routines.h).
#include <emmintrin.h>

#include "audio/audio_routines.h"

namespace zarn {

namespace {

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

}  // namespace

// EightPointTail for four groups at once, one group to a vector lane, with the same
// operations in the same order. The groups are those whose results land side by side:
// for reversed indexes r .. r + 3 (r a multiple of 4), groups bitreverse(r + j) =
// g0 + {0, G/2, G/4, 3G/4} x, G = points / 8 the number of groups.
void EightPointTailsSse2(const float* re, const float* im, float* out, std::uint32_t groups, std::uint32_t g0,
                         std::uint32_t reversed) {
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

}  // namespace zarn
