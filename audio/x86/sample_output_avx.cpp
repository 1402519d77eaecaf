// The sample output in AVX: sixteen samples at a time, the same operations per lane as
// the SSE2 form.
#include <immintrin.h>

#include "audio/audio_routines.h"
#include "audio/exact_sample.h"

namespace zarn {

// Converts whole groups of sixteen and returns how many samples were written, leaving up to 15 to
// the caller: a count of 37 returns 32.
std::uint32_t ConvertSamplesAvx(const float* x, std::uint32_t count, float gain, std::int16_t* output) {
  const __m256 g = _mm256_set1_ps(gain);
  const __m256 quarter = _mm256_set1_ps(0.25f);
  std::uint32_t done = 0;
  for (; count - done >= 16; done += 16) {
    const __m256 p0 = _mm256_mul_ps(_mm256_loadu_ps(x + done), g);
    const __m256 p1 = _mm256_mul_ps(_mm256_loadu_ps(x + done + 8), g);
    const __m256i i0 = _mm256_cvtps_epi32(p0);
    const __m256i i1 = _mm256_cvtps_epi32(p1);
    const __m256 d0 = _mm256_sub_ps(_mm256_cvtepi32_ps(i0), p0);
    const __m256 d1 = _mm256_sub_ps(_mm256_cvtepi32_ps(i1), p1);
    // Bit k marks sample done + k, the second vector's mask being shifted up by 8. A product of
    // 2.5 rounds to 2, so its squared difference is 0.25 and it is marked; the unordered
    // comparison marks not-a-number too.
    const int doubtful =
        _mm256_movemask_ps(_mm256_cmp_ps(_mm256_mul_ps(d0, d0), quarter, _CMP_NLT_US)) |
        (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_mul_ps(d1, d1), quarter, _CMP_NLT_US)) << 8);
    // Packing the two 128-bit halves keeps the samples in order and saturates them to 16 bits.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + done),
                     _mm_packs_epi32(_mm256_castsi256_si128(i0), _mm256_extractf128_si256(i0, 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + done + 8),
                     _mm_packs_epi32(_mm256_castsi256_si128(i1), _mm256_extractf128_si256(i1, 1)));
    // This must follow the stores, since it overwrites the marked samples.
    if (doubtful != 0) {
      for (std::uint32_t k = 0; k < 16; ++k) {
        if ((doubtful >> k) & 1) output[done + k] = ExactSample(x[done + k], gain);
      }
    }
  }
  return done;
}

}  // namespace zarn
