// The 256-bit forms of the encoder's kernels: a row of eight values a register.
#include <immintrin.h>

#include "encoder/video/encoder_kernels.h"

namespace zarn::encoder {

namespace {

// Puts row p in the low eight bytes and row p + pitch in the high eight. Each load reads exactly
// eight bytes, so nothing right of the block is touched.
__m128i TwoRows(const std::uint8_t* p, std::uint32_t pitch) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + pitch)));
}

// Rows 0 and 1 fill the low lane, rows 2 and 3 the high one, in the same order for both blocks of
// a comparison, so equal byte positions always face each other.
__m256i FourRows(const std::uint8_t* p, std::uint32_t pitch) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(TwoRows(p, pitch)), TwoRows(p + 2 * pitch, pitch), 1);
}

// The sum of the four 64-bit lanes of sums that fit in 32 bits.
std::uint32_t Sum64(__m256i v) {
  const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  // Only the low half of each 64-bit lane is read, which is why the sums must fit in 32 bits.
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}

std::uint32_t Sad8x8(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch) {
  // The instruction leaves one sum per eight bytes, here one per row, in a 64-bit lane. The whole
  // block reaches at most 64 x 255 = 16320.
  const __m256i top = _mm256_sad_epu8(FourRows(a, aPitch), FourRows(b, bPitch));
  const __m256i bottom = _mm256_sad_epu8(FourRows(a + 4 * aPitch, aPitch), FourRows(b + 4 * bPitch, bPitch));
  return Sum64(_mm256_add_epi64(top, bottom));
}

// Two rows a register, one a lane: the sums of four bytes of a at each of the eight
// offsets into b, for a's first four bytes and for its last four.
void Sad8x8Row(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch,
               std::uint32_t sads[8]) {
  // Lane i of the sums belongs to offset i, so sads[i] compares a with the block at b + i.
  __m256i sum = _mm256_setzero_si256();
  for (int r = 0; r < 8; r += 2) {
    // The eight offsets need bytes 0 to 14 of a row of b, but the load takes 16, so all 16 must be
    // readable in each of the eight rows.
    const __m256i ref = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + r * bPitch))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + (r + 1) * bPitch)), 1);
    const __m256i block = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + r * aPitch))),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + (r + 1) * aPitch)), 1);
    sum = _mm256_add_epi16(sum, _mm256_mpsadbw_epu8(ref, block, 0x00));
    // In each lane 0x2D picks bytes 4 to 7 of a and starts b four bytes further on, so both halves
    // of a row add to the same offset's sum.
    sum = _mm256_add_epi16(sum, _mm256_mpsadbw_epu8(ref, block, 0x2D));
  }
  // At most 64 x 255 each: the 16-bit sums hold them.
  const __m128i total = _mm_add_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(sads), _mm256_cvtepu16_epi32(total));
}

std::uint32_t Sse8x8(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch) {
  __m256i sum = _mm256_setzero_si256();
  for (int r = 0; r < 8; r += 2) {
    // The bytes are widened first because a difference runs from -255 to 255. The multiply-add
    // then squares and adds neighbours in pairs, at most 2 x 65025, which needs the 32-bit lanes.
    const __m256i d = _mm256_sub_epi16(_mm256_cvtepu8_epi16(TwoRows(a + r * aPitch, aPitch)),
                                       _mm256_cvtepu8_epi16(TwoRows(b + r * bPitch, bPitch)));
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(d, d));
  }
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  s = _mm_add_epi32(s, _mm_srli_si128(s, 8));
  s = _mm_add_epi32(s, _mm_srli_si128(s, 4));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(s));
}

