// The 512-bit forms of the encoder's kernels: two rows of eight values, or a whole
// block of bytes, a register.
// GCC 12's headers make their undefined 512-bit values from themselves, which its own
// flow analysis then reports wherever a masked operation or a reduction inlines;
// nothing reads them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include "encoder/video/encoder_kernels.h"

namespace zarn::encoder {

namespace {

// Supplies 512-bit versions of five of the encoder's kernels, and FillAvx512Kernels writes their
// addresses into the caller's table. TwoRows gathers two rows of eight bytes that lie pitch apart,
// and EightRows and Sse8x8 build wider registers from it, reading no byte beyond the eighth of a
// row. The transform handles two rows a register and the quantizer sixteen coefficients. No state
// is kept between calls, and the splitter hands thresholds outside a byte's range to the portable
// kernel.
__m128i TwoRows(const std::uint8_t* p, std::uint32_t pitch) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + pitch)));
}

// Lane k of the result holds rows 2k and 2k + 1. The cast leaves the upper three lanes undefined,
// so all three inserts are needed before the value is used.
__m512i EightRows(const std::uint8_t* p, std::uint32_t pitch) {
  __m512i v = _mm512_castsi128_si512(TwoRows(p, pitch));
  v = _mm512_inserti32x4(v, TwoRows(p + 2 * pitch, pitch), 1);
  v = _mm512_inserti32x4(v, TwoRows(p + 4 * pitch, pitch), 2);
  return _mm512_inserti32x4(v, TwoRows(p + 6 * pitch, pitch), 3);
}

// The byte differences add up to one total per row, each in its own 64-bit lane. The largest
// result is 64 x 255 = 16320.
std::uint32_t Sad8x8(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch) {
  return static_cast<std::uint32_t>(_mm512_reduce_add_epi64(_mm512_sad_epu8(EightRows(a, aPitch), EightRows(b, bPitch))));
}

std::uint32_t Sse8x8(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch) {
  __m512i sum = _mm512_setzero_si512();
  for (int r = 0; r < 8; r += 4) {
    const __m256i x = _mm256_inserti128_si256(_mm256_castsi128_si256(TwoRows(a + r * aPitch, aPitch)),
                                              TwoRows(a + (r + 2) * aPitch, aPitch), 1);
    const __m256i y = _mm256_inserti128_si256(_mm256_castsi128_si256(TwoRows(b + r * bPitch, bPitch)),
                                              TwoRows(b + (r + 2) * bPitch, bPitch), 1);
    // Widened to 16 bits first, because a difference of two bytes can be anything from -255 to
    // 255. Squares added in pairs then reach at most 130050, which fits a 32-bit lane.
    const __m512i d = _mm512_sub_epi16(_mm512_cvtepu8_epi16(x), _mm512_cvtepu8_epi16(y));
    sum = _mm512_add_epi32(sum, _mm512_madd_epi16(d, d));
  }
  return static_cast<std::uint32_t>(_mm512_reduce_add_epi32(sum));
}

// Two matrix products: mid is in times forwardTransposed, then out is forward times mid. The
// arrays may be unaligned, as they are read and written with unaligned loads and stores or one
// value at a time.
void ForwardTransform(const std::int16_t in[64], const float forward[8][8], const float forwardTransposed[8][8],
                      float out[64]) {
  // Rows r and r + 1 in the two halves of a register.
  __m512 mid[4];
  for (int r = 0; r < 8; r += 2) {
    __m512 sum = _mm512_setzero_ps();
    for (int k = 0; k < 8; ++k) {
      // The low half repeats a value of row r, the high half the one below it in row r + 1. For r
      // = 2 and k = 3 these are in[19] and in[27].
      const __m512 v = _mm512_insertf32x8(_mm512_set1_ps(static_cast<float>(in[8 * r + k])),
                                          _mm256_set1_ps(static_cast<float>(in[8 * r + 8 + k])), 1);
      const __m256 f = _mm256_loadu_ps(forwardTransposed[k]);
      sum = _mm512_add_ps(sum, _mm512_mul_ps(v, _mm512_insertf32x8(_mm512_castps256_ps512(f), f, 1)));
    }
    mid[r / 2] = sum;
  }
  // Output rows i and i + 1 at once: each half takes its own row of F over all eight
  // rows of mid.
  for (int i = 0; i < 8; i += 2) {
    __m512 sum = _mm512_setzero_ps();
    for (int r = 0; r < 8; ++r) {
      // Even rows sit in the low half and odd rows in the high half, so row 5 is the high half of
      // mid[2].
      const __m256 row = r % 2 == 0 ? _mm512_castps512_ps256(mid[r / 2]) : _mm512_extractf32x8_ps(mid[r / 2], 1);
      const __m512 rows = _mm512_insertf32x8(_mm512_castps256_ps512(row), row, 1);
      const __m512 f = _mm512_insertf32x8(_mm512_set1_ps(forward[i][r]), _mm256_set1_ps(forward[i + 1][r]), 1);
      sum = _mm512_add_ps(sum, _mm512_mul_ps(f, rows));
    }
    _mm512_storeu_ps(out + 8 * i, sum);
  }
}

// The bit width of whole numbers 1..32767 held as floats: their exponent less 126.
__m512 BitWidths(__m512 m) {
  // The sign bit is clear, so the shift leaves just the exponent: 5 is 1.25 x 2^2, stored as 129,
  // which gives 3. A zero would give -126, so callers must not use that result.
  const __m512i exponent = _mm512_srli_epi32(_mm512_castps_si512(m), 23);
  return _mm512_cvtepi32_ps(_mm512_sub_epi32(exponent, _mm512_set1_epi32(126)));
}

