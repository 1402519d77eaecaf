// Distances between 8x8 blocks: the sum of squared differences that the block
// decisions weigh, and the sum of absolute differences the motion search ranks by.
// Rows are 8 bytes at a pitch; the 128-bit forms run where the compiler targets SSE2.
#pragma once
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarn::encoder {

// Takes two rows per step, packed into one register. Only 8 bytes of each row are read, so nothing
// beyond the block is touched. The largest result is 64 * 255 = 16320.
inline std::uint32_t BlockSad(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch) {
#if defined(__SSE2__)
  __m128i sum = _mm_setzero_si128();
  for (int r = 0; r < 8; r += 2) {
    const __m128i x = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + r * aPitch)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + (r + 1) * aPitch)));
    const __m128i y = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + r * bPitch)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + (r + 1) * bPitch)));
    // The instruction leaves one sum for each 8-byte half in its own 64-bit lane, so the rows of a
    // pair accumulate separately until the return adds the two lanes.
    sum = _mm_add_epi64(sum, _mm_sad_epu8(x, y));
  }
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
#else
  std::uint32_t sum = 0;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      const int d = a[r * aPitch + c] - b[r * bPitch + c];
      sum += static_cast<std::uint32_t>(d < 0 ? -d : d);
    }
  }
  return sum;
#endif
}

// Works row by row, since squares need wider lanes than the absolute differences do. The largest
// result, 64 * 255 * 255 = 4161600, fits easily in 32 bits.
inline std::uint32_t BlockSse(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = _mm_setzero_si128();
  for (int r = 0; r < 8; ++r) {
    const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + r * aPitch)), zero);
    const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + r * bPitch)), zero);
    // Bytes were widened to 16 bits so that differences of -255..255 keep their sign. The
    // multiply-add then squares them and sums neighbours into 32-bit lanes, at most 130050 per row
    // and lane.
    const __m128i d = _mm_sub_epi16(x, y);
    sum = _mm_add_epi32(sum, _mm_madd_epi16(d, d));
  }
  // Folds four lanes into two, then two into one.
  sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 8));
  sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 4));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum));
#else
  std::uint32_t sum = 0;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      const int d = a[r * aPitch + c] - b[r * bPitch + c];
      sum += static_cast<std::uint32_t>(d * d);
    }
  }
  return sum;
#endif
}

// The three butterfly stages of an 8-point Hadamard transform, in place.
inline void Hadamard8(std::int32_t v[8]) {
  for (int span = 1; span < 8; span *= 2) {
    for (int c = 0; c < 8; c += 2 * span) {
      for (int k = c; k < c + span; ++k) {
        const std::int32_t x = v[k], y = v[k + span];
        v[k] = x + y;
        v[k + span] = x - y;
      }
    }
  }
}

// The detail of an 8x8 block, or of its difference from another (b null: the block
// alone): the sum of the magnitudes of its 8x8 Hadamard transform but the first (the
// mean), divided by 4; *sum receives the sum of the block's values (the first
// coefficient).
inline std::uint32_t HadamardDetail(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b,
                                    std::uint32_t bPitch, std::int32_t* sum) {
  std::int32_t m[64];
  for (int r = 0; r < 8; ++r) {
    std::int32_t* v = m + 8 * r;
    for (int c = 0; c < 8; ++c) v[c] = a[r * aPitch + c] - (b != nullptr ? b[r * bPitch + c] : 0);
    Hadamard8(v);
  }
  std::uint32_t total = 0;
  for (int c = 0; c < 8; ++c) {
    std::int32_t v[8];
    for (int r = 0; r < 8; ++r) v[r] = m[8 * r + c];
    Hadamard8(v);
    if (c == 0) *sum = v[0];
    for (int r = (c == 0 ? 1 : 0); r < 8; ++r) total += static_cast<std::uint32_t>(v[r] < 0 ? -v[r] : v[r]);
  }
  return total / 4;
}

// Copies an 8x8 block.
inline void CopyBlock8(const std::uint8_t* src, std::uint32_t srcPitch, std::uint8_t* dst, std::uint32_t dstPitch) {
  // Copies row by row because the pitches may differ; bytes between the rows stay as they were.
  for (int r = 0; r < 8; ++r) std::memcpy(dst + r * dstPitch, src + r * srcPitch, 8);
}

}  // namespace zarn::encoder