// Computes forward x in x transpose(forward) in two passes. The first combines rows of
// forwardTransposed, weighted by the samples of one input row; the second combines the rows of
// mid, weighted by a row of forward. This holds only while forwardTransposed really is the
// transpose of forward.
void ForwardTransform(const std::int16_t in[64], const float forward[8][8], const float forwardTransposed[8][8],
                      float out[64]) {
  __m256 mid[8];
  for (int r = 0; r < 8; ++r) {
    __m256 sum = _mm256_setzero_ps();
    for (int k = 0; k < 8; ++k) {
      const __m256 v = _mm256_set1_ps(static_cast<float>(in[8 * r + k]));
      sum = _mm256_add_ps(sum, _mm256_mul_ps(v, _mm256_loadu_ps(forwardTransposed[k])));
    }
    mid[r] = sum;
  }
  for (int i = 0; i < 8; ++i) {
    __m256 sum = _mm256_setzero_ps();
    for (int r = 0; r < 8; ++r) sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(forward[i][r]), mid[r]));
    _mm256_storeu_ps(out + 8 * i, sum);
  }
}

// The bit width of whole numbers 1..32767 held as floats: their exponent less 126.
__m256 BitWidths(__m256 m) {
  // For example 5 is 1.25 x 2^2, stored with exponent 129, giving 3 bits. The sign bit must be
  // clear, as the shift would carry it into the exponent. Zero gives -126, so callers have to rule
  // it out.
  const __m256i exponent = _mm256_srli_epi32(_mm256_castps_si256(m), 23);
  return _mm256_cvtepi32_ps(_mm256_sub_epi32(exponent, _mm256_set1_epi32(126)));
}

// Chooses for each coefficient between 0 and the two whole numbers around its scaled size, by
// weighted squared error plus lambda x (2.5 + bit width); zero is charged no bits. With weight 1,
// lambda 0.5 and size 3.6, 3 costs 0.36 + 2.25 = 2.61 and 4 costs 0.16 + 2.75 = 2.91, so 3 wins
// though 4 is nearer.
void QuantizeLevels(const float transformed[64], const float scale[64], const float weight[64], float lambda,
                    std::int16_t levels[64], std::int8_t width[64], float distortion[64], float zero[64]) {
  const __m256 signBit = _mm256_set1_ps(-0.0f), half = _mm256_set1_ps(0.5f), top = _mm256_set1_ps(32766.0f);
  const __m256 one = _mm256_set1_ps(1.0f), base = _mm256_set1_ps(2.5f), lambdas = _mm256_set1_ps(lambda);
  // The aligned stores and loads below need this alignment; the caller's arrays are accessed
  // unaligned.
  alignas(32) std::int32_t whole[64], widths[64];
  for (int p = 0; p < 64; p += 8) {
    const __m256 c = _mm256_mul_ps(_mm256_loadu_ps(transformed + p), _mm256_loadu_ps(scale + p));
    const __m256 a = _mm256_andnot_ps(signBit, c);
    const __m256 w = _mm256_loadu_ps(weight + p);
    const __m256 z = _mm256_mul_ps(_mm256_mul_ps(w, a), a);
    // Capping at 32766 keeps high within 32767, the largest level 16 bits hold.
    const __m256 low = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(_mm256_min_ps(a, top)));
    const __m256 high = _mm256_add_ps(low, one);
    const __m256 e1 = _mm256_sub_ps(a, low), e2 = _mm256_sub_ps(a, high);
    const __m256 cost1 =
        _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(w, e1), e1), _mm256_mul_ps(lambdas, _mm256_add_ps(base, BitWidths(low))));
    const __m256 cost2 = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(w, e2), e2),
                                       _mm256_mul_ps(lambdas, _mm256_add_ps(base, BitWidths(high))));
    // zero, then low when it is above 0 and cheaper, then high when cheaper still.
    const __m256 big = _mm256_cmp_ps(a, half, _CMP_GE_OQ);
    // Without the test for low >= 1, a low of 0 would get a hugely negative bit width and win
    // wrongly. Sizes from 0.5 up to 1 can still become 1 through high.
    const __m256 takeLow =
        _mm256_and_ps(_mm256_and_ps(big, _mm256_cmp_ps(low, one, _CMP_GE_OQ)), _mm256_cmp_ps(cost1, z, _CMP_LT_OQ));
    const __m256 bestCost = _mm256_blendv_ps(z, cost1, takeLow);
    const __m256 takeHigh = _mm256_and_ps(big, _mm256_cmp_ps(cost2, bestCost, _CMP_LT_OQ));
    const __m256 best = _mm256_blendv_ps(_mm256_and_ps(takeLow, low), high, takeHigh);
    const __m256 e = _mm256_sub_ps(a, best);
    // Both outputs are plain weighted errors without the lambda term: zero for dropping the
    // coefficient, distortion for the level chosen. They are equal where that level is 0.
    _mm256_storeu_ps(zero + p, z);
    _mm256_storeu_ps(distortion + p, _mm256_mul_ps(_mm256_mul_ps(w, e), e));
    const __m256 negative = _mm256_cmp_ps(c, _mm256_setzero_ps(), _CMP_LT_OQ);
    _mm256_store_si256(reinterpret_cast<__m256i*>(whole + p),
                       _mm256_cvttps_epi32(_mm256_or_ps(best, _mm256_and_ps(negative, signBit))));
    // The bit width less one: the exponent less 127, at least -1 (for 0).
    const __m256i exponent = _mm256_srli_epi32(_mm256_castps_si256(best), 23);
    _mm256_store_si256(reinterpret_cast<__m256i*>(widths + p),
                       _mm256_max_epi32(_mm256_sub_epi32(exponent, _mm256_set1_epi32(127)), _mm256_set1_epi32(-1)));
  }
  // The pack works within each lane and leaves the quarters as a, b, a, b; 0xD8 swaps the middle
  // two to restore coefficient order.
  for (int p = 0; p < 64; p += 16) {
    const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(whole + p));
    const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(whole + p + 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + p),
                        _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8));
  }
  // Two rounds of packing need the same reordering after each. The widths lie between -1 and 14,
  // so saturation never changes them.
  for (int p = 0; p < 64; p += 32) {
    const __m256i a = _mm256_packs_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(widths + p)),
                                         _mm256_load_si256(reinterpret_cast<const __m256i*>(widths + p + 8)));
    const __m256i b = _mm256_packs_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(widths + p + 16)),
                                         _mm256_load_si256(reinterpret_cast<const __m256i*>(widths + p + 24)));
    const __m256i bytes = _mm256_packs_epi16(_mm256_permute4x64_epi64(a, 0xD8), _mm256_permute4x64_epi64(b, 0xD8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(width + p), _mm256_permute4x64_epi64(bytes, 0xD8));
  }
}

