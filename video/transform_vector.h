// The inverse transform of a whole block with 128-bit integer vectors, where the
// processor has them at build time (every 64-bit x86 does). The 32-bit lanes wrap
// around exactly as the portable arithmetic does, so both give the same bytes.
#pragma once
#include <cstdint>

#if defined(__SSE2__)
#define ZARN_VIDEO_VECTOR_TRANSFORM 1
#else
#define ZARN_VIDEO_VECTOR_TRANSFORM 0
#endif

namespace zarn {

// The low 8 bits of the 64 pixel values, row by row, of the block coef (raster order)
// dequantized with q. Only built when ZARN_VIDEO_VECTOR_TRANSFORM is 1.
void TransformBytesVector(const std::int16_t coef[64], const std::int32_t q[64], std::uint8_t out[64]);

}  // namespace zarn
