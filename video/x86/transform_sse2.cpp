// The inverse transform of a whole block with 128-bit integer vectors: half a row of
// four 32-bit values per vector. Built for SSE2 (see zarn_x86_sources).
#include <emmintrin.h>

#include "video/transform_constants.h"
#include "video/transform_routines.h"

namespace zarn {

namespace {

// The low 32 bits of a * k in every lane, for a constant 0 < k < 32768 held as k16 (k
// in every 16-bit half) and k32 (k in the low half of every 32-bit lane). With
// a = h * 65536 + l: a * k = l * k + ((h * k) << 16), and of h * k only the low half
// counts.
inline __m128i MulLowConstant(__m128i a, __m128i k16, __m128i k32) {
  const __m128i low = _mm_mullo_epi16(a, k16);    // low halves of l * k and of h * k
  const __m128i high = _mm_mulhi_epu16(a, k32);   // high half of l * k, then 0
  return _mm_add_epi32(low, _mm_slli_epi32(high, 16));
}

// The low 32 bits of a * b in every lane, from the two 64-bit products of the even and
// of the odd lanes.
inline __m128i MulLow(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

struct Constant {
  explicit Constant(int k)
      : k16(_mm_set1_epi16(static_cast<short>(k))), k32(_mm_set1_epi32(k)) {}
  __m128i k16, k32;
};

// (a * k) >> 11 on the wrapped product; a negative k as the negated product of -k.
inline __m128i M(__m128i a, const Constant& k) {
  return _mm_srai_epi32(MulLowConstant(a, k.k16, k.k32), kTransformShift);
}
inline __m128i MNegative(__m128i a, const Constant& k) {
  return _mm_srai_epi32(_mm_sub_epi32(_mm_setzero_si128(), MulLowConstant(a, k.k16, k.k32)), kTransformShift);
}

// The one-dimensional transform on four lanes at once, in place.
inline void Transform8(__m128i x[8]) {
  const Constant root2(kTransformRoot2), twoCos(kTransformTwoCos), cosSum(kTransformCosSum),
      cosDifference(kTransformCosDifference);
  const __m128i a0 = _mm_add_epi32(x[0], x[4]);
  const __m128i a1 = _mm_sub_epi32(x[0], x[4]);
  const __m128i a2 = _mm_add_epi32(x[2], x[6]);
  const __m128i a3 = _mm_sub_epi32(M(_mm_sub_epi32(x[2], x[6]), root2), a2);
  const __m128i b0 = _mm_add_epi32(a0, a2);
  const __m128i b1 = _mm_add_epi32(a1, a3);
  const __m128i b2 = _mm_sub_epi32(a1, a3);
  const __m128i b3 = _mm_sub_epi32(a0, a2);
  const __m128i c0 = _mm_add_epi32(x[3], x[5]);
  const __m128i c1 = _mm_sub_epi32(x[5], x[3]);
  const __m128i c2 = _mm_add_epi32(x[1], x[7]);
  const __m128i c3 = _mm_sub_epi32(x[1], x[7]);
  const __m128i d0 = _mm_add_epi32(c0, c2);
  const __m128i e = M(_mm_add_epi32(c1, c3), twoCos);
  const __m128i f6 = _mm_add_epi32(_mm_sub_epi32(MNegative(c1, cosSum), d0), e);
  const __m128i f5 = _mm_sub_epi32(M(_mm_sub_epi32(c2, c0), root2), f6);
  const __m128i f4 = _mm_add_epi32(_mm_sub_epi32(M(c3, cosDifference), e), f5);
  x[0] = _mm_add_epi32(b0, d0);
  x[1] = _mm_add_epi32(b1, f6);
  x[2] = _mm_add_epi32(b2, f5);
  x[3] = _mm_sub_epi32(b3, f4);
  x[4] = _mm_add_epi32(b3, f4);
  x[5] = _mm_sub_epi32(b2, f5);
  x[6] = _mm_sub_epi32(b1, f6);
  x[7] = _mm_sub_epi32(b0, d0);
}

// Transposes the 4x4 block of 32-bit values in[0..3] into out[0..3].
inline void Transpose4(const __m128i in[4], __m128i out[4]) {
  const __m128i t0 = _mm_unpacklo_epi32(in[0], in[1]);
  const __m128i t1 = _mm_unpacklo_epi32(in[2], in[3]);
  const __m128i t2 = _mm_unpackhi_epi32(in[0], in[1]);
  const __m128i t3 = _mm_unpackhi_epi32(in[2], in[3]);
  out[0] = _mm_unpacklo_epi64(t0, t1);
  out[1] = _mm_unpackhi_epi64(t0, t1);
  out[2] = _mm_unpacklo_epi64(t2, t3);
  out[3] = _mm_unpackhi_epi64(t2, t3);
}

// The low 8 bits of (v + 127) >> 8 in every lane.
inline __m128i Pixel(__m128i v) {
  return _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(127)), 8), _mm_set1_epi32(0xFF));
}

}  // namespace