void SplitAbove(const std::uint8_t values[64], int threshold, int* count, int* sum) {
  // A threshold outside 0..255 has no byte form. The portable table must keep its own splitAbove:
  // if it held this function, the call would recurse without end.
  if (threshold < 0 || threshold > 255) return PortableKernels().splitAbove(values, threshold, count, sum);
  // The byte compare is signed, so flipping the top bit of both sides maps 0..255 onto -128..127
  // in the same order. With threshold 100 the limit is -28; a value of 200 becomes 72 and counts,
  // while 100 itself equals the limit and does not.
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i limit = _mm256_set1_epi8(static_cast<char>(threshold ^ 0x80));
  __m256i total = _mm256_setzero_si256();
  int n = 0;
  for (int k = 0; k < 64; k += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + k));
    const __m256i above = _mm256_cmpgt_epi8(_mm256_xor_si256(v, flip), limit);
    n += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(above)));
    // Values not above the threshold are masked to 0, so the difference from zero adds up just the
    // counted ones.
    total = _mm256_add_epi64(total, _mm256_sad_epu8(_mm256_and_si256(v, above), _mm256_setzero_si256()));
  }
  *count = n;
  *sum = static_cast<int>(Sum64(total));
}

}  // namespace

// Replaces just these six entries and leaves anything else in k as it was. The functions execute
// AVX2 instructions, so they may be called only on a processor that has them.
void FillAvx2Kernels(EncoderKernels& k) {
  k.sad8x8 = &Sad8x8;
  k.sad8x8Row = &Sad8x8Row;
  k.sse8x8 = &Sse8x8;
  k.forwardTransform = &ForwardTransform;
  k.quantizeLevels = &QuantizeLevels;
  k.splitAbove = &SplitAbove;
}

}  // namespace zarn::encoder
