// Block moves on 512-bit vectors: a row of up to eight blocks in one masked move.
#include <immintrin.h>

#include "video/block_drawing.h"

namespace zarn {

void CopyBlocksAvx512(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t pitch, std::uint32_t count) {
  const std::uint32_t whole = count / 8 * 64, tail = 8 * (count % 8);
  const __mmask64 mask = tail ? ~0ull >> (64 - tail) : 0;
  for (int r = 0; r < 8; ++r, src += pitch, dst += pitch) {
    for (std::uint32_t k = 0; k < whole; k += 64) _mm512_storeu_si512(dst + k, _mm512_loadu_si512(src + k));
    if (tail) _mm512_mask_storeu_epi8(dst + whole, mask, _mm512_maskz_loadu_epi8(mask, src + whole));
  }
}

}  // namespace zarn
