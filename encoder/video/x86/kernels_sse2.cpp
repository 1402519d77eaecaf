// The 128-bit forms of the encoder's kernels.
#include <emmintrin.h>

#include "encoder/video/encoder_kernels.h"

namespace zarn::encoder {

namespace {

// Supplies 128-bit versions of seven of the encoder's kernels, which FillSse2Kernels puts into the
// caller's table. Block comparisons load eight bytes a row, widen them where differences need a
// sign, and fold the lanes into one number at the end. The Hadamard kernel runs its butterflies,
// transposes, and runs them again. The quantizer leaves its choices in two aligned scratch arrays,
// which later loops narrow to the output types. Nothing is kept between calls.
__m128i TwoRows(const std::uint8_t* p, std::uint32_t pitch) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + pitch)));
}

// Each pass takes two rows and leaves one total in each 64-bit half, so the halves are added at
// the end. The totals are small enough for the low 32 bits of each half to hold them.
std::uint32_t Sad8x8(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch) {
  __m128i sum = _mm_setzero_si128();
  for (int r = 0; r < 8; r += 2) sum = _mm_add_epi64(sum, _mm_sad_epu8(TwoRows(a + r * aPitch, aPitch), TwoRows(b + r * bPitch, bPitch)));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
}

// Compares one block of a with eight blocks of b, each starting one byte further right. The last
// one reaches byte 14, so every row of b needs 15 readable bytes.
void Sad8x8Row(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch,
               std::uint32_t sads[8]) {
  for (int k = 0; k < 8; ++k) sads[k] = Sad8x8(a, aPitch, b + k, bPitch);
}

std::uint32_t Sse8x8(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = _mm_setzero_si128();
  for (int r = 0; r < 8; ++r) {
    const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + r * aPitch)), zero);
    const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + r * bPitch)), zero);
    // Both sides were widened with zero bytes, so the difference keeps its sign in 16 bits, and
    // the multiply-add squares it and adds neighbours into 32-bit lanes.
    const __m128i d = _mm_sub_epi16(x, y);
    sum = _mm_add_epi32(sum, _mm_madd_epi16(d, d));
  }
  // Folds four lanes into one: the upper two onto the lower two, then the second onto the first.
  sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 8));
  sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 4));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum));
}

// The three butterfly stages of eight registers (the same lane of each is one vector).
void Butterflies(__m128i v[8]) {
  // The span runs 1, 2, 4, so v[0] is paired with v[1], then v[2], then v[4], and ends as the sum
  // of all eight. Each stage can double a magnitude, so one call grows values by up to 8. Nothing
  // is scaled back here.
  for (int span = 1; span < 8; span *= 2) {
    for (int c = 0; c < 8; c += 2 * span) {
      for (int k = c; k < c + span; ++k) {
        const __m128i x = v[k], y = v[k + span];
        v[k] = _mm_add_epi16(x, y);
        v[k + span] = _mm_sub_epi16(x, y);
      }
    }
  }
}

// Interleaves 16-bit lanes, then 32-bit pairs, then 64-bit halves. Afterwards lane j of v[i] is
// what lane i of v[j] was. The a and b values are all computed before v is overwritten, so it
// works in place.
void Transpose8x8(__m128i v[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
  const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
  const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
  const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  v[0] = _mm_unpacklo_epi64(b0, b4);
  v[1] = _mm_unpackhi_epi64(b0, b4);
  v[2] = _mm_unpacklo_epi64(b1, b5);
  v[3] = _mm_unpackhi_epi64(b1, b5);
  v[4] = _mm_unpacklo_epi64(b2, b6);
  v[5] = _mm_unpackhi_epi64(b2, b6);
  v[6] = _mm_unpacklo_epi64(b3, b7);
  v[7] = _mm_unpackhi_epi64(b3, b7);
}

// In 16-bit lanes: a difference is at most 255 either way and the transform multiplies
// by at most 64, so nothing overflows.
std::uint32_t HadamardDetail8x8(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b,
                                std::uint32_t bPitch, std::int32_t* sum) {
  const __m128i zero = _mm_setzero_si128();
  __m128i v[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + r * aPitch)), zero);
    // A null b stands for a block of zeros, so the result then describes a alone.
    const __m128i y = b != nullptr
                          ? _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + r * bPitch)), zero)
                          : zero;
    v[r] = _mm_sub_epi16(x, y);
  }
  Butterflies(v);  // along the columns
  Transpose8x8(v);
  // After the transpose the registers hold columns, so the same code now combines values along
  // each row. There is no need to transpose back, since the magnitudes are summed in any order and
  // the block's sum stays in lane 0 of v[0].
  Butterflies(v);  // along the rows
  // v[0] lane 0 is the block's sum; every other coefficient counts by its magnitude.
  *sum = static_cast<std::int16_t>(_mm_cvtsi128_si32(v[0]));
  const __m128i ones = _mm_set1_epi16(1);
  __m128i total = zero;
  for (int r = 0; r < 8; ++r) {
    // SSE2 has no 16-bit absolute value, so this takes the larger of the value and its negation.
    // The magnitudes stop at 255 x 64 = 16320, so the negation cannot overflow.
    const __m128i magnitude = _mm_max_epi16(v[r], _mm_sub_epi16(zero, v[r]));
    // Multiplying by ones adds neighbouring 16-bit values into 32-bit lanes, where 64 magnitudes
    // have room.
    total = _mm_add_epi32(total, _mm_madd_epi16(magnitude, ones));
  }
  total = _mm_add_epi32(total, _mm_srli_si128(total, 8));
  total = _mm_add_epi32(total, _mm_srli_si128(total, 4));
  // The total includes the block's sum, so its magnitude is taken off again. If a is 10 above b
  // everywhere, *sum is 640, the total is 640 as well, and the detail returned is 0. The division
  // by 4 rounds down.
  const std::int32_t first = *sum < 0 ? -*sum : *sum;
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(total) - first) / 4;
}