namespace {

// The block's pixels, two rows of eight bytes per vector.
inline void PixelRows(const std::int16_t coef[64], const std::int32_t q[64], __m128i rows[4]) {
  // Columns: left[r] holds columns 0..3 of row r, right[r] columns 4..7; each lane
  // runs its own column.
  __m128i left[8], right[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * r));
    const __m128i sign = _mm_srai_epi16(c, 15);
    const __m128i q0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 8 * r));
    const __m128i q1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 8 * r + 4));
    left[r] = _mm_srai_epi32(MulLow(_mm_unpacklo_epi16(c, sign), q0), 11);
    right[r] = _mm_srai_epi32(MulLow(_mm_unpackhi_epi16(c, sign), q1), 11);
  }
  Transform8(left);
  Transform8(right);

  // Rows: top[k] holds column k of rows 0..3, bottom[k] of rows 4..7; each lane runs
  // its own row.
  __m128i top[8], bottom[8];
  Transpose4(left, top);
  Transpose4(left + 4, bottom);
  Transpose4(right, top + 4);
  Transpose4(right + 4, bottom + 4);
  Transform8(top);
  Transform8(bottom);

  // column[k]: the eight pixels of column k as 16-bit values, then transposed back to
  // rows and narrowed to bytes.
  __m128i column[8];
  for (int k = 0; k < 8; ++k) column[k] = _mm_packs_epi32(Pixel(top[k]), Pixel(bottom[k]));
  const __m128i a0 = _mm_unpacklo_epi16(column[0], column[1]);
  const __m128i a1 = _mm_unpackhi_epi16(column[0], column[1]);
  const __m128i a2 = _mm_unpacklo_epi16(column[2], column[3]);
  const __m128i a3 = _mm_unpackhi_epi16(column[2], column[3]);
  const __m128i a4 = _mm_unpacklo_epi16(column[4], column[5]);
  const __m128i a5 = _mm_unpackhi_epi16(column[4], column[5]);
  const __m128i a6 = _mm_unpacklo_epi16(column[6], column[7]);
  const __m128i a7 = _mm_unpackhi_epi16(column[6], column[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2);  // rows 0 and 1, columns 0..3
  const __m128i b1 = _mm_unpackhi_epi32(a0, a2);  // rows 2 and 3
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3);  // rows 4 and 5
  const __m128i b3 = _mm_unpackhi_epi32(a1, a3);  // rows 6 and 7
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6);  // likewise, columns 4..7
  const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
  const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
  const __m128i row0 = _mm_unpacklo_epi64(b0, b4), row1 = _mm_unpackhi_epi64(b0, b4);
  const __m128i row2 = _mm_unpacklo_epi64(b1, b5), row3 = _mm_unpackhi_epi64(b1, b5);
  const __m128i row4 = _mm_unpacklo_epi64(b2, b6), row5 = _mm_unpackhi_epi64(b2, b6);
  const __m128i row6 = _mm_unpacklo_epi64(b3, b7), row7 = _mm_unpackhi_epi64(b3, b7);
  rows[0] = _mm_packus_epi16(row0, row1);
  rows[1] = _mm_packus_epi16(row2, row3);
  rows[2] = _mm_packus_epi16(row4, row5);
  rows[3] = _mm_packus_epi16(row6, row7);
}

}  // namespace

void TransformBytesSse2(const std::int16_t coef[64], const std::int32_t q[64], std::uint8_t out[64]) {
  __m128i rows[4];
  PixelRows(coef, q, rows);
  for (int k = 0; k < 4; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + k, rows[k]);
}

void TransformAddSse2(const std::int16_t coef[64], const std::int32_t q[64], const std::uint8_t* src,
                      std::uint32_t srcPitch, std::uint8_t* dst, std::uint32_t dstPitch) {
  // The prediction is loaded whole before anything is stored.
  __m128i prediction[4];
  for (int k = 0; k < 4; ++k, src += 2 * srcPitch) {
    prediction[k] = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src))),
                                                  reinterpret_cast<const double*>(src + srcPitch)));
  }
  __m128i rows[4];
  PixelRows(coef, q, rows);
  for (int k = 0; k < 4; ++k, dst += 2 * dstPitch) {
    const __m128i sum = _mm_add_epi8(prediction[k], rows[k]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), sum);
    _mm_storeh_pd(reinterpret_cast<double*>(dst + dstPitch), _mm_castsi128_pd(sum));
  }
}


}  // namespace zarn
