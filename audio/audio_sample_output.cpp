#include "audio/audio_sample_output.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#endif

#include "audio/audio_decoder_record.h"

namespace zarn {

namespace {

// One sample by the rule itself. The product of two floats is exact in a double.
// Adding 1.5 x 2^52 rounds it to an integer, ties to even (the default rounding), which
// then sits in the low bits of the sum; this holds for any product below 2^51 in
// magnitude, and larger ones are clamped anyway. Clamping the sum gives the same sample
// as clamping the rounded value, because both limits are integers. Not a number gives 0.
std::int16_t ExactSample(float x, float gain) {
  constexpr double kRounder = 0x1.8p52;
  double y = static_cast<double>(x) * static_cast<double>(gain) + kRounder;
  y = y < kRounder + 32767.0 ? y : (y == y ? kRounder + 32767.0 : kRounder);
  y = y > kRounder - 32768.0 ? y : kRounder - 32768.0;
  return static_cast<std::int16_t>(std::bit_cast<std::uint64_t>(y));
}

// The fast path in floats: p = x * gain rounded to a float, then rounded to an integer by
// adding and taking away 1.5 x 2^23. Rounding to a float is monotonic and every
// half-integer below 2^22 is a float, so the float product can reach a tie k + 1/2 but
// never cross one: its rounding equals the exact product's except when it lands exactly
// on a tie. Those samples (|r - p| = 1/2), and any whose difference is not small (huge,
// infinite or not a number), are marked doubtful and done again by the exact rule.
constexpr float kFloatRounder = 12582912.0f;

// The fast path one sample at a time, for what is left after the vectors.
void ConvertSamplesOneByOne(const float* __restrict x, std::uint32_t count, float gain,
                            std::int16_t* __restrict output) {
  for (std::uint32_t n = 0; n < count; ++n) {
    const float p = x[n] * gain;
    float r = (p + kFloatRounder) - kFloatRounder;
    const float d = r - p;
    if (!(d * d < 0.25f)) {
      output[n] = ExactSample(x[n], gain);
      continue;
    }
    r = r < 32767.0f ? r : 32767.0f;
    r = r > -32768.0f ? r : -32768.0f;
    output[n] = static_cast<std::int16_t>(static_cast<std::int32_t>(r));
  }
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define ZARN_CONVERT_AVX 1
// The vector path on sixteen samples at a time in AVX, chosen at run time: the same
// operations per lane as the SSE2 path below. Returns the number of samples done.
__attribute__((target("avx"))) std::uint32_t ConvertSamplesAvx(const float* __restrict x,
                                                                std::uint32_t count,
                                                                float gain,
                                                                std::int16_t* __restrict output) {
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
    const int doubtful =
        _mm256_movemask_ps(_mm256_cmp_ps(_mm256_mul_ps(d0, d0), quarter, _CMP_NLT_US)) |
        (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_mul_ps(d1, d1), quarter, _CMP_NLT_US)) << 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + done),
                     _mm_packs_epi32(_mm256_castsi256_si128(i0), _mm256_extractf128_si256(i0, 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + done + 8),
                     _mm_packs_epi32(_mm256_castsi256_si128(i1), _mm256_extractf128_si256(i1, 1)));
    if (doubtful != 0) {
      for (std::uint32_t k = 0; k < 16; ++k) {
        if ((doubtful >> k) & 1) output[done + k] = ExactSample(x[done + k], gain);
      }
    }
  }
  return done;
}
#endif

}  // namespace

void ConvertSamples(const float* __restrict x, std::uint32_t count, float gain,
                    std::int16_t* __restrict output) {
  std::uint32_t done = 0;
#if defined(ZARN_CONVERT_AVX)
  if (__builtin_cpu_supports("avx")) done = ConvertSamplesAvx(x, count, gain, output);
#endif
#if defined(__SSE2__)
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
#endif
  ConvertSamplesOneByOne(x + done, count - done, gain, output + done);
}

void CrossFadeAndKeepTail(std::int16_t* output, std::uint32_t blockLength, std::uint32_t overlap,
                          std::int16_t* tail, bool firstBlock) {
  if (!firstBlock) {
    // The weight of the new block rises from 0 to (V - 1) / V; the shift by log2 V
    // divides rounding towards negative infinity.
    const auto shift = static_cast<unsigned>(std::countr_zero(overlap));
    const auto v = static_cast<std::int32_t>(overlap);
    std::int32_t i = 0;
#if defined(__SSE2__)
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
#endif
    for (; i < v; ++i) {
      const std::int32_t mixed = tail[i] * (v - i) + output[i] * i;
      output[i] = static_cast<std::int16_t>(mixed >> shift);
    }
  }
  std::memcpy(tail, output + (blockLength - overlap), overlap * sizeof *tail);
}

}  // namespace zarn