// Computes mid as in times forwardTransposed, then out as forward times mid, with each row split
// into lo and hi halves of four. Only mid is known to be aligned, so the callers' arrays go
// through unaligned loads and stores.
void ForwardTransform(const std::int16_t in[64], const float forward[8][8], const float forwardTransposed[8][8],
                      float out[64]) {
  alignas(16) float mid[64];
  for (int r = 0; r < 8; ++r) {
    __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
    for (int k = 0; k < 8; ++k) {
      const __m128 v = _mm_set1_ps(static_cast<float>(in[8 * r + k]));
      lo = _mm_add_ps(lo, _mm_mul_ps(v, _mm_loadu_ps(forwardTransposed[k])));
      hi = _mm_add_ps(hi, _mm_mul_ps(v, _mm_loadu_ps(forwardTransposed[k] + 4)));
    }
    _mm_store_ps(mid + 8 * r, lo);
    _mm_store_ps(mid + 8 * r + 4, hi);
  }
  for (int i = 0; i < 8; ++i) {
    __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
    for (int r = 0; r < 8; ++r) {
      const __m128 f = _mm_set1_ps(forward[i][r]);
      lo = _mm_add_ps(lo, _mm_mul_ps(f, _mm_load_ps(mid + 8 * r)));
      hi = _mm_add_ps(hi, _mm_mul_ps(f, _mm_load_ps(mid + 8 * r + 4)));
    }
    _mm_storeu_ps(out + 8 * i, lo);
    _mm_storeu_ps(out + 8 * i + 4, hi);
  }
}

// The bit width of whole numbers 1..32767 held as floats: their exponent less 126.
__m128 BitWidths(__m128 m) {
  // Holds for positive values only, as a set sign bit would land above the exponent. For example,
  // 8 has the exponent 130 and so the width 4.
  const __m128i exponent = _mm_srli_epi32(_mm_castps_si128(m), 23);
  return _mm_cvtepi32_ps(_mm_sub_epi32(exponent, _mm_set1_epi32(126)));
}

