// Block moves on 256-bit vectors.
#include <immintrin.h>

#include <cstring>

#include "video/block_drawing.h"

namespace zarn {

// Copies count 8x8 blocks lying side by side, a full pixel row at a time.
void CopyBlocksAvx2(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t pitch, std::uint32_t count) {
  const std::uint32_t bytes = 8 * count;
  for (int r = 0; r < 8; ++r, src += pitch, dst += pitch) {
    std::uint32_t k = 0;
    for (; k + 32 <= bytes; k += 32) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k)));
    }
    // Under 32 bytes are left, so one such move is enough: count 7 gives 56 bytes, moved as 32, 16
    // and 8.
    if (k + 16 <= bytes) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k)));
      k += 16;
    }
    // The row length is a multiple of 8, so exactly 8 bytes remain.
    if (k < bytes) {
      std::uint64_t v;
      std::memcpy(&v, src + k, 8);
      std::memcpy(dst + k, &v, 8);
    }
  }
}

}  // namespace zarn
