// The sample output in SSE2: eight samples at a time, and the cross-fade of eight sample
// pairs at a time (see audio_sample_output.cpp for the rules).
#include <emmintrin.h>

#include "audio/audio_routines.h"
#include "audio/exact_sample.h"

namespace zarn {

std::uint32_t ConvertSamplesSse2(const float* x, std::uint32_t count, float gain, std::int16_t* output) {
  std::uint32_t done = 0;
  // Eight samples at a time. The conversion to integers rounds to nearest, ties to even
  // (the default rounding, as the float sums of the scalar path assume too), exactly for
  // any float product below 2^31 in magnitude; the saturating pack to 16 bits is then
  // the clamp. Larger products, infinities and not-a-number convert to -2^31, whose
  // difference from the product is not small: they are doubtful like the ties, which
  // are rare and found from the comparison mask.
  const __m128 g = _mm_set1_ps(gain);
  const __m128 quarter = _mm_set1_ps(0.25f);
  for (; count - done >= 8; done += 8) {
    const __m128 p0 = _mm_mul_ps(_mm_loadu_ps(x + done), g);
    const __m128 p1 = _mm_mul_ps(_mm_loadu_ps(x + done + 4), g);
    const __m128i i0 = _mm_cvtps_epi32(p0);
    const __m128i i1 = _mm_cvtps_epi32(p1);
    const __m128 d0 = _mm_sub_ps(_mm_cvtepi32_ps(i0), p0);
    const __m128 d1 = _mm_sub_ps(_mm_cvtepi32_ps(i1), p1);
    const int doubtful = _mm_movemask_ps(_mm_cmpnlt_ps(_mm_mul_ps(d0, d0), quarter)) |
                         (_mm_movemask_ps(_mm_cmpnlt_ps(_mm_mul_ps(d1, d1), quarter)) << 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + done), _mm_packs_epi32(i0, i1));
    if (doubtful != 0) {
      for (std::uint32_t k = 0; k < 8; ++k) {
        if ((doubtful >> k) & 1) output[done + k] = ExactSample(x[done + k], gain);
      }
    }
  }
  return done;
}

std::uint32_t CrossFadeSse2(std::int16_t* output, const std::int16_t* tail, std::int32_t overlap, unsigned shift) {
  const std::int32_t v = overlap;
  std::int32_t i = 0;
  // Eight samples at a time: pairs (tail, output) times pairs (V - i, i) summed in 32
  // bits by one multiply-add, then the arithmetic shift; the results fit 16 bits again.
  // Each weight fits 16 bits, V being at most N / 2.
  const __m128i step = _mm_set1_epi16(8);
  __m128i rising = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i whole = _mm_set1_epi16(static_cast<std::int16_t>(v));
  const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
  for (; v - i >= 8; i += 8) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail + i));
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(output + i));
    const __m128i falling = _mm_sub_epi16(whole, rising);
    const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(t, o), _mm_unpacklo_epi16(falling, rising));
    const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(t, o), _mm_unpackhi_epi16(falling, rising));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + i),
                     _mm_packs_epi32(_mm_sra_epi32(low, count), _mm_sra_epi32(high, count)));
    rising = _mm_add_epi16(rising, step);
  }
  return static_cast<std::uint32_t>(i);
}

}  // namespace zarn