// The bit width less one of whole numbers 0..32767 held as floats (-1 for 0): their
// exponent less 127, at least -1.
__m512i LevelWidths(__m512 m) {
  const __m512i exponent = _mm512_srli_epi32(_mm512_castps_si512(m), 23);
  return _mm512_max_epi32(_mm512_sub_epi32(exponent, _mm512_set1_epi32(127)), _mm512_set1_epi32(-1));
}

// For each coefficient, picks zero, the whole number below or the one above, by weighted squared
// error plus lambda x (2.5 + bit width). With a = 1.6, w = 1 and lambda = 0.1 the costs are 2.56,
// 0.71 and 0.61, so the level is 2. With lambda = 1 they are 2.56, 3.86 and 4.66, so it is 0.
void QuantizeLevels(const float transformed[64], const float scale[64], const float weight[64], float lambda,
                    std::int16_t levels[64], std::int8_t width[64], float distortion[64], float zero[64]) {
  const __m512 half = _mm512_set1_ps(0.5f), top = _mm512_set1_ps(32766.0f);
  const __m512 one = _mm512_set1_ps(1.0f), base = _mm512_set1_ps(2.5f), lambdas = _mm512_set1_ps(lambda);
  for (int p = 0; p < 64; p += 16) {
    const __m512 c = _mm512_mul_ps(_mm512_loadu_ps(transformed + p), _mm512_loadu_ps(scale + p));
    const __m512 a = _mm512_abs_ps(c);
    const __m512 w = _mm512_loadu_ps(weight + p);
    const __m512 z = _mm512_mul_ps(_mm512_mul_ps(w, a), a);
    // Capping at 32766 keeps high at 32767 or less, which still fits a 16-bit level.
    const __m512 low = _mm512_cvtepi32_ps(_mm512_cvttps_epi32(_mm512_min_ps(a, top)));
    const __m512 high = _mm512_add_ps(low, one);
    const __m512 e1 = _mm512_sub_ps(a, low), e2 = _mm512_sub_ps(a, high);
    const __m512 cost1 =
        _mm512_add_ps(_mm512_mul_ps(_mm512_mul_ps(w, e1), e1), _mm512_mul_ps(lambdas, _mm512_add_ps(base, BitWidths(low))));
    const __m512 cost2 = _mm512_add_ps(_mm512_mul_ps(_mm512_mul_ps(w, e2), e2),
                                       _mm512_mul_ps(lambdas, _mm512_add_ps(base, BitWidths(high))));
    // zero, then low when it is above 0 and cheaper, then high when cheaper still.
    const __mmask16 big = _mm512_cmp_ps_mask(a, half, _CMP_GE_OQ);
    // Without the test for low >= 1, a low of 0 would get a width of -126 and so a falsely cheap
    // cost. Strict comparisons leave a tie with the smaller magnitude.
    const __mmask16 takeLow = big & _mm512_cmp_ps_mask(low, one, _CMP_GE_OQ) & _mm512_cmp_ps_mask(cost1, z, _CMP_LT_OQ);
    const __m512 bestCost = _mm512_mask_blend_ps(takeLow, z, cost1);
    const __mmask16 takeHigh = big & _mm512_cmp_ps_mask(cost2, bestCost, _CMP_LT_OQ);
    const __m512 best = _mm512_mask_blend_ps(takeHigh, _mm512_maskz_mov_ps(takeLow, low), high);
    const __m512 e = _mm512_sub_ps(a, best);
    _mm512_storeu_ps(zero + p, z);
    // The stored distortion is the error alone; the lambda part serves only the choice.
    _mm512_storeu_ps(distortion + p, _mm512_mul_ps(_mm512_mul_ps(w, e), e));
    const __mmask16 negative = _mm512_cmp_ps_mask(c, _mm512_setzero_ps(), _CMP_LT_OQ);
    const __m512i magnitude = _mm512_cvttps_epi32(best);
    const __m512i signed32 = _mm512_mask_sub_epi32(magnitude, negative, _mm512_setzero_si512(), magnitude);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + p), _mm512_cvtepi32_epi16(signed32));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(width + p), _mm512_cvtepi32_epi8(LevelWidths(best)));
  }
}

void SplitAbove(const std::uint8_t values[64], int threshold, int* count, int* sum) {
  // The broadcast below keeps just the low eight bits, so -1 would act as 255 and select nothing.
  if (threshold < 0 || threshold > 255) return PortableKernels().splitAbove(values, threshold, count, sum);
  const __m512i v = _mm512_loadu_si512(values);
  // An unsigned, strict comparison: bit k is set when values[k] is above the threshold, and a
  // value equal to it is left out.
  const __mmask64 above = _mm512_cmpgt_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(threshold)));
  *count = static_cast<int>(__builtin_popcountll(above));
  *sum = static_cast<int>(_mm512_reduce_add_epi64(_mm512_sad_epu8(_mm512_maskz_mov_epi8(above, v), _mm512_setzero_si512())));
}

}  // namespace

// Replaces these five entries and leaves the rest of the table as it was. The processor must have
// the AVX-512 F, BW and DQ instructions before any of them is called.
void FillAvx512Kernels(EncoderKernels& k) {
  k.sad8x8 = &Sad8x8;
  k.sse8x8 = &Sse8x8;
  k.forwardTransform = &ForwardTransform;
  k.quantizeLevels = &QuantizeLevels;
  k.splitAbove = &SplitAbove;
}

}  // namespace zarn::encoder
