// The inverse transform of a whole block with 256-bit integer vectors: a row of eight
// 32-bit values per vector. Built for AVX2 (see zarn_x86_sources).
#include <immintrin.h>

#include "video/transform_constants.h"
#include "video/transform_routines.h"

namespace zarn {

namespace {

// (a * k) >> 11 on the low 32 bits of the product, in every lane.
inline __m256i M(__m256i a, int k) {
  return _mm256_srai_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(k)), kTransformShift);
}

// The one-dimensional transform on eight lanes at once, in place.
inline void Transform8(__m256i x[8]) {
  const __m256i a0 = _mm256_add_epi32(x[0], x[4]);
  const __m256i a1 = _mm256_sub_epi32(x[0], x[4]);
  const __m256i a2 = _mm256_add_epi32(x[2], x[6]);
  const __m256i a3 = _mm256_sub_epi32(M(_mm256_sub_epi32(x[2], x[6]), kTransformRoot2), a2);
  const __m256i b0 = _mm256_add_epi32(a0, a2);
  const __m256i b1 = _mm256_add_epi32(a1, a3);
  const __m256i b2 = _mm256_sub_epi32(a1, a3);
  const __m256i b3 = _mm256_sub_epi32(a0, a2);
  const __m256i c0 = _mm256_add_epi32(x[3], x[5]);
  const __m256i c1 = _mm256_sub_epi32(x[5], x[3]);
  const __m256i c2 = _mm256_add_epi32(x[1], x[7]);
  const __m256i c3 = _mm256_sub_epi32(x[1], x[7]);
  const __m256i d0 = _mm256_add_epi32(c0, c2);
  const __m256i e = M(_mm256_add_epi32(c1, c3), kTransformTwoCos);
  const __m256i f6 = _mm256_add_epi32(_mm256_sub_epi32(M(c1, -kTransformCosSum), d0), e);
  const __m256i f5 = _mm256_sub_epi32(M(_mm256_sub_epi32(c2, c0), kTransformRoot2), f6);
  const __m256i f4 = _mm256_add_epi32(_mm256_sub_epi32(M(c3, kTransformCosDifference), e), f5);
  x[0] = _mm256_add_epi32(b0, d0);
  x[1] = _mm256_add_epi32(b1, f6);
  x[2] = _mm256_add_epi32(b2, f5);
  x[3] = _mm256_sub_epi32(b3, f4);
  x[4] = _mm256_add_epi32(b3, f4);
  x[5] = _mm256_sub_epi32(b2, f5);
  x[6] = _mm256_sub_epi32(b1, f6);
  x[7] = _mm256_sub_epi32(b0, d0);
}

// Transposes the 8x8 block of 32-bit values: x[r] lane k becomes x[k] lane r.
inline void Transpose8(__m256i x[8]) {
  __m256i t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(x[i], x[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(x[i], x[i + 1]);
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);      // columns 0 and 4 of four rows
    u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);  // columns 1 and 5
    u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
    u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
  for (int k = 0; k < 4; ++k) {
    x[k] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x20);
    x[k + 4] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x31);
  }
}

// The low 8 bits of (v + 127) >> 8 in every lane.
inline __m256i Pixel(__m256i v) {
  return _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(127)), 8),
                          _mm256_set1_epi32(0xFF));
}

}  // namespace

namespace {

// The block's pixels, rows 0..3 in the first vector and rows 4..7 in the second.
inline void PixelRows(const std::int16_t coef[64], const std::int32_t q[64], __m256i rows[2]) {
  // Columns: x[r] is row r, each lane runs its own column.
  __m256i x[8];
  for (int r = 0; r < 8; ++r) {
    const __m256i c = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * r)));
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 8 * r));
    x[r] = _mm256_srai_epi32(_mm256_mullo_epi32(c, f), 11);
  }
  Transform8(x);
  // Rows: x[k] is column k, each lane runs its own row.
  Transpose8(x);
  Transform8(x);
  for (int k = 0; k < 8; ++k) x[k] = Pixel(x[k]);

  // Narrowed to bytes column by column: a holds, per 128-bit half (rows 0..3, rows
  // 4..7), the four rows of columns 0..3 column after column; b the same of columns
  // 4..7. A byte shuffle turns each 4x4 square around, and the two are interleaved
  // into whole rows.
  const __m256i a = _mm256_packus_epi16(_mm256_packs_epi32(x[0], x[1]), _mm256_packs_epi32(x[2], x[3]));
  const __m256i b = _mm256_packus_epi16(_mm256_packs_epi32(x[4], x[5]), _mm256_packs_epi32(x[6], x[7]));
  const __m256i turn = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                        0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i ta = _mm256_shuffle_epi8(a, turn), tb = _mm256_shuffle_epi8(b, turn);
  const __m256i low = _mm256_unpacklo_epi32(ta, tb);   // rows 0, 1 | rows 4, 5
  const __m256i high = _mm256_unpackhi_epi32(ta, tb);  // rows 2, 3 | rows 6, 7
  rows[0] = _mm256_permute2x128_si256(low, high, 0x20);
  rows[1] = _mm256_permute2x128_si256(low, high, 0x31);
}

// Four rows of eight bytes, pitch apart, as one vector.
inline __m256i LoadFourRows(const std::uint8_t* p, std::uint32_t pitch) {
  const __m128i r01 = _mm_castpd_si128(_mm_loadh_pd(
      _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))), reinterpret_cast<const double*>(p + pitch)));
  const __m128i r23 = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2 * pitch))),
                                                    reinterpret_cast<const double*>(p + 3 * pitch)));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(r01), r23, 1);
}

inline void StoreFourRows(std::uint8_t* p, std::uint32_t pitch, __m256i v) {
  const __m128i r01 = _mm256_castsi256_si128(v), r23 = _mm256_extracti128_si256(v, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), r01);
  _mm_storeh_pd(reinterpret_cast<double*>(p + pitch), _mm_castsi128_pd(r01));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 2 * pitch), r23);
  _mm_storeh_pd(reinterpret_cast<double*>(p + 3 * pitch), _mm_castsi128_pd(r23));
}

}  // namespace

void TransformBytesAvx2(const std::int16_t coef[64], const std::int32_t q[64], std::uint8_t out[64]) {
  __m256i rows[2];
  PixelRows(coef, q, rows);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), rows[0]);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), rows[1]);
}

void TransformAddAvx2(const std::int16_t coef[64], const std::int32_t q[64], const std::uint8_t* src,
                      std::uint32_t srcPitch, std::uint8_t* dst, std::uint32_t dstPitch) {
  // The prediction is loaded whole before anything is stored.
  const __m256i top = LoadFourRows(src, srcPitch), bottom = LoadFourRows(src + 4 * srcPitch, srcPitch);
  __m256i rows[2];
  PixelRows(coef, q, rows);
  StoreFourRows(dst, dstPitch, _mm256_add_epi8(top, rows[0]));
  StoreFourRows(dst + 4 * dstPitch, dstPitch, _mm256_add_epi8(bottom, rows[1]));
}

}  // namespace zarn