// Weighs zero against the two whole numbers around each scaled magnitude, four at a time. At a =
// 0.7 low is 0, so only 0 and 1 compete: with w = 1 and lambda = 0.1 they cost 0.49 and 0.09 +
// 0.35 = 0.44, and 1 wins.
void QuantizeLevels(const float transformed[64], const float scale[64], const float weight[64], float lambda,
                    std::int16_t levels[64], std::int8_t width[64], float distortion[64], float zero[64]) {
  // signBit has only the top bit set: it clears the sign to get a magnitude and later puts it
  // back.
  const __m128 signBit = _mm_set1_ps(-0.0f), half = _mm_set1_ps(0.5f), top = _mm_set1_ps(32766.0f);
  const __m128 one = _mm_set1_ps(1.0f), base = _mm_set1_ps(2.5f), lambdas = _mm_set1_ps(lambda);
  alignas(16) float magnitudes[64];
  alignas(16) std::int32_t widths[64];
  for (int p = 0; p < 64; p += 4) {
    const __m128 c = _mm_mul_ps(_mm_loadu_ps(transformed + p), _mm_loadu_ps(scale + p));
    const __m128 a = _mm_andnot_ps(signBit, c);
    const __m128 w = _mm_loadu_ps(weight + p);
    const __m128 z = _mm_mul_ps(_mm_mul_ps(w, a), a);
    // The cap comes before the conversion, so large inputs cannot overflow the integer, and high
    // stays within the range BitWidths is made for.
    const __m128 low = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_min_ps(a, top)));
    const __m128 high = _mm_add_ps(low, one);
    const __m128 e1 = _mm_sub_ps(a, low), e2 = _mm_sub_ps(a, high);
    const __m128 cost1 = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(w, e1), e1), _mm_mul_ps(lambdas, _mm_add_ps(base, BitWidths(low))));
    const __m128 cost2 = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(w, e2), e2), _mm_mul_ps(lambdas, _mm_add_ps(base, BitWidths(high))));
    // zero, then low when it is above 0 and cheaper, then high when cheaper still.
    const __m128 big = _mm_cmpge_ps(a, half);
    // A low of 0 must be shut out here, because its width comes out as -126 and would make cost1
    // meaningless.
    const __m128 takeLow = _mm_and_ps(_mm_and_ps(big, _mm_cmpge_ps(low, one)), _mm_cmplt_ps(cost1, z));
    // Lanes that do not take low become 0, which is the choice of zero itself.
    __m128 best = _mm_and_ps(takeLow, low);
    const __m128 bestCost = _mm_or_ps(_mm_and_ps(takeLow, cost1), _mm_andnot_ps(takeLow, z));
    const __m128 takeHigh = _mm_and_ps(big, _mm_cmplt_ps(cost2, bestCost));
    best = _mm_or_ps(_mm_and_ps(takeHigh, high), _mm_andnot_ps(takeHigh, best));
    const __m128 e = _mm_sub_ps(a, best);
    _mm_storeu_ps(zero + p, z);
    _mm_storeu_ps(distortion + p, _mm_mul_ps(_mm_mul_ps(w, e), e));
    // The sign of c, on the chosen magnitude.
    _mm_store_ps(magnitudes + p, _mm_or_ps(best, _mm_and_ps(_mm_cmplt_ps(c, _mm_setzero_ps()), signBit)));
    // The bit width less one: the exponent less 127, at least -1 (for 0).
    const __m128i exponent = _mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(best), 23), _mm_set1_epi32(127));
    // SSE2 has no signed 32-bit maximum, so a comparison and a blend take its place: a level of 0
    // has -127 here and ends as -1.
    const __m128i zeroMagnitude = _mm_cmplt_epi32(exponent, _mm_set1_epi32(-1));
    _mm_store_si128(reinterpret_cast<__m128i*>(widths + p),
                    _mm_or_si128(_mm_andnot_si128(zeroMagnitude, exponent), _mm_and_si128(zeroMagnitude, _mm_set1_epi32(-1))));
  }
  for (int p = 0; p < 64; p += 8) {
    // The sign is already on the float, so truncation yields the signed level, and a negative zero
    // becomes plain 0. Levels lie within 32767 either way, so the saturating pack changes none of
    // them.
    const __m128i a = _mm_cvttps_epi32(_mm_load_ps(magnitudes + p));
    const __m128i b = _mm_cvttps_epi32(_mm_load_ps(magnitudes + p + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + p), _mm_packs_epi32(a, b));
  }
  for (int p = 0; p < 64; p += 16) {
    // Two packing steps take 16 widths from 32 to 8 bits in their original order. Values run from
    // -1 to 14, so neither step saturates.
    const __m128i a = _mm_packs_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(widths + p)),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(widths + p + 4)));
    const __m128i b = _mm_packs_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(widths + p + 8)),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(widths + p + 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(width + p), _mm_packs_epi16(a, b));
  }
}

void SplitAbove(const std::uint8_t values[64], int threshold, int* count, int* sum) {
  // SSE2 compares bytes only as signed numbers. Flipping the top bit maps 0..255 onto -128..127 in
  // the same order: with a threshold of 100 the limit is -28, a value of 200 becomes 72 and
  // passes, and 50 becomes -78 and does not.
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i limit = _mm_set1_epi8(static_cast<char>((threshold & 0xFF) ^ 0x80));
  __m128i total = _mm_setzero_si128();
  int n = 0;
  for (int k = 0; k < 64; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k));
    const __m128i above = _mm_cmpgt_epi8(_mm_xor_si128(v, flip), limit);
    n += __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(above)));
    // Values not above the threshold are masked to 0, and the difference from zero then adds up
    // the remaining bytes.
    total = _mm_add_epi64(total, _mm_sad_epu8(_mm_and_si128(v, above), _mm_setzero_si128()));
  }
  *count = n;
  *sum = _mm_cvtsi128_si32(total) + _mm_cvtsi128_si32(_mm_srli_si128(total, 8));
}

// Keeps SplitAbove to thresholds that fit a byte, since its mask would turn 256 into 0 and -1 into
// 255.
void SplitAboveAny(const std::uint8_t values[64], int threshold, int* count, int* sum) {
  if (threshold < 0 || threshold > 255) return PortableKernels().splitAbove(values, threshold, count, sum);
  SplitAbove(values, threshold, count, sum);
}

}  // namespace

// Sets seven entries and touches no others. The splitter entered is SplitAboveAny, the one with
// the range check.
void FillSse2Kernels(EncoderKernels& k) {
  k.sad8x8 = &Sad8x8;
  k.sad8x8Row = &Sad8x8Row;
  k.sse8x8 = &Sse8x8;
  k.hadamardDetail8x8 = &HadamardDetail8x8;
  k.forwardTransform = &ForwardTransform;
  k.quantizeLevels = &QuantizeLevels;
  k.splitAbove = &SplitAboveAny;
}

}  // namespace zarn::encoder
